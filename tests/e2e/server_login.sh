#!/usr/bin/env bash
# The program logs in to a local chipfall-server and its start-up runs to the end.
set -euo pipefail
game="$1"
server="$2"
. "$(dirname "$0")/lib.sh"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; e2e_cleanup' EXIT
e2e_start_server "$server"

# The storage check is the step after the login wait; it only runs once the login is done. The
# program is asked to quit once it has run; the timed quit only ends one that hangs.
"$game" --headless --data "$dir/game" --server-port "$port" --feed-port 0 --quit-after 300 \
  >"$dir/game.txt" 2>&1 &
pid=$!
e2e_wait_for_line "$dir/game.txt" 'ExternalStorage:' 120 "$pid" || true
rc=0
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || rc=$?
pid=
[ "$rc" -eq 0 ] || fail "the game exited with $rc"
log="$dir/game/Player.log"
grep -q 'ExternalStorage:' "$log" || fail "the start-up did not get past the login"
tail -n 1 "$log" | grep -q 'Application quit !' || fail "no orderly quit"
echo "login against the local server: ok"

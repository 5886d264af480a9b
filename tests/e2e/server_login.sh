#!/usr/bin/env bash
# The program logs in to a local chipfall-server and its start-up runs to the end.
set -euo pipefail
game="$1"
server="$2"
. "$(dirname "$0")/lib.sh"
e2e_start_server "$server"

"$game" --headless --data "$dir/game" --server-port "$port" --feed-port 0 --quit-after 8 \
  >"$dir/game.txt" 2>&1 || fail "the game exited with $?"
log="$dir/game/Player.log"
# The storage check is the step after the login wait; it only runs once the login is done.
grep -q 'ExternalStorage:' "$log" || fail "the start-up did not get past the login"
tail -n 1 "$log" | grep -q 'Application quit !' || fail "no orderly quit"
echo "login against the local server: ok"

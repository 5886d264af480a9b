#!/usr/bin/env bash
# The program logs in to a local chipfall-server and its start-up runs to the end.
set -euo pipefail
game="$1"
server="$2"
dir=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$dir/server.txt" "$dir/game.txt" 2>/dev/null | tail -n 40; exit 1; }

"$server" --data "$dir/server" --port 0 >"$dir/server.txt" 2>&1 &
server_pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/server.txt")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || fail "the server did not say where it listens"

feed=0
"$game" --headless --data "$dir/game" --server-port "$port" --feed-port "$feed" --quit-after 4 \
  >"$dir/game.txt" 2>&1 || fail "the game exited with $?"
log="$dir/game/Player.log"
# The storage check is the step after the login wait; it only runs once the login is done.
grep -q 'ExternalStorage:' "$log" || fail "the start-up did not get past the login"
tail -n 1 "$log" | grep -q 'Application quit !' || fail "no orderly quit"
echo "login against the local server: ok"

# Shared by the end-to-end scripts: a temporary folder that is removed at exit, a failure that shows
# the ends of the logs, and the local game server started on a free port.
#   . lib.sh; e2e_start_server SERVER [ARGS...]   -> $port, the server's output in $dir/server.txt

dir=$(mktemp -d)
server_pid=
e2e_cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap e2e_cleanup EXIT
fail() { echo "FAIL: $*"; tail -n 30 "$dir/server.txt" "$dir/game.txt" 2>/dev/null; exit 1; }

# Starts SERVER (with ARGS) with its data under $dir/server on a port the system picks, and waits
# until it says where it listens.
e2e_start_server() {
  local program="$1"; shift
  "$program" --data "$dir/server" --port 0 "$@" >"$dir/server.txt" 2>&1 &
  server_pid=$!
  port=
  for _ in $(seq 1 200); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/server.txt")
    [ -n "$port" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || fail "the server exited before it listened"
    sleep 0.05
  done
  fail "the server did not say where it listens"
}

# Waits (a few seconds at most) until FILE has a line matching the extended regular expression RE.
e2e_wait_for_line() {
  for _ in $(seq 1 100); do
    grep -qE "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

#!/usr/bin/env bash
# Against a game server that is not there the headless program says so in its log, the cause once
# and the dialog it would have shown, and still quits in order.
set -euo pipefail
exe="$1"
. "$(dirname "$0")/lib.sh"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; e2e_cleanup' EXIT
fail() { echo "FAIL: $*"; cat "$dir/out.txt"; exit 1; }

# A port where nothing listens: the system picks it, then it is let go.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')

# Once the dialog is logged, the program is asked to quit; the timed quit only ends one that hangs.
"$exe" --headless --data "$dir" --server-port "$port" --feed-port 0 --quit-after 300 >"$dir/out.txt" 2>&1 &
pid=$!
e2e_wait_for_line "$dir/out.txt" 'Dialog: .*: 连接服务器失败，是否重试？' 120 "$pid" || true
rc=0
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || rc=$?
pid=
[ "$rc" -eq 0 ] || fail "exit code $rc"
log="$dir/Player.log"
[ "$(grep -c 'Connect error : Connection refused' "$log")" -eq 1 ] || fail "the cause is not logged once"
grep -q 'Dialog: .*: 连接服务器失败，是否重试？' "$log" || fail "the connect-failed dialog is not logged"
tail -n 1 "$log" | grep -q 'Application quit !' || fail "no orderly quit"
echo "closed game server: ok"

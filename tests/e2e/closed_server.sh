#!/usr/bin/env bash
# Against a game server that is not there the headless program says so in its log, the cause once
# and the dialog it would have shown, and still quits in order.
set -euo pipefail
exe="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; cat "$dir/out.txt"; exit 1; }

# A port where nothing listens: the system picks it, then it is let go.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')

rc=0
"$exe" --headless --data "$dir" --server-port "$port" --feed-port 0 --quit-after 3 >"$dir/out.txt" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
log="$dir/Player.log"
[ "$(grep -c 'Connect error : Connection refused' "$log")" -eq 1 ] || fail "the cause is not logged once"
grep -q 'Dialog: .*: 连接服务器失败，是否重试？' "$log" || fail "the connect-failed dialog is not logged"
tail -n 1 "$log" | grep -q 'Application quit !' || fail "no orderly quit"
echo "closed game server: ok"

#!/usr/bin/env bash
# A warning is in the log file as soon as it is written, so a program killed right after it leaves
# it behind; and a standard output that closes early (a pipe into head) does not end the program.
set -euo pipefail
exe="$1"
. "$(dirname "$0")/lib.sh"
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; e2e_cleanup' EXIT
fail() { echo "FAIL: $*"; cat "$dir/out.txt" 2>/dev/null | tail -n 20; exit 1; }
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
warning='Connect error : Connection refused'

# Killed without a chance to flush, once the warning shows on the console.
"$exe" --headless --data "$dir/killed" --server-port "$port" --feed-port 0 --quit-after 300 >"$dir/out.txt" 2>&1 &
pid=$!
e2e_wait_for_line "$dir/out.txt" "$warning" 120 "$pid" || true
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=
grep -q "$warning" "$dir/out.txt" || fail "no warning while it ran"
grep -q "\[Warning\] $warning" "$dir/killed/Player.log" || fail "the warning did not reach the log file"

# The reader of the output goes away after the first line.
set +o pipefail
"$exe" --headless --data "$dir/piped" --server-port "$port" --feed-port 0 --quit-after 2 2>"$dir/err.txt" | head -n 1 >"$dir/first.txt"
rc=${PIPESTATUS[0]}
set -o pipefail
[ "$rc" -eq 0 ] || fail "exit code $rc once its output closed: $(cat "$dir/err.txt")"
[ -s "$dir/first.txt" ] || fail "no first line"
tail -n 1 "$dir/piped/Player.log" | grep -q 'Application quit !' || fail "no orderly quit"
echo "log file and closed output: ok"

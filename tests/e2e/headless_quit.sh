#!/usr/bin/env bash
# The program starts headless on a fresh data folder, runs its start-up, accepts a client on the
# local event feed, and quits in order when asked to.
set -euo pipefail
exe="$1"
. "$(dirname "$0")/lib.sh"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; e2e_cleanup' EXIT
fail() { echo "FAIL: $*"; cat "$dir/out.txt"; exit 1; }

# Port 0: the feed takes a free port and says which in the log. The timed quit only ends a program
# that hangs: it is asked to quit once a client was accepted and its start-up is done.
"$exe" --headless --data "$dir" --quit-after 300 --feed-port 0 >"$dir/out.txt" 2>&1 &
pid=$!

# A client of the local event feed is accepted while the program runs.
connected=no
port=
if e2e_wait_for_line "$dir/out.txt" 'SocketDebug: listening on 127\.0\.0\.1:[0-9]+' 120 "$pid"; then
  port=$(sed -n 's/.*SocketDebug: listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$dir/out.txt" | head -n 1)
  if exec 3<>"/dev/tcp/127.0.0.1/$port"; then connected=yes; exec 3>&-; fi
fi
e2e_wait_for_line "$dir/out.txt" 'Library grid: ' 120 "$pid" || true

rc=0
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || rc=$?
pid=
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ "$connected" = yes ] || fail "no connection to the local event feed on port $port"
for d in Configs DTXFiles NetDTXFiles; do
  [ -d "$dir/$d" ] || fail "missing folder $d"
done
log="$dir/Player.log"
[ -f "$log" ] || fail "no log file"
ver_line=$(grep -n 'ver : ' "$log" | head -n 1 | cut -d: -f1)
touch_line=$(grep -n '多点触摸 : ' "$log" | head -n 1 | cut -d: -f1)
[ -n "$ver_line" ] && [ -n "$touch_line" ] && [ "$ver_line" -lt "$touch_line" ] ||
  fail "the root's creation lines are missing or out of order"
tail -n 1 "$log" | grep -q 'Application quit !' || fail "last log line: $(tail -n 1 "$log")"
tr -d ' \t\n' <"$dir/prefs.json" | grep -q '"NormalExit":{"i":1}' || fail "NormalExit is not 1"
echo "headless start and quit: ok"

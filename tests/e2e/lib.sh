# Shared by the end-to-end scripts: a temporary folder that is removed at exit, a failure that shows
# the ends of the logs, the local game server started on a free port, and waits for what a script
# needs (a log line, a window, a picture), each with a deadline that only caps it: on a loaded
# machine a step takes longer, and the script waits as long as it takes.
#   . lib.sh; e2e_start_server SERVER [ARGS...]   -> $port, the server's output in $dir/server.txt

dir=$(mktemp -d)
server_pid=
e2e_cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap e2e_cleanup EXIT
fail() { echo "FAIL: $*"; tail -n 30 "$dir/server.txt" "$dir/game.txt" 2>/dev/null; exit 1; }

# Waits until FILE has COUNT lines matching the extended regular expression RE, for SECONDS at most;
# with PID, no longer than that process runs. Returns 1 when the lines did not come.
#   e2e_wait_for_lines FILE RE COUNT [SECONDS [PID]]
e2e_wait_for_lines() {
  local file="$1" re="$2" count="$3" seconds="${4:-120}" pid="${5:-}"
  local deadline=$((SECONDS + seconds)) ended= n
  while n=$(grep -cE "$re" "$file" 2>/dev/null) || true; [ "${n:-0}" -lt "$count" ]; do
    [ -z "$ended" ] || return 1
    # One more look after the process ended: its last lines may have come with its end.
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then ended=1; continue; fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Waits (two minutes at most, or while PID runs) until FILE has a line matching RE.
#   e2e_wait_for_line FILE RE [SECONDS [PID]]
e2e_wait_for_line() { e2e_wait_for_lines "$1" "$2" 1 "${3:-120}" "${4:-}"; }

# Waits for the COUNT-th line matching RE in LOG, written by the game PID, for SECONDS at most, and
# fails the script naming WHAT when it does not come.
#   e2e_await LOG PID RE COUNT SECONDS WHAT
e2e_await() {
  e2e_wait_for_lines "$1" "$3" "$4" "$5" "$2" && return 0
  kill -0 "$2" 2>/dev/null || fail "the game ended before $6"
  fail "$6: nothing in the log within $5 s"
}

# Starts SERVER (with ARGS) with its data under $dir/server on a port the system picks, and waits
# until it says where it listens.
e2e_start_server() {
  local program="$1"; shift
  "$program" --data "$dir/server" --port 0 "$@" >"$dir/server.txt" 2>&1 &
  server_pid=$!
  e2e_wait_for_line "$dir/server.txt" '^listening on 127\.0\.0\.1:[0-9]+$' 120 "$server_pid" || {
    kill -0 "$server_pid" 2>/dev/null || fail "the server exited before it listened"
    fail "the server did not say where it listens"
  }
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/server.txt" | head -n 1)
}

# Asks the game PID, whose log is LOG, for a picture of its next frame (SIGUSR1), waits until the
# log names the file and copies it to DEST.
#   e2e_picture PID LOG DEST
e2e_picture() {
  local n file
  n=$(( $(grep -cE '\] screenshot: .*/screenshot-[0-9]+\.png$' "$2" || true) + 1 ))
  kill -USR1 "$1"
  e2e_wait_for_line "$2" "\] screenshot: .*/screenshot-$n\.png$" 120 "$1" || fail "no picture $(basename "$3")"
  file=$(sed -n "s/.*\] screenshot: \(.*\/screenshot-$n\.png\)$/\1/p" "$2" | head -n 1)
  cp "$file" "$3"
}

# Waits for the visible window of the game PID and prints its id (xdotool).
#   wid=$(e2e_window PID)
e2e_window() {
  local wid= deadline=$((SECONDS + 120))
  until [ -n "$wid" ]; do
    kill -0 "$1" 2>/dev/null || { echo "the game ended before its window came" >&2; return 1; }
    [ "$SECONDS" -lt "$deadline" ] || { echo "no window of the game" >&2; return 1; }
    sleep 0.1
    wid=$(xdotool search --onlyvisible --name Chipfall 2>/dev/null | head -n 1 || true)
  done
  echo "$wid"
}

# The game's local event feed (--feed-port 0), read into $dir/feed.txt: once the game's output OUT
# names the port, a client connects and keeps what the feed sends. The feed serves one client.
#   e2e_listen_feed PID OUT
e2e_listen_feed() {
  e2e_wait_for_line "$2" 'SocketDebug: listening on 127\.0\.0\.1:[0-9]+' 120 "$1" ||
    fail "the game did not open its event feed"
  local feed
  feed=$(sed -n 's/.*SocketDebug: listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$2" | head -n 1)
  exec {feed_fd}<>"/dev/tcp/127.0.0.1/$feed" || fail "no connection to the event feed on port $feed"
  cat <&"$feed_fd" >"$dir/feed.txt" &
  feed_pid=$!
}

# Waits until the feed has told of COUNT drum chips at the judge line in all: the song's own time
# has gone on that far, however slowly the machine draws it.
#   e2e_wait_for_chips PID COUNT
e2e_wait_for_chips() {
  local deadline=$((SECONDS + 180))
  until [ "$(e2e_chips)" -ge "$2" ]; do
    kill -0 "$1" 2>/dev/null || fail "the game ended before $2 chips reached the judge line"
    [ "$SECONDS" -lt "$deadline" ] || fail "fewer than $2 chips reached the judge line in 180 s"
    sleep 0.1
  done
}

# The number of drum chips the feed has told of so far.
e2e_chips() { { grep -o '"EventChip"' "$dir/feed.txt" 2>/dev/null || true; } | wc -l; }

# Waits for the COUNT-th line of the game's log LOG that matches RE, then until SECONDS have passed
# on the clock since the game wrote it (the line's time stamp): the game's animations and its song
# run on that clock, however slowly the machine draws their frames.
#   e2e_after PID LOG RE SECONDS [COUNT]
e2e_after() {
  local pid="$1" log="$2" re="$3" seconds="$4" count="${5:-1}" stamp rest
  e2e_wait_for_lines "$log" "$re" "$count" 120 "$pid" || fail "the game did not log '$re'"
  stamp=$(grep -E "$re" "$log" | sed -n "${count}p" | sed -n 's/^\[\([0-9-]* [0-9:.]*\)\].*/\1/p')
  [ -n "$stamp" ] || fail "no time stamp on the log line '$re'"
  rest=$(python3 -c 'import sys, time, datetime
at = datetime.datetime.strptime(sys.argv[1], "%Y-%m-%d %H:%M:%S.%f").timestamp()
print(f"{max(0.0, at + float(sys.argv[2]) - time.time()):.3f}")' "$stamp" "$seconds")
  sleep "$rest"
}

# Waits until the game PID, whose log is LOG, has drawn COUNT more frames: each picture asked for
# is written at the end of a frame after the one before (a new screen is laid out by then).
#   e2e_frames PID LOG COUNT
e2e_frames() {
  local i
  for ((i = 0; i < $3; i++)); do e2e_picture "$1" "$2" /dev/null; done
}

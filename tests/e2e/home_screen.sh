#!/usr/bin/env bash
# The home screen in a real window against the local server: the grid of the server's demo
# packages, a song list of the local demo songs with the right panel and its levels, and the search
# dialog with typed text, each kept as a screenshot; then the test robot, switched on with
# Ctrl+Insert on the local grid, walks to a song and plays it to its results.
#   home_screen.sh GAME SERVER SHOTS_DIR
set -euo pipefail
game="$1"; server="$2"; shots="$3"
. "$(dirname "$0")/own_display.sh" "$0" "$@"
mkdir -p "$shots"

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/exit_code.sh"
e2e_start_server "$server" --web-port 0
e2e_wait_for_line "$dir/server.txt" '^packages on http://127\.0\.0\.1:[0-9]+/$' || fail "the server did not say where its packages are"
log="$dir/game/Player.log"

# Starts the game in a window for SECONDS (a screenshot at SHOT_AT into NAME.png when NAME is
# given), waits for its window and the main scene with the package list, then sends each step: a
# key list, a click at window coordinates ("click:X Y") or typed text ("type:TEXT"). Sets $pid.
window() {
  local seconds="$1" shot_at="$2" name="$3"; shift 3
  rm -f "$log"
  local shot=()
  [ -n "$name" ] && shot=(--screenshot "$shots/$name.png" --screenshot-at "$shot_at")
  timeout $(( seconds + 60 )) "$game" --data "$dir/game" --server-port "$port" --feed-port 0 --quit-after "$seconds" \
    "${shot[@]}" >"$dir/game.txt" 2>&1 &
  pid=$!
  local wid=
  for _ in $(seq 1 100); do
    wid=$(xdotool search --onlyvisible --name Chipfall 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no window of the game"
  xdotool windowfocus "$wid" 2>/dev/null || true
  sleep 6
  for step in "$@"; do
    case "$step" in
      click:*) xdotool mousemove --window "$wid" ${step#click:} click 1 ;;
      type:*) xdotool type --delay 80 "${step#type:}" ;;
      *) xdotool key --delay 150 $step ;;
    esac
    sleep 0.6
  done
}

# Waits for the game started last; its output is shown when it did not end well.
finish() {
  local rc=0
  wait "$pid" || rc=$?
  rc=$(e2e_exit_code "$rc" "$dir/game.txt")
  [ "$rc" -eq 0 ] || { tail -n 40 "$dir/game.txt"; fail "the game exited with $rc"; }
}

# A first start asks for the kind of kit: the drum kit (select, confirm), kept for the runs after.
window 9 0 "" "Return Return"
finish
grep -q 'Device chosen: 8 lanes' "$log" || fail "the device choice was not answered"

window 6 5 home_grid
finish
[ -s "$shots/home_grid.png" ] || fail "no grid screenshot"

# The third tab lists the local songs, Right selects the first tile (the demo box sorts first), Return
# opens it, Right selects its first song.
window 15 14 home_song_list "click:224 29" "Right" "Return" "Right"
finish
[ -s "$shots/home_song_list.png" ] || fail "no song-list screenshot"

# The search button of the top bar (1280 x 720 window), then typed text.
window 13 12 home_search "click:686 29" "type:Neon Rush"
finish
[ -s "$shots/home_search.png" ] || fail "no search screenshot"

# The robot: Ctrl+Insert, then it walks, opens the package, starts a song and plays it through.
window 280 0 "" "click:224 29" "ctrl+Insert"
# Ctrl+Insert switches the robot on and off: it is sent again only while the log says nothing.
for _ in 1 2; do
  for _ in $(seq 1 40); do
    grep -q "自动机器人" "$log" 2>/dev/null && break 2
    sleep 0.1
  done
  xdotool key ctrl+Insert
done
for _ in $(seq 1 2700); do
  grep -q "Results of" "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
grep -q "自动机器人开始" "$log" || fail "the robot did not start"
grep -q "Results of" "$log" || fail "the robot's song reached no results"
echo "home screen: ok"

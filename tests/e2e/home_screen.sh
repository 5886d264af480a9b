#!/usr/bin/env bash
# The home screen in a real window against the local server: the grid of the server's demo
# packages, a song list of the local demo songs with the right panel and its levels, and the search
# dialog with typed text, each kept as a screenshot; then the test robot, switched on with
# Ctrl+Insert on the package grid, walks to the demo package that an earlier run left on storage,
# opens it, starts a song on its last level and plays it to its results, every chip Perfect.
#   home_screen.sh GAME SERVER CHART_TOOL DEMO_SONGS SHOTS_DIR
set -euo pipefail
game="$1"; server="$2"; chart_tool="$3"; demo="$4"; shots="$5"
. "$(dirname "$0")/own_display.sh" "$0" "$@"
mkdir -p "$shots"

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/exit_code.sh"
e2e_start_server "$server" --web-port 0
e2e_wait_for_line "$dir/server.txt" '^packages on http://127\.0\.0\.1:[0-9]+/$' || fail "the server did not say where its packages are"
log="$dir/game/Player.log"

# Starts the game in a window and waits for it. The timed quit only ends a game that hangs: each
# run ends with finish, once what it is for has happened. Sets $pid.
start() {
  rm -f "$log"
  "$game" --data "$dir/game" --server-port "$port" --feed-port 0 --quit-after 400 >"$dir/game.txt" 2>&1 &
  pid=$!
  local wid
  wid=$(e2e_window "$pid") || fail "no window of the game"
  xdotool windowfocus "$wid" 2>/dev/null || true
  wid_last=$wid
}

# Waits for the log line RE of the game started last (WHAT names it in a failure).
await() { e2e_wait_for_line "$log" "$1" 120 "$pid" || fail "$2: not in the log"; }

# The main scene with the package list, as the first step of a run after the first one.
await_home() { await 'Home screen lists [0-9]+ entries of the song packages' "the package list"; }

# One step: a key list, a click at window coordinates ("click:X Y") or typed text ("type:TEXT").
step() {
  case "$1" in
    click:*) xdotool mousemove --window "$wid_last" ${1#click:} click 1 ;;
    type:*) xdotool type --delay 80 "${1#type:}" ;;
    *) xdotool key --delay 150 $1 ;;
  esac
}

# A picture of the window, kept as SHOTS/NAME.png.
picture() { e2e_picture "$pid" "$log" "$shots/$1.png"; }

# Asks the game started last to quit as a closed window would; its output is shown when it did
# not end well.
finish() {
  local rc=0
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || rc=$?
  rc=$(e2e_exit_code "$rc" "$dir/game.txt")
  [ "$rc" -eq 0 ] || { tail -n 40 "$dir/game.txt"; fail "the game exited with $rc"; }
}

# A first start asks for the kind of kit: the drum kit (select, confirm), kept for the runs after.
# Each key goes once the game has drawn frames since the dialog came or the key before, as a player
# waits to see the dialog and the key take effect.
start
await 'Device choice shown' "the device choice"
for k in Return Return; do
  e2e_frames "$pid" "$log" 2
  step "$k"
done
await 'Device chosen: ' "the choice of the drum kit"
finish
grep -q 'Device chosen: 8 lanes' "$log" || fail "the device choice was not answered"

# The grid, once its tiles have popped in.
start
await_home
e2e_after "$pid" "$log" 'Home screen lists [0-9]+ entries of the song packages' 1
picture home_grid
finish
[ -s "$shots/home_grid.png" ] || fail "no grid screenshot"

# The third tab lists the local songs, Right selects the first tile (the demo box sorts first), Return
# opens it, Right selects its first song.
start
await_home
step "click:224 29"
await 'Home screen lists [0-9]+ entries of the local songs' "the local songs"
step "Right Return"
await 'Home screen lists [0-9]+ entries of a song list' "the demo box's songs"
step "Right"
e2e_after "$pid" "$log" 'Home screen lists [0-9]+ entries of a song list' 1
picture home_song_list
finish
[ -s "$shots/home_song_list.png" ] || fail "no song-list screenshot"

# The search button of the top bar (1280 x 720 window), then typed text.
start
await_home
step "click:686 29"
await 'Search dialog shown' "the search dialog"
step "type:Neon Rush"
e2e_after "$pid" "$log" 'Search dialog shown' 1
picture home_search
finish
[ -s "$shots/home_search.png" ] || fail "no search screenshot"

# The robot. The demo package "demo-pack" lies on storage as an earlier run's download left it (the
# others are not downloaded): Ctrl+Insert on the package grid, then it walks to that package, opens
# it, picks a song, chooses its last level and starts it; the run is played for it. Ctrl+Insert
# switches the robot on and off: it is sent once the grid takes keys.
for song in morning-groove neon-rush; do
  mkdir -p "$dir/game/NetDTXFiles/demo-pack/$song"
  cp -r "$demo/$song"/. "$dir/game/NetDTXFiles/demo-pack/$song/"
done
start
await_home
step "ctrl+Insert"
await "自动机器人开始" "the robot's start"
e2e_wait_for_line "$log" "Results of" 600 "$pid" || true
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
grep -q "自动机器人开始" "$log" || fail "the robot did not start"
results=$(grep -m1 -o 'Results of .*' "$log") || fail "the robot's song reached no results"

# The level it announced is the level played, and every chip of that chart was Perfect.
chart=$(sed -n 's/.*Auto start \(.*\)$/\1/p' "$log" | head -n 1)
[ -f "$chart" ] || fail "the robot announced no chart it starts (\"$chart\")"
label=$(PYTHONDONTWRITEBYTECODE=1 python3 - "$chart" <<'PY'
import os, re, sys
chart = sys.argv[1]
labels, files = {}, {}
for line in open(os.path.join(os.path.dirname(chart), "set.def"), encoding="utf-8"):
    m = re.match(r"#L(\d+)(LABEL|FILE)\s+(.*\S)", line)
    if m: (labels if m.group(2) == "LABEL" else files)[m.group(1)] = m.group(3)
print(next(labels[k] for k, f in files.items() if f.lower() == os.path.basename(chart).lower()))
PY
) || fail "no level of set.def names $chart"
title=$(sed -n 's/^#TITLE //p' "$(dirname "$chart")/set.def")
grep -qF "In-game overlay shown for $title $label" "$log" ||
  fail "the robot announced $title $label, the run played: $(grep -o 'In-game overlay shown for .*' "$log" | head -n 1)"
chips=$("$chart_tool" "$chart" |
  python3 -c 'import json,sys; print(sum(1 for l in sys.stdin if 12 <= json.loads(l).get("ch", 0) <= 28))')
[ "$chips" -gt 0 ] || fail "the chart has no drum chips"
read -r perfect good miss < <(echo "$results" | sed -n 's/.*perfect \([0-9]*\), good \([0-9]*\), miss \([0-9]*\),.*/\1 \2 \3/p')
[ "${perfect:-}" = "$chips" ] && [ "$good" -eq 0 ] && [ "$miss" -eq 0 ] ||
  fail "the robot's run of $title $label ($chips chips): $results"
echo "home screen: ok (the robot played $title $label: $results)"

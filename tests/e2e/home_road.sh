#!/usr/bin/env bash
# The main road in a real window, walked with the keys a player uses (xdotool): the first-use device
# choice, the local songs tab, the shortest ordinary demo song started from its tile, the curtain and
# the overlay, a pause and a resume with Space, a few pad keys, the results screen with its grade, and
# home again with Escape. The game writes a picture of its window on SIGUSR1; the road's pictures are
# kept in SHOTS_DIR as home_road_*.png and checked for what a player sees on them.
#   home_road.sh GAME SERVER SHOTS_DIR
set -euo pipefail
game="$1"; server="$2"; shots="$3"
. "$(dirname "$0")/own_display.sh" "$0" "$@"
mkdir -p "$shots"
rm -f "$shots"/home_road_*.png

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/exit_code.sh"
game_pid=
trap '[ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null; e2e_cleanup' EXIT
e2e_start_server "$server"
log="$dir/game/Player.log"
# The song chosen below: the shortest demo song with neither a movie nor a picture behind it.
title="清晨律动 Morning Groove"

# The timed quit only ends a game that hangs; the road ends with an orderly quit of its own.
"$game" --data "$dir/game" --server-port "$port" --feed-port 0 --quit-after 600 >"$dir/game.txt" 2>&1 &
game_pid=$!

# Waits up to SECONDS for the COUNT-th log line matching the extended regular expression RE.
#   await RE COUNT SECONDS WHAT
await() { e2e_await "$log" "$game_pid" "$@"; }

# The number of the first log line matching RE.
line_of() { grep -nE "$1" "$log" | head -n 1 | cut -d: -f1; }

# Asks the game for a picture of its window and keeps it as SHOTS/home_road_NAME.png.
picture() { e2e_picture "$game_pid" "$log" "$shots/home_road_$1.png"; }

# Lets SECONDS pass on the game's clock after the COUNT-th log line matching RE.
after() { e2e_after "$game_pid" "$log" "$1" "$2" "${3:-1}"; }

key() { xdotool key --delay 300 "$@"; }

wid=$(e2e_window "$game_pid") || fail "no window of the game"
xdotool windowfocus "$wid" 2>/dev/null || true
e2e_listen_feed "$game_pid" "$dir/game.txt"

# A first start asks for the kit: Return picks the first choice (drum kit, 8 lanes), again confirms.
await 'Device choice shown' 1 120 "the device choice"
for k in Return Return; do
  e2e_frames "$game_pid" "$log" 2
  key "$k"
done
await 'Device chosen: 8 lanes$' 1 120 "the choice of the drum kit"

# Menu turns from the song packages to the local songs; the demo box comes first, the shortest
# ordinary song second. Right selects, Right again moves on, Return starts the selected song. The
# list binds its new tiles one a frame; each key goes once the game has drawn frames since the one
# before, as a player waits to see a key take effect.
key Menu
await 'Home screen lists [0-9]+ entries of the local songs' 1 120 "the local songs"
e2e_frames "$game_pid" "$log" 4
for k in Right Right Return; do
  key "$k"
  e2e_frames "$game_pid" "$log" 2
done
await 'Loading curtain down' 1 120 "the loading curtain"
await 'In-game overlay shown for ' 1 120 "the in-game overlay"
grep -qF "In-game overlay shown for $title BASIC" "$log" ||
  fail "another song started: $(grep 'In-game overlay shown for ' "$log")"
# Past the lead-in bar the song's chips are on the track, under the overlay's closed panel: the
# first drum chip has reached the judge line. Insert opens the panel, which shows the pause button
# while the song plays.
e2e_wait_for_chips "$game_pid" 1
after 'Loading curtain up' 4
picture playing
key Insert
after 'In-game panel opened' 1
picture panel

key space
await 'Play paused$' 1 120 "the pause"
picture paused
after '\] screenshot: ' 1 "$(grep -c '\] screenshot: ' "$log")"
picture still_paused
key space
await 'Play resumed$' 1 120 "the resume"
after 'Play resumed$' 1
picture resumed
# A few pad keys: snare, bass drum, hi-hat.
xdotool key --delay 250 d f s d f s d f

await "Results of $title: " 1 240 "the end of the song"
await 'Results screen shown: score [0-9]+ of [0-9]+, grade (SS|S|A|B|C)$' 1 120 "the results screen"
grade=$(sed -n 's/.*Results screen shown: score [0-9]* of [0-9]*, grade \([A-Z]*\)$/\1/p' "$log" | head -n 1)
# The score counts up for two seconds, the fever bonus fades in and counts on for two more.
after 'Results screen shown: ' 5
picture results

key Escape
await 'Home screen shown' 2 120 "the home screen after the results"
after 'Home screen shown' 1 2
picture home_again

e2e_quit_in_order "$game_pid" "$dir/game.txt" "$log"
game_pid=

# The road in the order a player walks it.
prev=0
for re in 'Device chosen: ' 'Loading curtain down' 'In-game overlay shown for ' 'Loading curtain up' \
    'Play paused$' 'Play resumed$' "Results of $title: " 'Results screen shown: '; do
  at=$(line_of "$re")
  [ -n "$at" ] && [ "$at" -gt "$prev" ] || fail "'$re' is out of the road's order"
  prev=$at
done
home_again=$(grep -nE 'Home screen shown' "$log" | sed -n 2p | cut -d: -f1)
[ "$home_again" -gt "$prev" ] || fail "the home screen came back before the results"

PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 - "$shots" "$grade" <<'PY' || fail "a picture of the road does not show what it should"
import sys
from png_pixels import read_png

shots, grade = sys.argv[1], sys.argv[2]
def load(name):
    return read_png(f"{shots}/home_road_{name}.png")

def bright(px, x0, y0, x1, y1, level=200):
    return sum(1 for y in range(y0, y1, 2) for x in range(x0, x1, 2) if min(px(x, y)) > level)

def changed(a, b, x0, y0, x1, y1, step=4):
    """Samples of a box that differ between two pictures."""
    (_, _, pa), (_, _, pb) = a, b
    return sum(1 for y in range(y0, y1, step) for x in range(x0, x1, step)
               if max(abs(p - q) for p, q in zip(pa(x, y), pb(x, y))) > 24)

playing, panel, paused = load("playing"), load("panel"), load("paused")
still, resumed = load("still_paused"), load("resumed")
w, h, px = playing
# The overlay lies over the song: the level's label at the top right, the panel's arrow at the
# bottom right.
assert bright(px, w - 160, 10, w - 10, 56) > 20, "no level label of the overlay at the top right"
arrow = sum(1 for y in range(h - 60, h - 10, 2) for x in range(w - 80, w - 30, 2)
            if px(x, y)[2] > 180 and px(x, y)[0] < 140)
assert arrow > 10, f"no arrow button of the overlay ({arrow} samples)"
# The flat track lies at the left of the window.
track = (0, 0, w * 2 // 5, h)
moving = changed(playing, paused, *track)
assert moving > 200, f"the chips did not move while the song played ({moving} samples)"
frozen = changed(paused, still, *track)
assert frozen == 0, f"the track moved while the song was paused ({frozen} samples)"
again = changed(still, resumed, *track)
assert again > 200, f"the chips did not move after the resume ({again} samples)"
# The open panel at the right edge, its second button the pause button while the song plays and
# the play button while it is paused.
_, _, pp = panel
assert bright(pp, w - 190, 10, w - 10, h - 10, 150) > 300, "the overlay's panel did not open"
button = (w - 188, 54, w - 12, 80, 1)
swapped = changed(panel, paused, *button)
assert swapped > 20, f"the panel's pause button did not become the play button ({swapped} samples)"
assert changed(paused, still, *button) == 0, "the play button changed while the song stayed paused"
back = changed(panel, resumed, *button)
assert back == 0, f"the panel's pause button did not come back with the resume ({back} samples)"

w, h, px = load("results")
assert bright(px, w // 2 - 200, 30, w // 2 + 200, 80) > 100, "no song title on the results screen"
# The grade's medal, in the right half of the score panel, has the grade's own colour.
colours = {"SS": (0xFF, 0xD2, 0x4A), "S": (0xFF, 0xB1, 0x3D), "A": (0x4B, 0xE3, 0x8A),
           "B": (0x39, 0xA8, 0xFF), "C": (0x8A, 0x93, 0xA8)}
medal = [px(x, y) for y in range(240, 540, 2) for x in range(w // 2 + 60, w // 2 + 380, 2)
         if max(px(x, y)) > 80 and min(px(x, y)) < 215]
assert len(medal) > 2000, f"no grade medal on the results screen ({len(medal)} samples)"
mean = tuple(sum(c[i] for c in medal) / len(medal) for i in range(3))
nearest = min(colours, key=lambda g: sum((m - c) ** 2 for m, c in zip(mean, colours[g])))
assert nearest == grade, f"the medal's colour {mean} is the colour of {nearest}, the log says {grade}"

w, h, px = load("home_again")
# The home screen's top bar and the tile frame of the song just played, lit as the selection.
assert bright(px, w // 2, 10, w, 50, 190) > 100, "no top bar on the home screen"
frame = sum(1 for y in range(100, 350, 2) for x in range(245, 470, 2)
            if px(x, y)[2] > 200 and px(x, y)[1] > 180 and px(x, y)[0] < 190)
assert frame > 250, f"the played song's tile is not shown selected ({frame} samples)"
print(f"road pictures: chips moved {moving} / {again}, paused 0, play button {swapped}, "
      f"grade {grade} medal {tuple(round(c) for c in mean)}")
PY
echo "home road: $title to grade $grade and home again: ok"

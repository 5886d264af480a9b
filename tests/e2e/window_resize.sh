#!/usr/bin/env bash
# The home screen follows its window: resized from outside (xdotool, as a window manager does),
# into fullscreen with Alt+Return and back, first on a bare X server, then with a window manager
# (openbox). After each change the game's next picture has the window's size, and the top bar and
# the right panel stand inside it. The pictures are kept in SHOTS_DIR as window_resize_*.png.
#   window_resize.sh GAME SERVER SHOTS_DIR
set -euo pipefail
game="$1"; server="$2"; shots="$3"
. "$(dirname "$0")/own_display.sh" "$0" "$@"
command -v openbox >/dev/null || { echo "openbox is missing (scripts/install-deps)"; exit 1; }
mkdir -p "$shots"
rm -f "$shots"/window_resize_*.png

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/exit_code.sh"
game_pid=
wm_pid=
trap '[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null; e2e_cleanup' EXIT
e2e_start_server "$server"
log="$dir/game/Player.log"
# The first start's questions answered beforehand: the home screen stands alone.
mkdir -p "$dir/game"
echo '{"Statement": {"i": 1}, "DeviceChange": {"i": 1}}' >"$dir/game/prefs.json"

"$game" --data "$dir/game" --server-port "$port" --feed-port 0 --quit-after 600 >"$dir/game.txt" 2>&1 &
game_pid=$!

# Waits up to SECONDS for the COUNT-th log line matching the extended regular expression RE.
#   await RE COUNT SECONDS WHAT
await() { e2e_await "$log" "$game_pid" "$@"; }

# The window's size as the X server has it.
x_size() { xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# Asks the game for a picture of its window, keeps it as SHOTS/window_resize_NAME.png and checks it
# against the window's size: the top bar and the right panel inside the picture.
picture() {
  local name="$1" size
  e2e_picture "$game_pid" "$log" "$shots/window_resize_$name.png"
  size=$(x_size)
  PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 - "$shots/window_resize_$name.png" "$size" <<'PY' ||
import sys
from png_pixels import read_png
w, h, px = read_png(sys.argv[1])
want = tuple(int(v) for v in sys.argv[2].split("x"))
assert (w, h) == want, f"a picture of {w}x{h} in a window of {want[0]}x{want[1]}"
# The canvas is 1920 x 1080 units, matched to the height, or to the width below 16:9.
k = min(w / 1920, h / 1080) if w * 9 < h * 16 else h / 1080
cw, ch = w / k, h / k

def lit(x0, y0, x1, y1):
    """Pixels brighter than the dark background in the box of canvas units (y down from the top)."""
    n = 0
    for y in range(max(0, int(y0 * k)), min(h, int(y1 * k)), 2):
        for x in range(max(0, int(x0 * k)), min(w, int(x1 * k)), 2):
            if sum(px(x, y)) > 200:
                n += 1
    return n

def frame(x0, y0, x1, y1):
    """Whether the box of canvas units holds a pixel of a panel's light blue frame."""
    for y in range(max(0, int(y0 * k)), min(h, int(y1 * k) + 1)):
        for x in range(max(0, int(x0 * k)), min(w, int(x1 * k) + 1)):
            r, g, b = px(x, y)
            if b >= 75 and b - r >= 35:
                return True
    return False

# The top bar's buttons, in its top 100 units: the first at its left end, the last at its right end.
left, right = lit(0, 0, 300, 100), lit(cw - 150, 0, cw, 100)
assert left > 50 and right > 50, f"the top bar is not across the picture ({left}, {right} lit)"
# The right panel, 500 units wide and 40 from the right edge, from 150 below the top to 110 above
# the bottom: its frame on each of its four sides, where the layout puts it.
mid_x, mid_y = cw - 290, (150 + ch - 110) / 2
sides = {
    "left": frame(cw - 555, mid_y - 2, cw - 525, mid_y + 2),
    "right": frame(cw - 55, mid_y - 2, cw - 25, mid_y + 2),
    "top": frame(mid_x - 2, 135, mid_x + 2, 165),
    "bottom": frame(mid_x - 2, ch - 125, mid_x + 2, ch - 95),
}
print(f"{w}x{h}: top bar lit {left}/{right}, right panel's frame {sides}")
assert all(sides.values()), "the right panel is not where it belongs in the picture"
PY
  fail "the picture $name does not show the whole home screen"
}

# Sizes the window from outside and waits until the game says it follows.
resize() {
  local w="$1" h="$2"
  xdotool windowsize "$wid" "$w" "$h"
  await "window size: ${w}x${h}\$" "$(( $(grep -c "window size: ${w}x${h}\$" "$log" || true) + 1 ))" 120 "the size ${w}x${h}"
}

# Alt+Return, and the size the game then says.
fullscreen_key() {
  local w="$1" h="$2"
  local before
  before=$(grep -c "window size: ${w}x${h}\$" "$log" || true)
  xdotool windowfocus "$wid" 2>/dev/null || true
  xdotool key alt+Return
  await "window size: ${w}x${h}\$" "$(( before + 1 ))" 120 "the size ${w}x${h} after Alt+Return"
}

wid=$(e2e_window "$game_pid") || fail "no window of the game"
await 'Home screen shown' 1 120 "the home screen"

# A bare X server: nobody carries out a fullscreen request, so the game covers the display itself.
picture start
resize 1000 700
picture narrow
fullscreen_key 1920 1080
picture fullscreen
fullscreen_key 1000 700
picture back

# With a window manager.
openbox >"$dir/openbox.txt" 2>&1 &
wm_pid=$!
deadline=$((SECONDS + 120))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  kill -0 "$wm_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ] || break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"
resize 1600 800
picture wm_wide
fullscreen_key 1920 1080
picture wm_fullscreen
fullscreen_key 1600 800
picture wm_back
kill "$wm_pid" 2>/dev/null || true
wait "$wm_pid" 2>/dev/null || true
wm_pid=

e2e_quit_in_order "$game_pid" "$dir/game.txt" "$log"
game_pid=
echo "window resize: ok"

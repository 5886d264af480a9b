#!/usr/bin/env bash
# The program's window while its start screen shows the logo (faded in, the bar loading the main
# scene beneath it) over its background. The picture is kept as screenshots/start_screen_program.png.
set -euo pipefail
exe="$1"
keep="$2"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/exit_code.sh"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; e2e_cleanup' EXIT
fail() { echo "FAIL: $*"; cat "$dir/out.txt" 2>/dev/null || true; exit 1; }

if [ -z "${DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then export SDL_VIDEODRIVER=offscreen; fi
shot="$dir/shot.png"
# The logo fades in for a second after the start screen names the program, and stays while the
# main scene loads. The timed quit only ends a program that hangs.
SDL_AUDIODRIVER=dummy "$exe" --data "$dir/data" --quit-after 300 >"$dir/out.txt" 2>&1 &
pid=$!
e2e_after "$pid" "$dir/data/Player.log" 'App ID : org\.chipfall\.game' 1.5
e2e_picture "$pid" "$dir/data/Player.log" "$shot"
rc=0
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || rc=$?
pid=
rc=$(e2e_exit_code "$rc" "$dir/out.txt")
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ -s "$shot" ] || fail "no screenshot written"
mkdir -p "$keep"
cp "$shot" "$keep/start_screen_program.png"

PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 - "$shot" <<'PY' || fail "the picture does not show the start screen"
import sys
from png_pixels import read_png
w, h, px = read_png(sys.argv[1])
# The dark blue background in the corners.
for x, y in ((10, 10), (w - 10, 10)):
    r, g, b = px(x, y)
    assert r < 50 and g < 60 and b < 80 and b >= r, f"background at {x},{y}: {(r, g, b)}"
# The logo's word in the upper middle: pixels clearly bluer and brighter than the background.
bg = px(10, 10)
x0, x1, y0, y1 = int(w * 0.38), int(w * 0.75), int(h * 0.34), int(h * 0.47)
ink = sum(1 for y in range(y0, y1) for x in range(x0, x1)
          if px(x, y)[2] > bg[2] + 25 and sum(px(x, y)) > sum(bg) + 45)
assert ink > 1500, f"only {ink} logo pixels"
print(f"window {w}x{h}, {ink} logo pixels")
PY
echo "start screen screenshot: ok"

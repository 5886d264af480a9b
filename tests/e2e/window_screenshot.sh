#!/usr/bin/env bash
# The program in a real window: `--screenshot FILE --quit-after S` writes a PNG of the window
# (1280 x 720); the window's picture shows the console drawn over the main scene with its log lines
# once the main scene has started (the console's lines are the main scene's); and without a display
# the program says so in one line and exits non-zero.
set -euo pipefail
exe="$1"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/exit_code.sh"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; e2e_cleanup' EXIT
fail() { echo "FAIL: $*"; cat "$dir/out.txt" 2>/dev/null || true; exit 1; }

# No display and no driver chosen: one line, a non-zero exit, no window.
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$exe" --data "$dir/nodisplay" --quit-after 1 \
  >"$dir/out.txt" 2>"$dir/err.txt" || rc=$?
[ "$rc" -ne 0 ] || fail "no display, yet exit code 0"
[ "$(wc -l <"$dir/err.txt")" -eq 1 ] || fail "expected one line on stderr: $(cat "$dir/err.txt")"
grep -q "no display" "$dir/err.txt" || fail "the line does not say why: $(cat "$dir/err.txt")"

# Under Xvfb (DISPLAY) or SDL's offscreen driver, whichever the test runner gave.
if [ -z "${DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then export SDL_VIDEODRIVER=offscreen; fi
# The picture the timed quit takes, whatever the program shows by then.
timed="$dir/timed.png"
rc=0
SDL_AUDIODRIVER=dummy "$exe" --data "$dir/timed" --quit-after 1 --screenshot "$timed" \
  >"$dir/out.txt" 2>&1 || rc=$?
rc=$(e2e_exit_code "$rc" "$dir/out.txt")
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ -s "$timed" ] || fail "no screenshot written"
grep -q "screenshot: $timed" "$dir/out.txt" || fail "the log does not name the screenshot"

# The console over the main scene: a picture a second after the main scene's root logged its
# creation, the console's first lines among them. The timed quit only ends a program that hangs.
shot="$dir/shot.png"
SDL_AUDIODRIVER=dummy "$exe" --data "$dir/data" --quit-after 300 --show-log >"$dir/out.txt" 2>&1 &
pid=$!
e2e_after "$pid" "$dir/data/Player.log" '多点触摸 : ' 1
e2e_picture "$pid" "$dir/data/Player.log" "$shot"
rc=0
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || rc=$?
pid=
rc=$(e2e_exit_code "$rc" "$dir/out.txt")
[ "$rc" -eq 0 ] || fail "exit code $rc"

PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 - "$timed" <<'PY' || fail "the timed picture is not the program's window"
import sys
from png_pixels import read_png
w, h, _ = read_png(sys.argv[1])
assert (w, h) == (1280, 720), f"window of {w}x{h}"
PY
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 - "$shot" <<'PY' || fail "the picture is not the program's window"
import sys
from png_pixels import read_png
w, h, px = read_png(sys.argv[1])
assert (w, h) == (1280, 720), f"window of {w}x{h}"
# The console: white at 0.8 over the scene, with dark text in its first lines at the top left.
assert all(180 <= v <= 230 for v in px(640, 600)), f"console background {px(640, 600)}"
dark = sum(1 for y in range(0, 130) for x in range(0, 600) if max(px(x, y)) < 90)
assert dark > 500, f"only {dark} text pixels in the console's first lines"
print(f"window {w}x{h}, {dark} text pixels")
PY
echo "window screenshot: ok"

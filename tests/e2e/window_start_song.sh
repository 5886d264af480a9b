#!/usr/bin/env bash
# One demo song in a real window, on the default lane scene: the local game server runs, the game
# (with a window under Xvfb, else SDL's offscreen driver) starts the song PATH from a fresh data folder
# with the scripted drummer, and plays it to its settlement, which the server logs. A picture of the
# window taken AT seconds into the song is kept in SHOTS and must show the lit track with coloured
# chips. A window stays open after the results, so the game is then asked to quit as a
# closed window would, and must quit in order. Every chip is judged; a window frame can come late on
# a slow software renderer, so the drummer's hits may be late too, yet most must land. With
# "picture", the song's chart shows its own background picture (the demo sky) from the start, and
# the picture must show that sky's colours beside the track instead of the dark backdrop. With
# "spline", the settings file of the fresh data folder chooses game style 1 before the start: the
# song plays on the spline lane scene, and its picture is kept as window-PATH-spline.png.
#   window_start_song.sh GAME SERVER CHART_TOOL PATH CHART AT SHOTS [picture|spline]
set -euo pipefail
game="$1"; server="$2"; chart_tool="$3"; song="$4"; chart="$5"; at="$6"; shots="$7"; look="${8:-track}"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/exit_code.sh"
game_pid=
trap '[ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null; e2e_cleanup' EXIT
e2e_start_server "$server"

if [ -z "${DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then export SDL_VIDEODRIVER=offscreen; fi
mkdir -p "$shots"
shot="$shots/window-$(basename "$song").png"
if [ "$look" = spline ]; then
  shot="$shots/window-$(basename "$song")-spline.png"
  mkdir -p "$dir/game/Configs"
  echo '{"gameStyle": 1}' >"$dir/game/Configs/LocalConfig.json"
fi
rm -f "$shot"
# The timed quit only ends a game that hangs.
SDL_AUDIODRIVER=dummy "$game" --data "$dir/game" --server-port "$port" --feed-port 0 \
  --start-song "$song" --auto --quit-after 400 >"$dir/game.txt" 2>&1 &
game_pid=$!
log="$dir/game/Player.log"

e2e_after "$game_pid" "$log" 'Start song: playing ' "$at"
e2e_picture "$game_pid" "$log" "$shot"
e2e_wait_for_line "$dir/server.txt" '^settlement title=' 300 "$game_pid" || {
  kill -0 "$game_pid" 2>/dev/null || fail "the game exited before the settlement"
  fail "no settlement within five minutes"
}
e2e_wait_for_line "$log" 'Start song: results ' 120 "$game_pid" || fail "the game logged no results"

e2e_quit_in_order "$game_pid" "$dir/game.txt" "$log"
game_pid=

if [ "$look" = spline ]; then
  grep -q 'The spline lane scene plays 8 lanes' "$log" || fail "the song did not play on the spline lane scene"
else
  grep -q 'The spline lane scene plays' "$log" && fail "the song played on the spline lane scene"
fi
line=$(sed -n 's/.*Start song: results \(perfect=.*\)$/\1/p' "$log")
read -r perfect good miss maxcombo score < <(echo "$line" | sed 's/[a-z]*=//g')
chips=$("$chart_tool" "$dir/game/DTXFiles/$song/$chart" |
  python3 -c 'import json,sys; print(sum(1 for l in sys.stdin if 12 <= json.loads(l).get("ch", 0) <= 28))')
[ "$chips" -gt 0 ] || fail "the chart has no drum chips"
[ $(( perfect + good + miss )) -eq "$chips" ] || fail "$line judged, the chart has $chips playable chips"
[ $(( perfect + good )) -gt $(( 3 * miss )) ] || fail "the drummer's hits did not land: $line"
title=$(sed -n 's/^#TITLE //p' "$dir/game/DTXFiles/$song/set.def")
expected="settlement title=\"$title\" perfect=$perfect good=$good miss=$miss maxcombo=$maxcombo score=$score"
grep -qxF "$expected" "$dir/server.txt" || fail "the server did not log: $expected"

[ -s "$shot" ] || fail "no picture of the window was written"
grep -q 'texture not found' "$log" && fail "a picture was not found: $(grep -m1 'texture not found' "$log")"
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 - "$shot" "$look" <<'PY' || fail "the picture does not show the lane scene mid-song"
import sys
from png_pixels import read_png
w, h, px = read_png(sys.argv[1])
if sys.argv[2] == "picture":
    # The demo sky stretched over the window behind the scene's own backdrop: on both sides of the
    # track the evening sky glows redder than the dark hills below it, and the setting sun is a
    # lighter disc right of the track.
    for x in (w // 32, w - w // 32):
        sky, hills = px(x, h * 61 // 100), px(x, h * 72 // 100)
        assert sky[0] >= hills[0] + 8, f"no evening sky over the hills at x {x}: {sky}, {hills}"
    sun, beside = px(w * 79 // 100, h * 58 // 100), px(w * 86 // 100, h * 42 // 100)
    assert sum(sun) >= sum(beside) + 20, f"no sun: {sun}, beside it {beside}"
    print(f"window {w}x{h}: the song's sky behind the track")
    sys.exit(0)
# The track fills the middle of the window and the backdrop beside it is dark; chips and pads in
# their lanes' colours stand on it, strongly coloured where the home screen and the curtain are not.
coloured = 0
for y in range(h // 8, h, 4):
    for x in range(w // 4, 3 * w // 4, 4):
        r, g, b = px(x, y)
        if max(r, g, b) > 150 and max(r, g, b) - min(r, g, b) > 100: coloured += 1
edge = max(max(px(x, h // 3)) for x in range(0, w // 16))
assert edge < 80, f"the backdrop beside the track is lit ({edge})"
assert coloured > 300, f"only {coloured} strongly coloured samples on the track"
if sys.argv[2] == "spline":
    # The spline lane scene's wide track runs out of the window's lower left corner: its rail glows
    # there, where the default lane scene leaves the backdrop dark.
    rail = max(max(px(x, h * 95 // 100)) for x in range(0, w // 5))
    assert rail > 150, f"no track rail in the lower left ({rail})"
print(f"window {w}x{h}, {coloured} coloured samples on the track")
PY
echo "$song in a window: $line: ok"

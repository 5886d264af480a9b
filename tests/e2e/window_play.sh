#!/usr/bin/env bash
# One demo song played in a real window (Xvfb, else SDL's offscreen driver) against the local game
# server: the harness drums the song with the movie behind its lanes, the song ends on the results
# screen, and the window's picture taken after that is the results screen (a full picture, not an
# empty window). The picture is kept as SHOTS/window-results.png.
#   window_play.sh GAME SERVER SHOTS
set -euo pipefail
game="$1"; server="$2"; shots="$3"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/exit_code.sh"
game_pid=
trap '[ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null; e2e_cleanup' EXIT
e2e_start_server "$server"

if [ -z "${DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then export SDL_VIDEODRIVER=offscreen; fi
mkdir -p "$shots"
shot="$shots/window-results.png"
rm -f "$shot"
# The song lasts about 25 s; the picture comes once the results screen has counted up. A window
# stays open after the results: the game is then asked to quit. The timed quit only ends a game
# that hangs.
SDL_AUDIODRIVER=dummy "$game" --data "$dir/game" --server-port "$port" --feed-port 0 \
  --start-song silver-screen --auto --quit-after 400 >"$dir/game.txt" 2>&1 &
game_pid=$!
log="$dir/game/Player.log"
e2e_wait_for_line "$log" 'Results screen shown: ' 300 "$game_pid" || true
if kill -0 "$game_pid" 2>/dev/null && grep -q 'Results screen shown: ' "$log"; then
  e2e_after "$game_pid" "$log" 'Results screen shown: ' 5
  e2e_picture "$game_pid" "$log" "$shot"
fi
rc=0
kill -TERM "$game_pid" 2>/dev/null || true
wait "$game_pid" || rc=$?
game_pid=
rc=$(e2e_exit_code "$rc" "$dir/game.txt")
[ "$rc" -eq 0 ] || fail "the game exited with $rc"
grep -q 'Start song: playing' "$log" || fail "the song did not start"
results=$(grep -n 'Results of ' "$log" | head -n 1 | cut -d: -f1)
picture=$(grep -n "screenshot: .*/screenshot-1\.png$" "$log" | head -n 1 | cut -d: -f1)
[ -n "$results" ] || fail "the song did not reach its results"
[ -n "$picture" ] || fail "no screenshot written"
[ "$picture" -gt "$results" ] || fail "the picture was taken before the results"
if grep -qE 'Video: |No background movies' "$log"; then fail "the movie did not play: $(grep -E 'Video: |No background movies' "$log")"; fi
# A 1280 x 720 picture of one colour packs into a few kilobytes; the results screen does not.
size=$(stat -c %s "$shot")
[ "$size" -gt 60000 ] || fail "the picture is nearly empty ($size bytes)"
echo "window play: results shown, picture of $size bytes"

#!/usr/bin/env bash
# One demo song played in a real window (Xvfb, else SDL's offscreen driver) against the local game
# server: the harness drums the song with the movie behind its lanes, the song ends on the results
# screen, and the window's picture taken after that is the results screen (a full picture, not an
# empty window). The picture is kept as SHOTS/window-results.png.
#   window_play.sh GAME SERVER SHOTS
set -euo pipefail
game="$1"; server="$2"; shots="$3"
dir=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -n 30 "$dir/game.txt" 2>/dev/null; exit 1; }
. "$(dirname "$0")/exit_code.sh"

"$server" --data "$dir/server" --port 0 >"$dir/server.txt" 2>&1 &
server_pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/server.txt")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || fail "the server did not say where it listens"

if [ -z "${DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then export SDL_VIDEODRIVER=offscreen; fi
mkdir -p "$shots"
shot="$shots/window-results.png"
rm -f "$shot"
# The song lasts about 25 s; the picture comes with the timed quit, well after its end.
rc=0
SDL_AUDIODRIVER=dummy timeout 240 "$game" --data "$dir/game" --server-port "$port" --feed-port 0 \
  --start-song silver-screen --auto --quit-after 75 --screenshot "$shot" >"$dir/game.txt" 2>&1 || rc=$?
rc=$(e2e_exit_code "$rc" "$dir/game.txt")
[ "$rc" -eq 0 ] || fail "the game exited with $rc"
log="$dir/game/Player.log"
grep -q 'Start song: playing' "$log" || fail "the song did not start"
results=$(grep -n 'Results of ' "$log" | head -n 1 | cut -d: -f1)
picture=$(grep -n "screenshot: $shot" "$log" | head -n 1 | cut -d: -f1)
[ -n "$results" ] || fail "the song did not reach its results"
[ -n "$picture" ] || fail "no screenshot written"
[ "$picture" -gt "$results" ] || fail "the picture was taken before the results"
if grep -qE 'Video: |No background movies' "$log"; then fail "the movie did not play: $(grep -E 'Video: |No background movies' "$log")"; fi
# A 1280 x 720 picture of one colour packs into a few kilobytes; the results screen does not.
size=$(stat -c %s "$shot")
[ "$size" -gt 60000 ] || fail "the picture is nearly empty ($size bytes)"
echo "window play: results shown, picture of $size bytes"

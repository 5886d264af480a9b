#!/usr/bin/env bash
# A first start on a fresh data folder puts the demo songs into the local song root and the library
# lists them in the log.
set -euo pipefail
exe="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; cat "$dir/out.txt"; exit 1; }

"$exe" --headless --data "$dir" --quit-after 3 --feed-port 0 >"$dir/out.txt" 2>&1 ||
  fail "exit code $?"
log="$dir/Player.log"
for song in morning-groove neon-rush shifting-road demo-box/midnight-blues demo-box/beat-machine \
            silver-screen painted-sky; do
  [ -f "$dir/DTXFiles/$song/set.def" ] || fail "the demo song $song was not copied"
done
grep -q 'Library grid: 6 entries' "$log" || fail "the local root's grid is not listed"
for entry in '\[box\]  演示合集 Demo Box (demo-box)' '\[song\] morning-groove (morning-groove)' \
             '\[song\] neon-rush (neon-rush)' '\[song\] shifting-road (shifting-road)' \
             '\[song\] silver-screen (silver-screen)' '\[song\] painted-sky (painted-sky)'; do
  grep -q "$entry" "$log" || fail "not listed: $entry"
done

# A second start finds songs in the root and copies nothing.
rm "$dir/DTXFiles/neon-rush/bgm.ogg"
"$exe" --headless --data "$dir" --quit-after 1 --feed-port 0 >"$dir/out.txt" 2>&1 ||
  fail "exit code $? on the second start"
[ ! -e "$dir/DTXFiles/neon-rush/bgm.ogg" ] || fail "demo songs were copied over the player's songs"
echo "demo songs: ok"

#!/usr/bin/env bash
# A first start on a fresh data folder puts the demo songs into the local song root and the library
# lists them in the log.
set -euo pipefail
exe="$1"
. "$(dirname "$0")/lib.sh"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; e2e_cleanup' EXIT
fail() { echo "FAIL: $*"; cat "$dir/out.txt"; exit 1; }

# Starts the program headless and asks it to quit once the library has listed its grid; the timed
# quit only ends one that hangs. The outputs of a start before are removed first: the wait must
# not find their lines before the new program has written its own.
run() {
  rc=0
  rm -f "$dir/out.txt" "$dir/Player.log"
  "$exe" --headless --data "$dir" --quit-after 300 --feed-port 0 >"$dir/out.txt" 2>&1 &
  pid=$!
  e2e_wait_for_line "$dir/out.txt" 'Library grid: ' 120 "$pid" || true
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || rc=$?
  pid=
}

run
[ "$rc" -eq 0 ] || fail "exit code $rc"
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
run
[ "$rc" -eq 0 ] || fail "exit code $rc on the second start"
grep -q 'Library grid: ' "$dir/Player.log" || fail "the second start listed no grid"
[ ! -e "$dir/DTXFiles/neon-rush/bgm.ogg" ] || fail "demo songs were copied over the player's songs"
echo "demo songs: ok"

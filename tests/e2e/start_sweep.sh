#!/usr/bin/env bash
# What interrupted work left in a data folder is gone after the program has started on it: the
# partial download, the half-written unpack folder, the archive of a package already unpacked and
# the temporaries of saves killed half-way; a whole package and an archive nothing shows for a
# leftover stay.
set -euo pipefail
exe="$1"
. "$(dirname "$0")/lib.sh"

net="$dir/game/NetDTXFiles"
mkdir -p "$net/.Half.unpack/song" "$net/Whole/song" "$dir/game/Configs"
printf 'x' >"$net/Cut.zip.part"
printf 'x' >"$net/.Half.unpack/song/a.dtx"
printf '#TITLE Whole\n' >"$net/Whole/song/set.def"
printf 'x' >"$net/Whole.zip"
printf 'x' >"$net/Other.zip"
printf 'x' >"$net/.dl-0123456789abcdef.zip"
# No process has a number this large: the writers of these are gone.
printf '{}' >"$dir/game/.prefs.json.tmp99999999_0"
printf 'x' >"$dir/game/Configs/.Fav.txt.tmp99999999_1"

"$exe" --headless --data "$dir/game" --quit-after 300 >"$dir/game.txt" 2>&1 &
pid=$!
# The sweep runs beside the start-up; its last line says it has ended.
swept=no
e2e_wait_for_line "$dir/game/Player.log" 'files of interrupted saves' 120 "$pid" && swept=yes
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ "$swept" = yes ] || fail "the sweep did not end"
for gone in "$net/Cut.zip.part" "$net/.Half.unpack" "$net/Whole.zip" "$net/.dl-0123456789abcdef.zip" "$dir/game/.prefs.json.tmp99999999_0" \
  "$dir/game/Configs/.Fav.txt.tmp99999999_1"; do
  [ ! -e "$gone" ] || fail "left behind: ${gone#"$dir/game/"}"
done
for kept in "$net/Whole/song/set.def" "$net/Other.zip"; do
  [ -e "$kept" ] || fail "swept away: ${kept#"$dir/game/"}"
done
grep -q 'Removed an unpack folder left by an interrupted download' "$dir/game/Player.log" ||
  fail "the unpack folder's removal is not in the log"
echo "start-up sweep: ok"

#!/usr/bin/env bash
# A song of a server package on the road to its settlement, headless, against the local server: the
# start is refused while the package is not downloaded (the re-download question), the harness then
# downloads the package from the server's web port (also the GBK-named and the locked demo packages),
# and the same start command plays the song to its results.
#   package_song.sh GAME SERVER
set -euo pipefail
game="$1"; server="$2"
song="NetDTXFiles/demo-pack/morning-groove"

. "$(dirname "$0")/lib.sh"
e2e_start_server "$server" --web-port 0
e2e_wait_for_line "$dir/server.txt" '^packages on http://127\.0\.0\.1:[0-9]+/$' || fail "the server did not say where its packages are"

play() {
  rc=0
  timeout 150 "$game" --headless --data "$dir/game" --server-port "$port" \
    --feed-port 0 "$@" >"$dir/game.txt" 2>&1 || rc=$?
  log="$dir/game/Player.log"
}

# 1. Not downloaded yet: the start is refused with the question whether to download the package.
play --start-song "$song" --auto
[ "$rc" -ne 0 ] || fail "a song of a package that is not downloaded was played"
grep -q 'Dialog: .*demo-pack' "$log" || fail "no re-download question naming the package"
grep -q 'Start song: the start was refused' "$log" || fail "the refusal was not reported"
[ ! -e "$dir/game/NetDTXFiles/demo-pack" ] || fail "the package appeared without a download"

# 2. The downloads: the plain package, the one with GBK names and the locked one.
for package in demo-pack 中文曲包 locked-pack; do
  play --download-package "$package"
  [ "$rc" -eq 0 ] || fail "the download of $package exited with $rc"
  grep -q "Download package: $package is on storage" "$log" || fail "$package was not downloaded"
done
[ -f "$dir/game/NetDTXFiles/demo-pack/morning-groove/set.def" ] || fail "demo-pack was not unpacked"
[ -f "$dir/game/NetDTXFiles/中文曲包/午夜蓝调/set.def" ] || fail "the GBK names were not decoded"
[ -f "$dir/game/NetDTXFiles/locked-pack/shifting-road/set.def" ] || fail "the locked package was not unpacked"
leftovers=$(find "$dir/game/NetDTXFiles" -maxdepth 1 \( -name '*.zip' -o -name '*.part' -o -name '.*' \) ! -path "$dir/game/NetDTXFiles")
[ -z "$leftovers" ] || fail "left in the package root: $leftovers"

# 3. The same start command now plays the song to its settlement.
play --start-song "$song" --auto
[ "$rc" -eq 0 ] || fail "the downloaded song did not play to its results (exit $rc)"
line=$(sed -n 's/.*Start song: results \(perfect=.*\)$/\1/p' "$log")
[ -n "$line" ] || fail "the game reported no results"
echo "$line" | grep -q ' miss=0 ' || fail "auto play missed chips: $line"
tail -n 1 "$log" | grep -q 'Application quit !' || fail "no orderly quit"
echo "package song: $line: ok"

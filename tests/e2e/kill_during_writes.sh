#!/usr/bin/env bash
# The program killed (SIGKILL) at a sweep of moments during the first start's demo copy and during a
# favourites save, then started again: every demo song and the favourites file is whole or absent
# right after the kill, whole after the restart, and nothing is left behind. strace kills the
# program at the Nth call of a file-system call in one thread, so the moments are exact.
#   kill_during_writes.sh CHIPFALL FAVOURITES_PROBE PACKAGED_DEMO_SONGS
set -euo pipefail
exe="$1"
probe="$2"
packaged="$3"
. "$(dirname "$0")/lib.sh"
command -v strace >/dev/null || fail "strace is not installed (scripts/install-deps installs it)"
# A killed sanitizer build cannot report leaks, and one that runs to its end under ptrace must not.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

skins="$(dirname "$packaged")/DemoSkins"

# Every demo song folder under ROOT, and every demo skin beside it, is absent or the same as the
# packaged one.
whole_or_absent() {
  local root="$1" moment="$2" entry
  for entry in "$packaged"/*; do
    entry=$(basename "$entry")
    [ -e "$root/$entry" ] || continue
    diff -r "$packaged/$entry" "$root/$entry" >/dev/null || fail "$moment: $entry is there but not whole"
  done
  for entry in "$skins"/*; do
    entry=$(basename "$entry")
    [ -e "$root/../Skin/$entry" ] || continue
    diff -r "$skins/$entry" "$root/../Skin/$entry" >/dev/null || fail "$moment: skin $entry is not whole"
  done
}

# No staging folder, no temporary file of an atomic write anywhere in the data folder.
nothing_left() {
  local data="$1" moment="$2" left
  left=$(find "$data" -name '.*.demo-copy' -o -name '.*.tmp[0-9]*_[0-9]*' | head -n 5)
  [ -z "$left" ] || fail "$moment: left behind: $left"
}

# A killed run of the program at the Nth call of SYSCALL in one of its threads.
run_killed() {
  local data="$1" syscall="$2" n="$3"
  strace -f -o /dev/null -e trace="$syscall" -e inject="$syscall":signal=KILL:when="$n" \
    "$exe" --headless --data "$data" --quit-after 2 --feed-port 0 >"$dir/game.txt" 2>&1 || true
}

demo_moment() {
  local syscall="$1" n="$2" data="$dir/demo-$1-$2" moment="demo copy, $1 #$2"
  run_killed "$data" "$syscall" "$n"
  whole_or_absent "$data/DTXFiles" "$moment, after the kill"
  "$exe" --headless --data "$data" --quit-after 1 --feed-port 0 >"$dir/game.txt" 2>&1 ||
    fail "$moment: the restart failed"
  whole_or_absent "$data/DTXFiles" "$moment, after the restart"
  for entry in "$packaged"/*; do
    [ -d "$data/DTXFiles/$(basename "$entry")" ] || fail "$moment: $(basename "$entry") missing after the restart"
  done
  for entry in "$skins"/*; do
    [ -d "$data/Skin/$(basename "$entry")" ] || fail "$moment: skin $(basename "$entry") missing after the restart"
  done
  nothing_left "$data" "$moment"
  rm -rf "$data"
}

# The copy moves one folder per song and syncs every file it copies: killed at each move of the main
# thread (the default sounds and the preferences come first, then one move per song and the demo
# skin), and at moments inside the songs (each copied file is one sendfile and one sync).
for n in 1 10 20 21 22 23 24 25 26 27 28; do demo_moment rename "$n"; done
for n in 45 60 80 100 120 140 155; do demo_moment fsync "$n"; done
for n in 1 20 50 90 130 142 146; do demo_moment sendfile "$n"; done

# Favourites: the probe saves a new list over an old one.
old=$(seq -f 'DTXFiles/old box/old song %g' 1 400)
new=$(seq -f 'NetDTXFiles/package/new song %g' 1 900)
fav_moment() {
  local syscall="$1" n="$2" data="$dir/fav-$1-$2" moment="favourites save, $1 #$2" file
  file="$data/data/Configs/Fav.txt"
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$old" >"$file"
  strace -f -o /dev/null -e trace="$syscall" -e inject="$syscall":signal=KILL:when="$n" \
    "$probe" "$data" save >"$dir/game.txt" 2>&1 || true
  local now
  now=$(cat "$file")
  [ "$now" = "$old" ] || [ "$now" = "$new" ] || fail "$moment: the file is neither the old list nor the new"
  "$probe" "$data" load >"$dir/loaded.txt" 2>&1 || fail "$moment: the restart failed"
  [ "$(cat "$dir/loaded.txt")" = "$now" ] || fail "$moment: the restart did not read the list whole"
  nothing_left "$data" "$moment"
  rm -rf "$data"
}
for call in openat write fsync close rename; do
  for n in 1 2 3; do fav_moment "$call" "$n"; done
done
# Unkilled, the probe does save the new list.
data="$dir/fav-whole"
mkdir -p "$data/data/Configs"
printf '%s\n' "$old" >"$data/data/Configs/Fav.txt"
"$probe" "$data" save >"$dir/game.txt" 2>&1 || fail "the probe failed"
[ "$(cat "$data/data/Configs/Fav.txt")" = "$new" ] || fail "the probe did not save the new list"
echo "kill during writes: ok"

#!/usr/bin/env bash
# One song on the road from the library to the server's settlement, headless: the local game server
# runs, the game starts the demo song PATH from a fresh data folder and plays it to its results,
# drummed by the harness ("auto": every chip Perfect or Good, no Miss) or with no hits ("none":
# every chip a Miss). The results the game reports and the ones the server stored must agree with
# the chart's playable drum chips.
#   start_song.sh GAME SERVER CHART_TOOL DEMO_SONGS PATH CHART auto|none [LEVEL]
set -euo pipefail
game="$1"; server="$2"; chart_tool="$3"; demo="$4"; song="$5"; chart="$6"; mode="$7"; level="${8:-}"
. "$(dirname "$0")/lib.sh"
e2e_start_server "$server"

if [ -n "$level" ]; then
  # A level other than the first: the songs are put in place with the stored level beside them.
  mkdir -p "$dir/game/DTXFiles"
  cp -r "$demo"/. "$dir/game/DTXFiles/"
  printf '{"selectedLevel": %s}\n' "$level" >"$dir/game/DTXFiles/$song/SongConfig.json"
fi

args=(--headless --data "$dir/game" --server-port "$port" --feed-port 0
      --start-song "$song")
[ "$mode" = auto ] && args+=(--auto)
timeout 150 "$game" "${args[@]}" >"$dir/game.txt" 2>&1 || fail "the game exited with $?"
log="$dir/game/Player.log"
tail -n 1 "$log" | grep -q 'Application quit !' || fail "no orderly quit"

chips=$("$chart_tool" "$dir/game/DTXFiles/$song/$chart" |
  python3 -c 'import json,sys; print(sum(1 for l in sys.stdin if 12 <= json.loads(l).get("ch", 0) <= 28))')
[ "$chips" -gt 0 ] || fail "the chart has no drum chips"

line=$(sed -n 's/.*Start song: results \(perfect=.*\)$/\1/p' "$log")
[ -n "$line" ] || fail "the game reported no results"
read -r perfect good miss maxcombo score < <(echo "$line" | sed 's/[a-z]*=//g')
if [ "$mode" = auto ]; then
  [ "$miss" -eq 0 ] || fail "auto play missed $miss chips"
  [ "$maxcombo" -eq "$chips" ] || fail "max combo $maxcombo, the chart has $chips playable chips"
  [ $(( perfect + good )) -eq "$chips" ] || fail "$perfect perfect and $good good of $chips chips"
else
  [ "$miss" -eq "$chips" ] || fail "$miss misses of $chips chips without a hit"
  [ "$perfect" -eq 0 ] && [ "$good" -eq 0 ] && [ "$maxcombo" -eq 0 ] || fail "hits without input: $line"
fi

title=$(sed -n 's/^#TITLE //p' "$dir/game/DTXFiles/$song/set.def")
stored=$(python3 - "$dir/server/chipfall-server.db" <<'PY'
import sqlite3, sys
row = sqlite3.connect(sys.argv[1]).execute(
    "select title, perfect, good, miss, max_combo, score, md5 from results order by id desc limit 1").fetchone()
print("" if row is None else "%s|%d %d %d %d %d|%s" % row)
PY
)
[ "$stored" = "$title|$perfect $good $miss $maxcombo $score|$(md5sum "$dir/game/DTXFiles/$song/$chart" |
  cut -c1-32 | tr a-f A-F)" ] || fail "the server stored \"$stored\""

expected="settlement title=\"$title\" perfect=$perfect good=$good miss=$miss maxcombo=$maxcombo score=$score"
grep -qxF "$expected" "$dir/server.txt" || fail "the server did not log: $expected"
echo "$song ($mode): $line, $chips chips: ok"

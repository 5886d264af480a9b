#!/usr/bin/env bash
# The chart tool reads a small DTX chart (header, chips in order, times, play speed) and a MIDI file,
# and refuses empty, truncated, binary and other non-chart files with exit 1 and one line on stderr.
set -euo pipefail
exe="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Bar 1: four snare quarters and a bass drum on beat 1; the music starts at bar 1.
printf '%s\r\n' '#TITLE: Small Chart' '#ARTIST: Someone' '#BPM: 120' '#DLEVEL: 35' \
  '#WAV01: bgm.ogg' '#WAV02: snare.wav' '#WAV03: kick.wav' \
  '#00101: 01' '#00112: 02020202' '#00113: 03' >"$dir/small.dtx"

timeout 30 "$exe" "$dir/small.dtx" >"$dir/out.jsonl" 2>"$dir/err.txt" || fail "small.dtx: exit $?: $(cat "$dir/err.txt")"
[ ! -s "$dir/err.txt" ] || fail "small.dtx: stderr: $(cat "$dir/err.txt")"
timeout 30 "$exe" --speed 2 "$dir/small.dtx" >"$dir/fast.jsonl" 2>/dev/null || fail "--speed 2: exit $?"

python3 - "$dir/out.jsonl" "$dir/fast.jsonl" <<'PY' || fail "small.dtx: unexpected output"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
h = lines[0]["header"]
assert h["title"] == "Small Chart" and h["artist"] == "Someone", h
assert h["bpm"] == 120 and h["dlevel"] == 35 and h["instrument"] == "drum", h
chips = lines[1:]
assert h["chips"] == len(chips), (h["chips"], len(chips))
for c in chips:
    for key in ("ch", "pos", "ms", "num", "bar", "dur", "stem"):
        assert key in c, (key, c)
snare = [(c["pos"], c["ms"], c["num"], c["bar"]) for c in chips if c["ch"] == 0x12]
assert snare == [(13440 + 3360 * k, 2000 + 500 * k, 2, 1) for k in range(4)], snare
kick = [(c["pos"], c["ms"]) for c in chips if c["ch"] == 0x13]
assert kick == [(13440, 2000)], kick
bgm = [c["ms"] for c in chips if c["ch"] == 0x01]
assert bgm == [2000 - h["bgmOffset"]], bgm
positions = [c["pos"] for c in chips]
assert positions == sorted(positions), "chips in list order are sorted by tick"
assert any(c["ch"] == 0x50 for c in chips), "the notation pass adds bar lines"

fast = [json.loads(l) for l in open(sys.argv[2], encoding="utf-8")][1:]
assert [c["ms"] for c in fast if c["ch"] == 0x12] == [1000 + 250 * k for k in range(4)]
PY

# A MIDI file: 480 ticks a quarter, tempo 150, a snare on beat 2.
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0' >"$dir/drums.mid"
printf 'MTrk\x00\x00\x00\x14\x00\xff\x51\x03\x06\x1a\x80\x83\x60\x99\x26\x64\x00\x89\x26\x00\x00\xff\x2f\x00' >>"$dir/drums.mid"
timeout 30 "$exe" "$dir/drums.mid" >"$dir/mid.jsonl" 2>"$dir/err.txt" || fail "drums.mid: exit $?: $(cat "$dir/err.txt")"
python3 - "$dir/mid.jsonl" <<'PY' || fail "drums.mid: unexpected output"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
assert lines[0]["header"]["bpm"] == 150, lines[0]
snare = [(c["pos"], c["ms"]) for c in lines[1:] if c["ch"] == 0x12]
assert snare == [(16800, 2400)], snare
PY

# Files that are no chart: each exits 1 with exactly one line on stderr and nothing on stdout.
: >"$dir/empty.dtx"
head -c 20 "$dir/drums.mid" >"$dir/truncated.mid"
printf '#TITLE: Sm' >"$dir/truncated.dtx"
python3 -c "import random,sys; r=random.Random(7); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(65536)))" >"$dir/binary.dtx"
cp "$dir/binary.dtx" "$dir/binary.mid"
printf 'just some text\n' >"$dir/notes.txt"
mkdir "$dir/folder.dtx"
for f in empty.dtx truncated.mid truncated.dtx binary.dtx binary.mid notes.txt folder.dtx missing.dtx; do
  rc=0
  timeout 30 "$exe" "$dir/$f" >"$dir/out.txt" 2>"$dir/err.txt" || rc=$?
  [ "$rc" -eq 1 ] || fail "$f: exit code $rc, expected 1 ($(cat "$dir/err.txt"))"
  [ "$(wc -l <"$dir/err.txt")" -eq 1 ] || fail "$f: stderr is not one line: $(cat "$dir/err.txt")"
  [ ! -s "$dir/out.txt" ] || fail "$f: printed on stdout"
done

rc=0
"$exe" --speed 0 "$dir/small.dtx" >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] || fail "--speed 0: exit code $rc, expected 2"
echo "chart tool: ok"

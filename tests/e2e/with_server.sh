#!/usr/bin/env bash
# scripts/with-server, the run command's server start: the game gets the port of the server it
# started, also when another program holds the usual port, and a server that crashes, never starts
# listening or does not answer stops the run with a clear message, without starting the game.
set -euo pipefail
script="$1"
server="$2"
dir=$(mktemp -d)
squatter=
cleanup() {
  [ -n "$squatter" ] && kill "$squatter" 2>/dev/null && wait "$squatter" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$dir/out.txt" 2>/dev/null | tail -n 30; exit 1; }
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A free port: the kernel picks one for a socket that is closed again.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# The game: notes its arguments, checks that the server answers on the port it was given, and
# exits 7 so the run's exit code can be checked.
cat >"$dir/game" <<'EOF'
#!/usr/bin/env bash
printf '%s\n' "$*" >"$GAME_NOTES"
[ "$1" = --server-port ] && (exec 3<>"/dev/tcp/127.0.0.1/$2") 2>/dev/null && echo answered >>"$GAME_NOTES"
exit 7
EOF
# Servers that fail: one exits at once, one never says it listens, one says so but nothing answers.
printf '#!/usr/bin/env bash\necho "chipfall-server: the database is locked" >&2\nexit 3\n' >"$dir/crashing-server"
printf '#!/usr/bin/env bash\nexec sleep 60\n' >"$dir/silent-server"
printf '#!/usr/bin/env bash\necho "listening on 127.0.0.1:%s"\nexec sleep 60\n' "$(free_port)" >"$dir/deaf-server"
chmod +x "$dir/game" "$dir/crashing-server" "$dir/silent-server" "$dir/deaf-server"
export GAME_NOTES="$dir/notes.txt"

# run NAME SERVER DATA [ENV...]: runs the script; sets rc and leaves its output in out.txt.
run() {
  rm -f "$GAME_NOTES"
  rc=0
  env "${@:3}" bash "$script" "$2" "$1" "$dir/game" --headless >"$dir/out.txt" 2>&1 || rc=$?
}

# 1. A free port: the game gets it, with its own arguments, and the run ends with the game's code.
port=$(free_port)
run "$dir/data1" "$server" CHIPFALL_SERVER_PORT="$port"
[ "$rc" -eq 7 ] || fail "the run did not end with the game's exit code (got $rc)"
[ "$(head -n 1 "$GAME_NOTES")" = "--server-port $port --headless" ] || fail "game arguments: $(cat "$GAME_NOTES")"
grep -qx answered "$GAME_NOTES" || fail "the server did not answer the game"
grep -q "listening on 127.0.0.1:$port" "$dir/data1/server.log" || fail "the server's log is not in the data folder"
! answers "$port" || fail "the server still runs after the game"

# 2. The port is held by another program: the server takes a free one, and the game is given that.
port=$(free_port)
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(8); time.sleep(120)' "$port" &
squatter=$!
deadline=$((SECONDS + 120))
until answers "$port"; do
  kill -0 "$squatter" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ] || fail "the program holding port $port did not listen"
  sleep 0.05
done
run "$dir/data2" "$server" CHIPFALL_SERVER_PORT="$port"
[ "$rc" -eq 7 ] || fail "the run did not go on past a taken port (got $rc)"
grep -q "port $port is already taken by another program" "$dir/out.txt" || fail "no word about the taken port"
given=$(sed -n 's/^--server-port \([0-9]*\) .*/\1/p' "$GAME_NOTES")
[ -n "$given" ] && [ "$given" != "$port" ] || fail "the game was sent to port '$given', not to a port of its own"
grep -qx answered "$GAME_NOTES" || fail "the server on the free port did not answer the game"

# 3. A server that exits at once: a clear message with the server's own, and no game.
run "$dir/data3" "$dir/crashing-server" CHIPFALL_SERVER_PORT=0
[ "$rc" -eq 1 ] || fail "a server that cannot start gave exit code $rc"
grep -q "the local game server did not start (exit code 3)" "$dir/out.txt" || fail "no clear message on a crash"
grep -q "the database is locked" "$dir/out.txt" || fail "the server's own message is not shown"
[ ! -e "$GAME_NOTES" ] || fail "the game ran without a server"

# 4 and 5. A server that never says it listens, and one whose port never answers: the deadline.
for fake in silent deaf; do
  start=$SECONDS
  run "$dir/data-$fake" "$dir/$fake-server" CHIPFALL_SERVER_PORT=0 CHIPFALL_SERVER_WAIT=1
  [ "$rc" -eq 1 ] || fail "$fake server: exit code $rc"
  grep -q "the local game server did not answer within 1 s" "$dir/out.txt" || fail "$fake server: no clear message"
  [ ! -e "$GAME_NOTES" ] || fail "$fake server: the game ran"
  [ $((SECONDS - start)) -le 10 ] || fail "$fake server: the run did not give up at its deadline"
done
echo "with-server: ok"

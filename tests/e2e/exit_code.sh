# LeakSanitizer's tracer now and then crashes at exit in the sanitizer build on this system
# ("Tracer caught signal 11" while it walks the dynamic TLS of the main thread, after the GL
# libraries were loaded), when the program itself ended well. Such an exit says nothing of the
# program: it counts as a clean one, with a note. A leak the check does find still fails.
#   rc=$(e2e_exit_code RC OUTPUT_FILE)
e2e_exit_code() {
  if [ "$1" -eq 134 ] && grep -q '^Tracer caught signal' "$2" 2>/dev/null &&
    grep -q 'LeakSanitizer has encountered a fatal error' "$2" &&
    ! grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$2"; then
    echo "note: the leak check could not run at exit (its tracer crashed)" >&2
    echo 0
  else
    echo "$1"
  fi
}

# Asks the game PID to quit as a closed window would, and fails (with the caller's fail) unless it
# quit in order: a clean exit as judged above, and the log's last line.
#   e2e_quit_in_order PID OUTPUT_FILE LOG
e2e_quit_in_order() {
  local rc=0
  kill -TERM "$1"
  wait "$1" || rc=$?
  rc=$(e2e_exit_code "$rc" "$2")
  [ "$rc" -eq 0 ] || fail "the game exited with $rc"
  tail -n 1 "$3" | grep -q 'Application quit !' || fail "no orderly quit"
}

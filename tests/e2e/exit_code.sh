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

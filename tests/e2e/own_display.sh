# For a script that drives the game's window with xdotool: a display of its own, so that keys go to
# the focused window while the other window tests of a parallel run open theirs on the shared one.
# The script runs again once under xvfb-run; then xdotool must be there, and SDL opens an X window
# (xdotool drives X windows, not offscreen ones).
#   . own_display.sh "$0" "$@"
if [ -z "${CHIPFALL_E2E_OWN_DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (scripts/install-deps)"; exit 1; }
  CHIPFALL_E2E_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
fi
command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/install-deps)"; exit 1; }
unset SDL_VIDEODRIVER
export LP_NUM_THREADS=0 SDL_AUDIODRIVER=dummy

# Sourced by the other scripts, after scripts/setup.sh has installed what they need: sets the
# project root, the build folder, JAVA_HOME and the number of build jobs, and offers
# start_display. It installs nothing.
VELK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELK_BUILD="${VELK_BUILD:-$VELK_ROOT/build}"
if [ -z "${JAVA_HOME:-}" ]; then
  JAVA_HOME="$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")"
fi
VELK_JOBS="${VELK_JOBS:-$(nproc)}"
export JAVA_HOME VELK_ROOT VELK_BUILD VELK_JOBS

# Makes DISPLAY name a display that answers, for the rest of the calling script: the current one
# when it answers, else a private Xvfb with Mesa's software OpenGL, started once and stopped when
# the script exits. Xvfb picks a free display number itself (-displayfd), so that runs side by side
# never race for one, and -noreset keeps it from resetting whenever its last client disconnects,
# which would refuse the next test's connection ("Unable to open display") while it resets.
start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local number_file
  number_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 +extension GLX -noreset -nolisten tcp \
    3>"$number_file" >"$number_file.log" 2>&1 &
  VELK_XVFB_PID=$!
  trap 'kill "$VELK_XVFB_PID" 2>/dev/null; wait "$VELK_XVFB_PID" 2>/dev/null' EXIT
  local waited=0
  while :; do
    if [ -s "$number_file" ]; then
      export DISPLAY=":$(head -n 1 "$number_file")"
      xdpyinfo >/dev/null 2>&1 && break
    fi
    if ! kill -0 "$VELK_XVFB_PID" 2>/dev/null || [ "$waited" -ge 300 ]; then
      echo "start_display: Xvfb did not come up:" >&2
      cat "$number_file.log" >&2
      rm -f "$number_file" "$number_file.log"
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  rm -f "$number_file" "$number_file.log"
  echo "start_display: Xvfb on $DISPLAY"
}

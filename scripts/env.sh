# Sourced by the other scripts: installs what is missing, then sets the project root, JAVA_HOME,
# and a way to run with a display for rendering.
VELK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELK_BUILD="${VELK_BUILD:-$VELK_ROOT/build}"
# Install what is missing first: JAVA_HOME is found from the javac that this installs.
bash "$VELK_ROOT/scripts/setup.sh"
if [ -z "${JAVA_HOME:-}" ]; then
  JAVA_HOME="$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")"
fi
export JAVA_HOME VELK_ROOT VELK_BUILD
VELK_JOBS="${VELK_JOBS:-$(nproc)}"

# Runs a command with a display: the current one when it answers, else a private Xvfb with
# Mesa's software OpenGL.
with_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    "$@"
  else
    # Start the search for a free display number at a random place, so that several runs on one
    # machine do not race for the same number.
    xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24 +extension GLX" "$@"
  fi
}

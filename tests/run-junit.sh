#!/usr/bin/env bash
# Runs JUnit tests in a JVM that checks every JNI call (-Xcheck:jni) and fails when the JVM
# reports any JNI warning or any warning of its own (native access not granted, for one), even if
# every test passed.
#   run-junit.sh JAVA CLASSPATH LIBRARY_PATH [JVM options...] -- [launcher options...]
set -uo pipefail
java=$1 classpath=$2 libpath=$3
shift 3
jvm=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do jvm+=("$1"); shift; done
[ $# -gt 0 ] && shift

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# A sanitizer build names its runtime in VELK_JVM_PRELOAD; only the JVM gets it.
preload=()
if [ -n "${VELK_JVM_PRELOAD:-}" ]; then
  preload=(env "LD_PRELOAD=$VELK_JVM_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}")
fi
"${preload[@]}" "$java" -Xcheck:jni -Djava.library.path="$libpath" "${jvm[@]}" \
  -jar "$VELK_JUNIT_CONSOLE" --disable-banner --details=tree --fail-if-no-tests \
  --class-path "$classpath" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
# A warning whose native method is one of AWT's X11 toolkit (sun.awt.X11.XlibWrapper checks no
# exception after a callback) is the JDK's own, in every program that opens a Swing window.
if awk '/FATAL ERROR in native method/ { bad = 1 }
        warned { if ($0 !~ /^[[:space:]]+at sun\.awt\.X11\./) bad = 1; warned = 0 }
        /WARNING in native method/ { warned = 1 }
        END { exit !(bad || warned) }' "$log"; then
  echo "run-junit: the JVM reported JNI misuse (see above)" >&2
  exit 1
fi
if grep -E -q "^WARNING: " "$log"; then
  echo "run-junit: the JVM printed a warning (see above)" >&2
  exit 1
fi
if grep -E -q "ERROR: (Address|Leak)Sanitizer|runtime error:" "$log"; then
  echo "run-junit: a sanitizer reported an error (see above)" >&2
  exit 1
fi
exit "$status"

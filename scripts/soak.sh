#!/usr/bin/env bash
# Soak: 10^6 create/change/close cycles of each kind of feature through the JVM, checking that
# every feature is destroyed and that resident memory stays flat after warm-up. Too long for CI.
#   scripts/soak.sh [cycles per kind, default 1000000] [allowed VmRSS growth in bytes, default 16 MiB]
# Builds into $VELK_BUILD/soak (RelWithDebInfo) unless VELK_SOAK_BUILD names a build to use.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cycles=${1:-1000000}
allowed=${2:-$((16 * 1024 * 1024))}
build=${VELK_SOAK_BUILD:-$VELK_BUILD/soak}

if [ -z "${VELK_SOAK_BUILD:-}" ]; then
  cmake -S "$VELK_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_WERROR=ON \
    -DVELK_BUILD_EXAMPLES=OFF -DVELK_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" -j "$VELK_JOBS" --target velkfeatures velkfeatures-java velkfeatures_hardening_probe >/dev/null

src="$VELK_ROOT/tests/hardening"
classes="$build/tests/hardening/soak-classes"
mkdir -p "$classes"
"$JAVA_HOME/bin/javac" -Xlint:all -Werror -d "$classes" -cp "$build/velkfeatures.jar" \
  "$src/soak/Soak.java" "$src/soak/SoakProbe.java" "$src/zel/libvelk/features/hardening/HardeningProbe.java"

# A fixed, pre-touched Java heap, so that its growth does not show as resident memory.
exec "$JAVA_HOME/bin/java" -Xms64m -Xmx64m -XX:+AlwaysPreTouch \
  -Djava.library.path="$build" \
  -Dvelk.hardening.probe="$build/tests/hardening/libvelkfeatures_hardening_probe.so" \
  -cp "$classes:$build/velkfeatures.jar" Soak "$cycles" "$allowed"

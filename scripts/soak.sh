#!/usr/bin/env bash
# Soak: 10^6 create/change/close cycles of each kind of feature through the JVM, checking that
# every feature is destroyed and that resident memory stays flat after warm-up. Too long for CI.
#   scripts/soak.sh [cycles per kind, default 1000000] [allowed VmRSS growth in bytes, default 16 MiB]
# Builds into $VELK_BUILD/soak (RelWithDebInfo) unless VELK_SOAK_BUILD names a build to use.
set -euo pipefail
bash "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cycles=${1:-1000000}
allowed=${2:-$((16 * 1024 * 1024))}
build=${VELK_SOAK_BUILD:-$VELK_BUILD/soak}

if [ -z "${VELK_SOAK_BUILD:-}" ]; then
  cmake -S "$VELK_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_WERROR=ON \
    -DVELK_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" -j "$VELK_JOBS" --target velkfeatures-soak >/dev/null
exec "$build/tests/hardening/run-soak.sh" "$cycles" "$allowed"

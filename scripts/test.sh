#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test: first the main
# build, then the sanitizer build. Rendering tests run under Xvfb when there is no display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

lane() {
  local name=$1
  shift
  echo "=== $name: configure and build"
  cmake -S "$VELK_ROOT" -B "$VELK_BUILD/$name" -DVELK_WERROR=ON "$@" >/dev/null
  cmake --build "$VELK_BUILD/$name" -j "$VELK_JOBS"
  echo "=== $name: test"
  with_display ctest --test-dir "$VELK_BUILD/$name" --output-on-failure -j "$VELK_JOBS"
}

lane main -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${VELK_SKIP_SANITIZE:-}" != 1 ]; then
  # C++ tests run with the leak checker; the JVM tests set their own options (tests/CMakeLists.txt).
  ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    lane sanitize -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=ON -DVELK_BUILD_BENCHMARKS=OFF
fi

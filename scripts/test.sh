#!/usr/bin/env bash
# Installs what is missing, checks the C++ layout, builds with warnings as errors, and runs every
# test: first the main build, then the sanitizer build. Rendering tests run under Xvfb when there
# is no display.
set -euo pipefail
bash "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# Every C++ file as .clang-format lays it out (jni/.clang-format and its links lay out JNI entry
# points as the JDK does); a file that differs fails the run before anything is built.
echo "=== format: clang-format check"
(cd "$VELK_ROOT" && git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

start_display

lane() {
  local name=$1
  shift
  echo "=== $name: configure and build"
  cmake -S "$VELK_ROOT" -B "$VELK_BUILD/$name" -DVELK_WERROR=ON "$@" >/dev/null
  cmake --build "$VELK_BUILD/$name" -j "$VELK_JOBS"
  echo "=== $name: test"
  ctest --test-dir "$VELK_BUILD/$name" --output-on-failure -j "$VELK_JOBS"
}

lane main -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${VELK_SKIP_SANITIZE:-}" != 1 ]; then
  # Each test's sanitizer options are set in tests/CMakeLists.txt.
  lane sanitize -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=ON -DVELK_BUILD_BENCHMARKS=OFF
fi

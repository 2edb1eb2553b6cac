#!/usr/bin/env bash
# Builds the main lane and runs the demo, which draws every feature into demo.png and writes the
# scene as demo.osgt.
#   scripts/demo.sh [OUTPUT_DIR] [--view]     (OUTPUT_DIR defaults to $VELK_BUILD/demo)
set -euo pipefail
bash "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

out="$VELK_BUILD/demo"
args=()
for a in "$@"; do
  case "$a" in
    --*) args+=("$a") ;;
    *) out="$a" ;;
  esac
done
mkdir -p "$out"

echo "=== main: configure and build"
cmake -S "$VELK_ROOT" -B "$VELK_BUILD/main" -DVELK_WERROR=ON >/dev/null
cmake --build "$VELK_BUILD/main" -j "$VELK_JOBS" --target velkdemo velkscenehost velkfeatures
echo "=== demo: writing into $out"
start_display
"$VELK_BUILD/main/examples/demo/run-demo.sh" "$out" "${args[@]}"

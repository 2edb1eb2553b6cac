#!/usr/bin/env bash
# Installs the build into a scratch prefix, then configures, builds and runs a consumer that
# finds it with find_package(velkfeatures).
#   check-install.sh BUILD_DIR SCRATCH_DIR CONSUMER_SOURCE_DIR
set -euo pipefail
build=$1 scratch=$2 consumer=$3
rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for f in include/velkfeatures/features/point3D.h include/velkfeatures/features/velkfeatures_export.h \
         share/java/velkfeatures.jar; do
  [ -e "$scratch/prefix/$f" ] || { echo "check-install: $f was not installed" >&2; exit 1; }
done
cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
LD_LIBRARY_PATH="$scratch/prefix/lib:${LD_LIBRARY_PATH:-}" "$scratch/consumer/consumer"

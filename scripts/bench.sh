#!/usr/bin/env bash
# Builds the benchmarks (Release, warnings as errors) into $VELK_BUILD/bench, runs them all and
# prints one table; the full output of each program stays in $VELK_BUILD/bench/results. The
# figures are timings on whatever machine this runs on: nothing here fails on a time.
#   VELK_BENCH_QUICK=1  shorter runs, for trying the script out
set -euo pipefail
bash "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# Java 3D, the peer that the point-cloud benchmark runs beside this library, is for benchmarks
# only: nothing else installs it or needs it, and without it that benchmark is left out.
bash "$VELK_ROOT/scripts/setup.sh" libjava3d-java libvecmath-java ||
  echo "bench: Java 3D could not be installed; no point-cloud comparison"
# VTK 9's Java wrapping, the other peer, likewise.
bash "$VELK_ROOT/scripts/setup.sh" libvtk9-java ||
  echo "bench: VTK 9 could not be installed; no comparison with VTK"
# The Point Cloud Library, whose own loads the point-cloud files' readers are timed beside.
bash "$VELK_ROOT/scripts/setup.sh" libpcl-dev ||
  echo "bench: PCL could not be installed; the readers are timed alone"

build="$VELK_BUILD/bench"
results="$build/results"
echo "=== bench: configure and build in $build"
cmake -S "$VELK_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELK_WERROR=ON \
  -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "$VELK_JOBS" --target velkfeatures-bench-java velkfeatures_benchfloor \
  velk_bench_pointset velk_bench_memory velk_bench_frame velk_bench_readers velkfeatures-bench-frame-java velkscenehost \
  >/dev/null
source "$build/bench/bench-paths.sh"
if [ -n "$J3D_CLASSPATH" ]; then
  cmake --build "$build" -j "$VELK_JOBS" --target velkfeatures-bench-j3d-java >/dev/null
fi
if [ -n "$VTK_CLASSPATH" ]; then
  cmake --build "$build" -j "$VELK_JOBS" --target velkfeatures-bench-vtk-java >/dev/null
fi
mkdir -p "$results"

if [ "${VELK_BENCH_QUICK:-}" = 1 ]; then
  jni_opts=(-Dbench.runs=5 -Dbench.runMillis=15)
  cloud_opts=(-Dbench.rounds=3 -Dbench.warmup=1 -Dbench.points=200000)
  scale_opts=(-Dbench.rounds=2 -Dbench.sizes=100000,1000000 -Dbench.scenes=1000,10000)
  perpoint_opts=(-Dbench.rounds=3 -Dbench.warmup=1 -Dbench.points=200000 -Dbench.perPoint=50000)
  gbench_opts=(--benchmark_min_time=0.05 --benchmark_repetitions=3 --benchmark_color=false)
  frame_opts=(--frames 6 --rounds 1 --warmup 2)
  change_opts=(-Dbench.rounds=2 -Dbench.frameSizes=100000 -Dbench.memorySizes=10000,100000)
  unclosed_args=(300000 100000)
else
  jni_opts=(-Dbench.runs=11 -Dbench.runMillis=40)
  cloud_opts=(-Dbench.rounds=11 -Dbench.warmup=3)
  # VELK_BENCH_SIZES: the cloud sizes, 100000000 among them where memory allows (about 6 GB).
  scale_opts=(-Dbench.rounds=5 "-Dbench.sizes=${VELK_BENCH_SIZES:-1000000,10000000}")
  perpoint_opts=(-Dbench.rounds=11 -Dbench.warmup=3)
  gbench_opts=(--benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_color=false)
  frame_opts=(--frames 12 --rounds 5)
  change_opts=(-Dbench.rounds=5)
  unclosed_args=(3000000 1000000)
fi

# OpenSceneGraph sizes every per-context GL object list of a drawable, array and primitive set
# to its maximum number of graphics contexts (32 unless told otherwise), and each dirty call
# walks those lists. The second pass ("1 ctx") shows the same calls with the host having set
# that number to 1, as a host with one context may.
one_context() { OSG_MAX_NUMBER_OF_GRAPHICS_CONTEXTS=1 "$@"; }
relabel() { sed -E "s/^\| $1 +\|/| $(printf '%-6s' "$2") |/"; }

echo "=== bench: JNI calls"
"$JAVA" -cp "$CLASSPATH" -Djava.library.path="$LIBRARY_PATH" "${jni_opts[@]}" \
  zel.libvelk.bench.NativeCallBench >"$results/jni.txt" 2>&1
one_context "$JAVA" -cp "$CLASSPATH" -Djava.library.path="$LIBRARY_PATH" "${jni_opts[@]}" \
  zel.libvelk.bench.NativeCallBench >"$results/jni-1ctx.txt" 2>&1
echo "=== bench: point clouds beside Java 3D"
if [ -n "$J3D_CLASSPATH" ]; then
  # Java 3D needs an X display even to build a scene graph, and its native part from /usr/lib/jni.
  start_display
  "$JAVA" -cp "$J3D_CLASSPATH" -Djava.library.path="$LIBRARY_PATH:/usr/lib/jni" \
    "${cloud_opts[@]}" zel.libvelk.bench.PointCloudBench >"$results/cloud.txt" 2>&1
  echo "=== bench: per-point roads beside Java 3D and an empty native"
  "$JAVA" -cp "$J3D_CLASSPATH" -Djava.library.path="$LIBRARY_PATH:/usr/lib/jni" \
    "${perpoint_opts[@]}" zel.libvelk.bench.PerPointBench >"$results/perpoint.txt" 2>&1
else
  echo "point clouds: no Java 3D jars, nothing to compare with" >"$results/cloud.txt"
  echo "per point: no Java 3D jars, nothing to compare with" >"$results/perpoint.txt"
fi
echo "=== bench: point clouds beside VTK"
if [ -n "$VTK_CLASSPATH" ]; then
  # VTK's Java modules link libjawt.so, which lives in the JDK's lib directory.
  LD_LIBRARY_PATH="$JAVA_HOME_DIR/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$JAVA" -cp "$VTK_CLASSPATH" -Djava.library.path="$LIBRARY_PATH:$VTK_JNI_DIR" \
    "${cloud_opts[@]}" zel.libvelk.bench.VtkBench >"$results/vtk.txt" 2>&1
  echo "=== bench: picks and scenes as they grow, beside VTK's static point locator"
  # A host for its picks: an X display, and the scene host's library beside this library's.
  start_display
  LD_LIBRARY_PATH="$JAVA_HOME_DIR/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$JAVA" -Xmx8g -cp "$VTK_CLASSPATH" \
    -Djava.library.path="$LIBRARY_PATH:$(dirname "$SCENEHOST_LIBRARY"):$VTK_JNI_DIR" \
    "${scale_opts[@]}" zel.libvelk.bench.ScaleBench >"$results/scale.txt" 2>&1
else
  echo "vtk: no VTK 9 jar, nothing to compare with" >"$results/vtk.txt"
  echo "scale: no VTK 9 jar, nothing to compare with" >"$results/scale.txt"
fi
echo "=== bench: point set operations"
"$POINTSET" "${gbench_opts[@]}" >"$results/pointset.txt" 2>&1
one_context "$POINTSET" "${gbench_opts[@]}" --benchmark_filter='^(AddPoint|MovePoint|MovePart)' \
  >"$results/pointset-1ctx.txt" 2>&1
echo "=== bench: heap"
"$MEMORY" >"$results/memory.txt" 2>&1
one_context "$MEMORY" >"$results/memory-1ctx.txt" 2>&1
echo "=== bench: features never closed"
# Their native memory is counted against a budget (by default the maximum heap), which bounds the
# peak resident set.
"$JAVA" -Xmx256m -cp "$CLASSPATH" -Djava.library.path="$LIBRARY_PATH" zel.libvelk.bench.UnclosedFeatures \
  "${unclosed_args[@]}" >"$results/unclosed.txt" 2>&1
echo "=== bench: creation under a small budget"
# 1, 4 and 16 threads making points past a 1 MiB budget, never closing them, side by side.
"$JAVA" -Dzel.libvelk.features.maxNativeMemory=1m -cp "$CLASSPATH" -Djava.library.path="$LIBRARY_PATH" \
  zel.libvelk.bench.CreationUnderBudget 20000 180 1 4 16 >"$results/budget.txt" 2>&1
echo "=== bench: point-cloud files"
"$build/bench/velk_bench_readers" 10000000 3 "$build" >"$results/readers.txt" 2>&1
echo "=== bench: frame time (offscreen)"
start_display
"$FRAME" "${frame_opts[@]}" >"$results/frame.txt" 2>&1
echo "=== bench: a frame into Java"
"$JAVA" -cp "$FRAME_COPY_CLASSPATH" -Dzel.libvelk.scenehost.library="$SCENEHOST_LIBRARY" \
  -Djava.library.path="$LIBRARY_PATH" zel.libvelk.bench.FrameCopyBench >"$results/frame-copy.txt" 2>&1
echo "=== bench: a Swing view's paint against its frame"
"$JAVA" -Dsun.java2d.xrender=false -cp "$FRAME_COPY_CLASSPATH" -Dzel.libvelk.scenehost.library="$SCENEHOST_LIBRARY" \
  -Djava.library.path="$LIBRARY_PATH" zel.libvelk.bench.SceneViewPaintBench >"$results/view-paint.txt" 2>&1
echo "=== bench: the frame after a 1% move, and memory once drawn, beside VTK"
# A fixed, touched heap: the resident set then grows by what the clouds hold, not by the heap.
"$JAVA" -Xms3g -Xmx3g -XX:+AlwaysPreTouch -cp "$FRAME_COPY_CLASSPATH" \
  -Dzel.libvelk.scenehost.library="$SCENEHOST_LIBRARY" -Djava.library.path="$LIBRARY_PATH" \
  "${change_opts[@]}" zel.libvelk.bench.FrameAfterChangeBench >"$results/change.txt" 2>&1
if [ -n "$VTK_CLASSPATH" ]; then
  LD_LIBRARY_PATH="$JAVA_HOME_DIR/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$JAVA" -Xms3g -Xmx3g -XX:+AlwaysPreTouch -cp "$VTK_CLASSPATH" \
    -Djava.library.path="$LIBRARY_PATH:$VTK_JNI_DIR" "${change_opts[@]}" \
    zel.libvelk.bench.VtkFrameBench >"$results/vtk-change.txt" 2>&1
else
  echo "vtk frame: no VTK 9 jar, nothing to compare with" >"$results/vtk-change.txt"
fi

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')
gl=$(grep -m1 '^GL_RENDERER:' "$results/frame.txt" | cut -d' ' -f2-)
rows() { grep -E '^\| ' "$1"; }
{
  echo
  echo "libvelkfeatures benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "CPU: $cpu, $(nproc) cores (shared), load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "GL: $gl; $(grep -m1 '^frame time:' "$results/frame.txt")"
  echo "$(grep -m1 '^JNI calls:' "$results/jni.txt"); ratios are medians of run-by-run ratios"
  echo "$(grep -m1 '^point clouds:' "$results/cloud.txt"); ratios: median (lowest-highest) of round-by-round ratios"
  echo "$(grep -m1 '^per point:' "$results/perpoint.txt")"
  echo "$(grep -m1 '^vtk:' "$results/vtk.txt")"
  echo "spread: lowest-highest over the runs (JNI), repetitions (native) or round medians (frame);"
  echo "frame ratios: median of round-by-round ratios, the lowest and highest beside the floor"
  echo
  printf '| %-6s | %-52s | %12s | %-17s | %-32s | %-8s | %-14s |\n' \
    group what figure spread reference ratio goal
  printf '|--------|------------------------------------------------------|--------------|-------------------|----------------------------------|----------|----------------|\n'
  rows "$results/jni.txt"
  rows "$results/jni-1ctx.txt" | grep -v 'create+dispose' | relabel JNI "JNI 1c"
  rows "$results/cloud.txt" || true
  rows "$results/perpoint.txt" || true
  rows "$results/vtk.txt" || true
  rows "$results/pointset.txt"
  rows "$results/pointset-1ctx.txt" | relabel native "nat 1c"
  rows "$results/memory.txt"
  rows "$results/memory-1ctx.txt" | relabel memory "mem 1c"
  rows "$results/unclosed.txt"
  rows "$results/budget.txt"
  rows "$results/frame.txt"
  rows "$results/change.txt" || true
  rows "$results/vtk-change.txt" || true
  echo
  cat "$results/frame-copy.txt"
  echo
  grep '^scale' "$results/scale.txt" || true
  cat "$results/view-paint.txt"
  echo "Point-cloud files:"
  cat "$results/readers.txt"
} | tee "$results/table.txt"

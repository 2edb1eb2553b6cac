package zel.libvelk.bench;

import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.CyclicBarrier;
import javax.media.j3d.GeometryArray;
import javax.media.j3d.PointArray;
import javax.media.j3d.Shape3D;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointCloud3D;
import zel.libvelk.features.PointSet3D;

/**
 * The per-point roads of this library beside Java 3D's per-point roads and beside an empty native
 * of the same signature (what the JVM's native transition alone costs), in one JVM: filling a set
 * point by point, moving and recolouring point by point, a Point3D's setters, the same moves on
 * four threads each with a set of its own (against one thread in the same round), float colours
 * filled and recoloured in bulk against Java 3D's float road, and a Point3D made and released
 * against Java 3D's {@code Shape3D(PointArray(1))}.
 *
 * <p>Every round runs every road of a case once, in turn; the ratio of a case is taken round by
 * round (ours over the reference of the same round), and the median and the range of those ratios
 * are printed. System properties: bench.perPoint (points a per-point road changes, default
 * 200000), bench.points (points of the bulk float-colour roads, default 1000000), bench.creates
 * (features made and released a round, default 20000), bench.rounds (default 7), bench.warmup
 * (default 3), bench.only (runs only the cases whose name contains it, for profiling).
 */
public final class PerPointBench {
    private static final int M = Integer.getInteger("bench.perPoint", 200_000);
    private static final int N = Integer.getInteger("bench.points", 1_000_000);
    private static final int CREATES = Integer.getInteger("bench.creates", 20_000);
    private static final int ROUNDS = Integer.getInteger("bench.rounds", 7);
    private static final int WARMUP = Integer.getInteger("bench.warmup", 3);
    private static final int THREADS = 4;

    private static final float[] XYZ = floats(3 * Math.max(M, N), 0);
    private static final float[] MOVED = floats(3 * Math.max(M, N), 1);
    private static final float[] RGBA = colours(4 * Math.max(M, N), 0);
    private static final float[] RECOLOURED = colours(4 * Math.max(M, N), 1);
    private static final float[] XYZ_N = java.util.Arrays.copyOf(XYZ, 3 * N);
    private static double sink;

    private PerPointBench() {}

    /** One timed operation over count items; returns nanoseconds. */
    @FunctionalInterface
    interface Road {
        long run();
    }

    record Timed(String name, Road road) {}

    /** A case: our road, and the references whose ratios are printed, each with its goal. */
    record Case(String name, int count, Timed ours, List<Timed> references, List<String> goals,
            double[] goalRatios) {}

    public static void main(String[] args) throws Exception {
        PointSet3D set = new PointSet3D();
        set.addPoints(XYZ, 0, 3 * M);
        PointCloud3D cloud = new PointCloud3D();
        cloud.addPoints(XYZ, 0, 3 * M, RGBA, 0);
        PointCloud3D bigCloud = new PointCloud3D();
        bigCloud.addPoints(XYZ, 0, 3 * N, RGBA, 0);
        Point3D point = new Point3D();
        PointArray theirs = new PointArray(M, GeometryArray.COORDINATES | GeometryArray.COLOR_4);
        theirs.setCoordinates(0, XYZ, 0, M);
        PointArray theirsBig = new PointArray(N, GeometryArray.COORDINATES | GeometryArray.COLOR_4);
        theirsBig.setCoordinates(0, XYZ, 0, N);
        theirsBig.setColors(0, RGBA, 0, N);
        PointArray theirPoint = new PointArray(1, GeometryArray.COORDINATES | GeometryArray.COLOR_4);
        long floor = Floor.create();
        PointSet3D[] sets = new PointSet3D[THREADS];
        for (int k = 0; k < THREADS; k++) {
            sets[k] = new PointSet3D();
            sets[k].addPoints(XYZ, 0, 3 * M);
        }
        boolean[] flip = new boolean[16];

        Timed j3dFill = new Timed("j3d per point setCoordinate", () -> {
            float[] p = new float[3];
            long t0 = System.nanoTime();
            PointArray a = new PointArray(M, GeometryArray.COORDINATES);
            for (int i = 0, j = 0; i < M; i++, j += 3) {
                p[0] = XYZ[j];
                p[1] = XYZ[j + 1];
                p[2] = XYZ[j + 2];
                a.setCoordinate(i, p);
            }
            long t = System.nanoTime() - t0;
            sink += a.getVertexCount();
            return t;
        });
        Timed floorAdd = new Timed("empty native addPoint", () -> {
            long t0 = System.nanoTime();
            for (int i = 0, j = 0; i < M; i++, j += 3) Floor.addPoint(floor, XYZ[j], XYZ[j + 1], XYZ[j + 2]);
            return System.nanoTime() - t0;
        });
        Timed j3dMove = new Timed("j3d per point setCoordinate", () -> {
            float[] to = (flip[0] = !flip[0]) ? MOVED : XYZ;
            float[] p = new float[3];
            long t0 = System.nanoTime();
            for (int i = 0, j = 0; i < M; i++, j += 3) {
                p[0] = to[j];
                p[1] = to[j + 1];
                p[2] = to[j + 2];
                theirs.setCoordinate(i, p);
            }
            return System.nanoTime() - t0;
        });
        Timed floorMove = new Timed("empty native setPointPosition", () -> {
            float[] to = (flip[1] = !flip[1]) ? MOVED : XYZ;
            long t0 = System.nanoTime();
            for (int i = 0, j = 0; i < M; i++, j += 3) {
                Floor.changuePointPositionbyIndex(floor, to[j], to[j + 1], to[j + 2], i);
            }
            return System.nanoTime() - t0;
        });
        Timed j3dColour = new Timed("j3d per point setColor", () -> {
            float[] to = (flip[2] = !flip[2]) ? RECOLOURED : RGBA;
            float[] c = new float[4];
            long t0 = System.nanoTime();
            for (int i = 0, k = 0; i < M; i++, k += 4) {
                c[0] = to[k];
                c[1] = to[k + 1];
                c[2] = to[k + 2];
                c[3] = to[k + 3];
                theirs.setColor(i, c);
            }
            return System.nanoTime() - t0;
        });
        Timed floorColour = new Timed("empty native setColor", () -> {
            float[] to = (flip[3] = !flip[3]) ? RECOLOURED : RGBA;
            long t0 = System.nanoTime();
            for (int i = 0, k = 0; i < M; i++, k += 4) {
                Floor.setColor(floor, to[k], to[k + 1], to[k + 2], to[k + 3]);
            }
            return System.nanoTime() - t0;
        });
        Timed j3dPointMove = new Timed("j3d PointArray(1) setCoordinate", () -> {
            float[] p = new float[3];
            long t0 = System.nanoTime();
            for (int i = 0, j = 0; i < M; i++, j += 3) {
                p[0] = XYZ[j];
                p[1] = XYZ[j + 1];
                p[2] = XYZ[j + 2];
                theirPoint.setCoordinate(0, p);
            }
            return System.nanoTime() - t0;
        });
        Timed floorPointMove = new Timed("empty native setPosition", () -> {
            long t0 = System.nanoTime();
            for (int i = 0, j = 0; i < M; i++, j += 3) Floor.setPosition(floor, XYZ[j], XYZ[j + 1], XYZ[j + 2]);
            return System.nanoTime() - t0;
        });
        Timed j3dPointColour = new Timed("j3d PointArray(1) setColor", () -> {
            float[] c = new float[4];
            long t0 = System.nanoTime();
            for (int i = 0, k = 0; i < M; i++, k += 4) {
                c[0] = RGBA[k];
                c[1] = RGBA[k + 1];
                c[2] = RGBA[k + 2];
                c[3] = RGBA[k + 3];
                theirPoint.setColor(0, c);
            }
            return System.nanoTime() - t0;
        });
        Timed oneThread = new Timed("velk 1 thread, 1 set", () -> {
            float[] to = (flip[4] = !flip[4]) ? MOVED : XYZ;
            long t0 = System.nanoTime();
            for (int i = 0, j = 0; i < M; i++, j += 3) sets[0].setPointPosition(i, to[j], to[j + 1], to[j + 2]);
            return System.nanoTime() - t0;
        });

        List<Case> cases = new ArrayList<>();
        String x3 = "<=3x", x12 = "<=1.2x", x06 = "<=0.6x", x5 = "<=5x";
        cases.add(new Case("fill by addPoint", M, new Timed("velk PointSet3D.addPoint", () -> {
            long t0 = System.nanoTime();
            PointSet3D s = new PointSet3D();
            for (int i = 0, j = 0; i < M; i++, j += 3) s.addPoint(XYZ[j], XYZ[j + 1], XYZ[j + 2]);
            long t = System.nanoTime() - t0;
            s.close();
            return t;
        }), List.of(j3dFill, floorAdd), List.of(x3, x3), new double[] {3, 3}));
        cases.add(new Case("move by setPointPosition", M, new Timed("velk PointSet3D.setPointPosition", () -> {
            float[] to = (flip[5] = !flip[5]) ? MOVED : XYZ;
            long t0 = System.nanoTime();
            for (int i = 0, j = 0; i < M; i++, j += 3) set.setPointPosition(i, to[j], to[j + 1], to[j + 2]);
            return System.nanoTime() - t0;
        }), List.of(j3dMove, floorMove), List.of(x3, x3), new double[] {3, 3}));
        cases.add(new Case("recolour by setPointColor", M, new Timed("velk PointCloud3D.setPointColor", () -> {
            float[] to = (flip[6] = !flip[6]) ? RECOLOURED : RGBA;
            long t0 = System.nanoTime();
            for (int i = 0, k = 0; i < M; i++, k += 4) cloud.setPointColor(i, to[k], to[k + 1], to[k + 2], to[k + 3]);
            return System.nanoTime() - t0;
        }), List.of(j3dColour, floorColour), List.of(x3, x3), new double[] {3, 3}));
        cases.add(new Case("Point3D.setPosition", M, new Timed("velk Point3D.setPosition", () -> {
            long t0 = System.nanoTime();
            for (int i = 0, j = 0; i < M; i++, j += 3) point.setPosition(XYZ[j], XYZ[j + 1], XYZ[j + 2]);
            return System.nanoTime() - t0;
        }), List.of(j3dPointMove, floorPointMove), List.of(x3, x3), new double[] {3, 3}));
        cases.add(new Case("Point3D.setColor", M, new Timed("velk Point3D.setColor", () -> {
            long t0 = System.nanoTime();
            for (int i = 0, k = 0; i < M; i++, k += 4) point.setColor(RGBA[k], RGBA[k + 1], RGBA[k + 2], RGBA[k + 3]);
            return System.nanoTime() - t0;
        }), List.of(j3dPointColour, floorColour), List.of(x3, x3), new double[] {3, 3}));
        cases.add(new Case("move, 4 threads on 4 sets (slowest thread)", M,
                new Timed("velk 4 threads, 4 sets", () -> onThreads(sets, flip)),
                List.of(oneThread), List.of(x12), new double[] {1.2}));
        // On a machine shared with other work, four threads may wait for cores: the CPU time each
        // spent shows what the calls cost on a core of their own.
        cases.add(new Case("move, 4 threads on 4 sets (CPU time, busiest thread)", M,
                new Timed("velk 4 threads, 4 sets, CPU time", () -> onThreads(sets, flip, true)),
                List.of(new Timed("velk 1 thread, 1 set, CPU time", () -> onThreads(
                        new PointSet3D[] {sets[0]}, flip, true))),
                List.of(x12), new double[] {1.2}));
        cases.add(new Case("float colours: fill", N, new Timed("velk addPoints float[] + float[]", () -> {
            long t0 = System.nanoTime();
            PointCloud3D c = new PointCloud3D();
            c.addPoints(XYZ, 0, 3 * N, RGBA, 0);
            long t = System.nanoTime() - t0;
            c.close();
            return t;
        }), List.of(new Timed("j3d setCoordinates + setColors float[]", () -> {
            long t0 = System.nanoTime();
            PointArray a = new PointArray(N, GeometryArray.COORDINATES | GeometryArray.COLOR_4);
            a.setCoordinates(0, XYZ, 0, N);
            a.setColors(0, RGBA, 0, N);
            long t = System.nanoTime() - t0;
            sink += a.getVertexCount();
            return t;
        })), List.of(x06), new double[] {0.6}));
        cases.add(new Case("float colours: recolour", N, new Timed("velk setPointColors float[]", () -> {
            float[] to = (flip[7] = !flip[7]) ? RECOLOURED : RGBA;
            long t0 = System.nanoTime();
            bigCloud.setPointColors(0, to, 0, 4 * N);
            return System.nanoTime() - t0;
        }), List.of(new Timed("j3d setColors float[]", () -> {
            float[] to = (flip[8] = !flip[8]) ? RECOLOURED : RGBA;
            long t0 = System.nanoTime();
            theirsBig.setColors(0, to, 0, N);
            return System.nanoTime() - t0;
        })), List.of(x06), new double[] {0.6}));
        // A ray from outside the cloud through one of its points.
        float[] ray = {0f, 0f, -100f, XYZ[3 * 12345], XYZ[3 * 12345 + 1], XYZ[3 * 12345 + 2] + 100f};
        int[] hits = new int[2];
        Timed scan = new Timed("c++ scan (plain loop over the floats)", () -> {
            long t0 = System.nanoTime();
            hits[1] = Floor.nearestPoint(XYZ_N, ray[0], ray[1], ray[2], ray[3], ray[4], ray[5], 0.01f);
            return System.nanoTime() - t0;
        });
        cases.add(new Case("repeated pick among " + N, N, new Timed("velk nearestPoint, cloud unchanged", () -> {
            long t0 = System.nanoTime();
            hits[0] = bigCloud.nearestPoint(ray[0], ray[1], ray[2], ray[3], ray[4], ray[5], 0.01f);
            long t = System.nanoTime() - t0;
            if (hits[0] != hits[1] && hits[1] != 0) throw new AssertionError("picks differ");
            return t;
        }), List.of(scan), List.of("<=0.1x"), new double[] {0.1}));
        cases.add(new Case("pick after a change (index built again)", N, new Timed("velk one point moved, then nearestPoint", () -> {
            long t0 = System.nanoTime();
            bigCloud.setPointPositions(0, XYZ, 0, 3);
            sink += bigCloud.nearestPoint(ray[0], ray[1], ray[2], ray[3], ray[4], ray[5], 0.01f);
            return System.nanoTime() - t0;
        }), List.of(scan), List.of(""), new double[] {Double.NaN}));
        cases.add(new Case("Point3D create+release", CREATES, new Timed("velk new Point3D + close", () -> {
            long t0 = System.nanoTime();
            for (int i = 0; i < CREATES; i++) new Point3D().close();
            return System.nanoTime() - t0;
        }), List.of(new Timed("j3d new Shape3D(PointArray(1))", () -> {
            long t0 = System.nanoTime();
            for (int i = 0; i < CREATES; i++) {
                Shape3D s = new Shape3D(new PointArray(1, GeometryArray.COORDINATES));
                sink += s.numGeometries();
            }
            return System.nanoTime() - t0;
        }), new Timed("empty native create + dispose", () -> {
            long t0 = System.nanoTime();
            for (int i = 0; i < CREATES; i++) Floor.dispose(Floor.create());
            return System.nanoTime() - t0;
        })), List.of(x5, ""), new double[] {5, Double.NaN}));

        System.out.printf(Locale.ROOT,
                "per point: %d points a per-point road, %d a bulk road, %d creations, %d timed"
                        + " rounds after %d warm-up rounds, roads interleaved in each round%n",
                M, N, CREATES, ROUNDS, WARMUP);
        String only = System.getProperty("bench.only", "");
        cases.removeIf(c -> !c.name().contains(only));
        List<String> rows = new ArrayList<>();
        for (Case c : cases) measure(c, rows);
        for (String row : rows) System.out.println(row);
        set.close();
        cloud.close();
        bigCloud.close();
        point.close();
        for (PointSet3D s : sets) s.close();
        Floor.dispose(floor);
        if (sink == 42) System.out.println();
    }

    /** Moves every point of each set on a thread of its own, started together; the slowest. */
    private static long onThreads(PointSet3D[] sets, boolean[] flip) {
        return onThreads(sets, flip, false);
    }

    /** The CPU time a thread spent, or with cpu false the time that passed. */
    private static long now(boolean cpu) {
        return cpu ? THREAD_TIME.getCurrentThreadCpuTime() : System.nanoTime();
    }

    private static final java.lang.management.ThreadMXBean THREAD_TIME =
            java.lang.management.ManagementFactory.getThreadMXBean();

    /** As onThreads, timing each thread by the time that passed or by the CPU time it spent. */
    private static long onThreads(PointSet3D[] sets, boolean[] flip, boolean cpu) {
        float[] to = (flip[9] = !flip[9]) ? MOVED : XYZ;
        long[] times = new long[sets.length];
        CyclicBarrier start = new CyclicBarrier(sets.length);
        Thread[] threads = new Thread[sets.length];
        for (int k = 0; k < sets.length; k++) {
            final int t = k;
            threads[k] = new Thread(() -> {
                try {
                    start.await();
                } catch (Exception e) {
                    throw new IllegalStateException(e);
                }
                long t0 = now(cpu);
                PointSet3D s = sets[t];
                for (int i = 0, j = 0; i < M; i++, j += 3) s.setPointPosition(i, to[j], to[j + 1], to[j + 2]);
                times[t] = now(cpu) - t0;
            });
            threads[k].start();
        }
        long slowest = 0;
        for (int k = 0; k < sets.length; k++) {
            try {
                threads[k].join();
            } catch (InterruptedException e) {
                throw new IllegalStateException(e);
            }
            slowest = Math.max(slowest, times[k]);
        }
        return slowest;
    }

    private static void measure(Case c, List<String> rows) {
        List<Timed> roads = new ArrayList<>();
        roads.add(c.ours());
        roads.addAll(c.references());
        for (int w = 0; w < WARMUP; w++) {
            for (Timed t : roads) t.road().run();
        }
        double[][] ns = new double[roads.size()][ROUNDS];
        for (int r = 0; r < ROUNDS; r++) {
            for (int k = 0; k < roads.size(); k++) ns[k][r] = roads.get(k).road().run();
        }
        double[][] per = new double[roads.size()][ROUNDS];
        for (int k = 0; k < roads.size(); k++) {
            for (int r = 0; r < ROUNDS; r++) per[k][r] = ns[k][r] / c.count();
        }
        String unit = c.count() == CREATES ? "ns/op" : "ns/pt";
        for (int k = 1; k < roads.size(); k++) {
            Timed ref = roads.get(k);
            rows.add(Stats.row("cloud", c.name() + ": " + ref.name(),
                    String.format(Locale.ROOT, "%.2f %s", Stats.median(per[k]), unit),
                    Stats.spread(per[k], "%.2f"), "", "", ""));
        }
        for (int k = 1; k < roads.size(); k++) {
            Timed ref = roads.get(k);
            double[] ratio = Stats.quotients(ns[0], ns[k]);
            double median = Stats.median(ratio);
            double goalRatio = c.goalRatios()[k - 1];
            String goal = Double.isNaN(goalRatio) ? ""
                    : c.goals().get(k - 1) + (median <= goalRatio ? " met" : " MISSED");
            rows.add(Stats.row("cloud", c.name() + ": " + c.ours().name(),
                    String.format(Locale.ROOT, "%.2f %s", Stats.median(per[0]), unit),
                    Stats.spread(per[0], "%.2f"),
                    String.format(Locale.ROOT, "%.2f %s %s", Stats.median(per[k]), unit, ref.name()),
                    String.format(Locale.ROOT, "%.2fx (%s)", median, Stats.spread(ratio, "%.2f")),
                    goal));
        }
    }

    private static float[] floats(int length, int variant) {
        float[] f = new float[length];
        for (int i = 0; i < length; i++) f[i] = (float) ((i * 0.618034 + variant) % 100.0) - 50f;
        return f;
    }

    private static float[] colours(int length, int variant) {
        float[] f = new float[length];
        for (int i = 0; i < length; i++) f[i] = (float) (((i + variant) * 0.381966) % 1.0);
        return f;
    }
}

package zel.libvelk.bench;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.lang.management.ManagementFactory;
import java.nio.FloatBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import javax.media.j3d.BranchGroup;
import javax.media.j3d.GeometryArray;
import javax.media.j3d.PointArray;
import javax.media.j3d.Shape3D;
import javax.media.j3d.VirtualUniverse;
import zel.libvelk.features.PointCloud3D;
import zel.libvelk.features.PointSet3D;

/**
 * A point cloud through this library and through Java 3D 1.5.2, the scene graph that a Java
 * developer would pick instead, side by side in one JVM: filling a set of a million points (the
 * set's creation included), moving all of them, and reading them back, each on every road that
 * the two libraries offer (bulk and point by point). Every round runs every road once, in turn;
 * ratios are taken round by round against Java 3D's fastest road that copies the points (for
 * reading back, against System.arraycopy of the same floats), then the median and the range over
 * the rounds are printed.
 *
 * <p>Java 3D's by-reference geometry keeps the caller's own array instead of copying it; its
 * roads are printed beside the others but are not what the ratios are taken to, since they do
 * no copy at all. A last case compares moving points one at a time of a geometry that is live in a
 * Java 3D universe, of a thousand points and of a million, with moving points of ours.
 *
 * <p>Coloured clouds: a {@link PointCloud3D} of a million points with a colour each against a
 * {@code PointArray} of {@code COORDINATES | COLOR_4}: filling it (positions and colours),
 * recolouring every point, and the bytes that a coloured point holds. Picking the point nearest a
 * ray among a million is timed against the same scan written in Java over a {@code float[]} and
 * against a plain C++ loop over the same floats, the floor that the ratio is taken to.
 *
 * <p>Java 3D needs an X display even to build a scene graph. System properties: bench.points
 * (default 1000000), bench.rounds (timed rounds, default 7), bench.warmup (untimed rounds before
 * them, default 3), bench.livePoints (points moved one at a time in the live case, default 200),
 * bench.cases (the cases to run, default "fill,move all,read back,coloured fill,recolour,pick,
 * memory,live").
 */
public final class PointCloudBench {
    private static final int N = Integer.getInteger("bench.points", 1_000_000);
    private static final int ROUNDS = Integer.getInteger("bench.rounds", 7);
    private static final int WARMUP = Integer.getInteger("bench.warmup", 3);
    /** The cases to run, by name; the live case is "live". */
    private static final List<String> CASES =
            List.of(System.getProperty("bench.cases",
                    "fill,move all,read back,coloured fill,recolour,pick,memory,live").split(","));
    private static final int LIVE_POINTS = Integer.getInteger("bench.livePoints", 200);
    /** A bulk fill or move of ours at most this fraction of Java 3D's fastest road. */
    private static final double BULK_GOAL = 0.5;
    /** A bulk read of ours within this factor of a memory copy of the same floats. */
    private static final double READ_GOAL = 1.1;
    /** A coloured fill or a recolour of ours at most this fraction of Java 3D's copying road. */
    private static final double COLOURED_GOAL = 0.6;
    /** Picking of ours within this factor of the plain C++ loop. */
    private static final double PICK_GOAL = 1.5;
    /** Bytes a coloured point of a cloud filled by one call holds, at most. */
    private static final double MEMORY_GOAL = 16.5;

    private static final float[] XYZ = coordinates(0);
    private static final float[] MOVED = coordinates(1);
    private static final FloatBuffer XYZ_DIRECT = direct(XYZ);
    private static final FloatBuffer MOVED_DIRECT = direct(MOVED);
    private static final float[] OUT = new float[3 * N];
    private static final FloatBuffer OUT_DIRECT = direct(new float[3 * N]);
    private static final float[] RGBA = colours(0);
    private static final float[] RECOLOURED = colours(1);
    private static final byte[] RGBA_BYTES = bytes(RGBA);
    private static final byte[] RECOLOURED_BYTES = bytes(RECOLOURED);
    private static final ByteBuffer RGBA_DIRECT =
            ByteBuffer.allocateDirect(RGBA_BYTES.length).put(RGBA_BYTES).clear();
    /** Keeps the results alive, so that no road is optimised away. */
    private static double sink;

    private PointCloudBench() {}

    /** One timed operation; returns nanoseconds. */
    @FunctionalInterface
    interface Road {
        long run();
    }

    /**
     * A road of one library; a reference road is one that the ratios of a case are taken to, and
     * a judged road is held against the case's goal (by default the bulk roads of ours).
     */
    record Timed(String library, String name, Road road, boolean reference, boolean judged) {
        Timed(String library, String name, Road road, boolean reference) {
            this(library, name, road, reference, library.equals("velk") && name.startsWith("bulk"));
        }
    }

    /** A case; the bulk roads of ours meet its goal at a median ratio of at most goalRatio. */
    record Case(String name, List<Timed> roads, String goal, double goalRatio) {}

    public static void main(String[] args) {
        // Sets and geometries that the moves and reads work on, built once.
        PointSet3D ours = new PointSet3D();
        ours.addPoints(XYZ, 0, XYZ.length);
        PointArray theirs = new PointArray(N, GeometryArray.COORDINATES);
        theirs.setCoordinates(0, XYZ);
        float[] byReference = XYZ.clone();
        PointArray theirsByReference =
                new PointArray(N, GeometryArray.COORDINATES | GeometryArray.BY_REFERENCE);
        theirsByReference.setCoordRefFloat(byReference);

        // A coloured cloud and a coloured geometry for the recolours and the picks.
        PointCloud3D cloud = new PointCloud3D();
        cloud.addPoints(XYZ, 0, XYZ.length, RGBA, 0);
        PointArray coloured = new PointArray(N, GeometryArray.COORDINATES | GeometryArray.COLOR_4);
        coloured.setCoordinates(0, XYZ);
        coloured.setColors(0, RGBA);
        float[] colourReference = RGBA.clone();
        PointArray colouredByReference = new PointArray(N, GeometryArray.COORDINATES
                | GeometryArray.COLOR_4 | GeometryArray.BY_REFERENCE);
        colouredByReference.setCoordRefFloat(XYZ);
        colouredByReference.setColorRefFloat(colourReference);

        List<Case> cases = new ArrayList<>(List.of(fill(),
                move(ours, theirs, theirsByReference, byReference), read(ours, theirs),
                colouredFill(), recolour(cloud, coloured, colouredByReference, colourReference),
                pick(cloud)));
        cases.removeIf(c -> !CASES.contains(c.name()));

        System.out.printf(Locale.ROOT,
                "point clouds: %d points, %d timed rounds after %d warm-up rounds, roads"
                        + " interleaved in each round; Java 3D %s%n",
                N, ROUNDS, WARMUP, VirtualUniverse.getProperties().get("j3d.version"));
        List<String> rows = new ArrayList<>();
        for (Case c : cases) measure(c, rows);
        if (CASES.contains("memory")) memory(rows);
        if (CASES.contains("live")) live(rows, 1000, N);
        for (String row : rows) System.out.println(row);
        ours.close();
        cloud.close();
        if (sink == 42) System.out.println();
    }

    private static void measure(Case c, List<String> rows) {
        List<Timed> roads = c.roads();
        for (int w = 0; w < WARMUP; w++) {
            for (Timed t : roads) t.road().run();
        }
        double[][] ns = new double[roads.size()][ROUNDS];
        for (int r = 0; r < ROUNDS; r++) {
            for (int k = 0; k < roads.size(); k++) ns[k][r] = roads.get(k).road().run();
        }
        // The fastest reference road (the lowest median) is what the ratios go to: Java 3D's
        // fastest road that copies, or for reading back a plain copy of the floats.
        int reference = -1;
        for (int k = 0; k < roads.size(); k++) {
            if (!roads.get(k).reference()) continue;
            if (reference < 0 || Stats.median(ns[k]) < Stats.median(ns[reference])) reference = k;
        }
        Timed ref = roads.get(reference);
        String refText = String.format(Locale.ROOT, "%.2f ns/pt %s %s",
                Stats.median(ns[reference]) / N, ref.library(), ref.name());
        for (int k = 0; k < roads.size(); k++) {
            Timed t = roads.get(k);
            double[] perPoint = new double[ROUNDS];
            for (int r = 0; r < ROUNDS; r++) perPoint[r] = ns[k][r] / N;
            double[] ratio = Stats.quotients(ns[k], ns[reference]);
            double median = Stats.median(ratio);
            String goal = "";
            if (t.judged() && !c.goal().isEmpty()) {
                goal = c.goal() + (median <= c.goalRatio() ? " met" : " MISSED");
            }
            String ratioText = k == reference ? ""
                    : String.format(Locale.ROOT, "%.2fx (%s)", median, Stats.spread(ratio, "%.2f"));
            rows.add(Stats.row("cloud", c.name() + ": " + t.library() + " " + t.name(),
                    String.format(Locale.ROOT, "%.2f ns/pt", Stats.median(perPoint)),
                    Stats.spread(perPoint, "%.2f"), k == reference ? "" : refText, ratioText,
                    goal));
            StringBuilder rounds = new StringBuilder();
            for (double q : ratio) rounds.append(String.format(Locale.ROOT, " %.3f", q));
            System.out.println(c.name() + ": " + t.library() + " " + t.name()
                    + ", ratio to the reference round by round:" + rounds);
        }
    }

    // The cases. Every road does the whole of its work inside the timed part: a fill builds its
    // set; closing it or dropping it comes after.

    private static Case fill() {
        return new Case("fill", List.of(
                new Timed("velk", "bulk float[]", () -> {
                    long t0 = System.nanoTime();
                    PointSet3D set = new PointSet3D();
                    set.addPoints(XYZ, 0, XYZ.length);
                    long t = System.nanoTime() - t0;
                    set.close();
                    return t;
                }, false),
                new Timed("velk", "bulk direct FloatBuffer", () -> {
                    XYZ_DIRECT.clear();
                    long t0 = System.nanoTime();
                    PointSet3D set = new PointSet3D();
                    set.addPoints(XYZ_DIRECT);
                    long t = System.nanoTime() - t0;
                    set.close();
                    return t;
                }, false),
                new Timed("velk", "per point addPoint", () -> {
                    long t0 = System.nanoTime();
                    PointSet3D set = new PointSet3D();
                    for (int i = 0, j = 0; i < N; i++, j += 3) {
                        set.addPoint(XYZ[j], XYZ[j + 1], XYZ[j + 2]);
                    }
                    long t = System.nanoTime() - t0;
                    set.close();
                    return t;
                }, false),
                new Timed("j3d", "bulk setCoordinates", () -> {
                    long t0 = System.nanoTime();
                    PointArray a = new PointArray(N, GeometryArray.COORDINATES);
                    a.setCoordinates(0, XYZ);
                    long t = System.nanoTime() - t0;
                    sink += a.getVertexCount();
                    return t;
                }, true),
                new Timed("j3d", "per point setCoordinate", () -> {
                    float[] p = new float[3];
                    long t0 = System.nanoTime();
                    PointArray a = new PointArray(N, GeometryArray.COORDINATES);
                    for (int i = 0, j = 0; i < N; i++, j += 3) {
                        p[0] = XYZ[j];
                        p[1] = XYZ[j + 1];
                        p[2] = XYZ[j + 2];
                        a.setCoordinate(i, p);
                    }
                    long t = System.nanoTime() - t0;
                    sink += a.getVertexCount();
                    return t;
                }, true),
                new Timed("j3d", "by reference (keeps the array)", () -> {
                    long t0 = System.nanoTime();
                    PointArray a = new PointArray(N,
                            GeometryArray.COORDINATES | GeometryArray.BY_REFERENCE);
                    a.setCoordRefFloat(XYZ);
                    long t = System.nanoTime() - t0;
                    sink += a.getVertexCount();
                    return t;
                }, false)),
                "<=0.5x", BULK_GOAL);
    }

    private static Case move(PointSet3D ours, PointArray theirs, PointArray theirsByReference,
            float[] byReference) {
        // Each road moves the points between two sets of positions, so that no call repeats the
        // positions that are already there.
        boolean[] flip = new boolean[6];
        return new Case("move all", List.of(
                new Timed("velk", "bulk float[]", () -> {
                    float[] to = (flip[0] = !flip[0]) ? MOVED : XYZ;
                    long t0 = System.nanoTime();
                    ours.setPointPositions(0, to, 0, to.length);
                    return System.nanoTime() - t0;
                }, false),
                new Timed("velk", "bulk direct FloatBuffer", () -> {
                    FloatBuffer to = (flip[1] = !flip[1]) ? MOVED_DIRECT : XYZ_DIRECT;
                    to.clear();
                    long t0 = System.nanoTime();
                    ours.setPointPositions(0, to);
                    return System.nanoTime() - t0;
                }, false),
                new Timed("velk", "per point setPointPosition", () -> {
                    float[] to = (flip[2] = !flip[2]) ? MOVED : XYZ;
                    long t0 = System.nanoTime();
                    for (int i = 0, j = 0; i < N; i++, j += 3) {
                        ours.setPointPosition(i, to[j], to[j + 1], to[j + 2]);
                    }
                    return System.nanoTime() - t0;
                }, false),
                new Timed("j3d", "bulk setCoordinates", () -> {
                    float[] to = (flip[3] = !flip[3]) ? MOVED : XYZ;
                    long t0 = System.nanoTime();
                    theirs.setCoordinates(0, to);
                    return System.nanoTime() - t0;
                }, true),
                new Timed("j3d", "per point setCoordinate", () -> {
                    float[] to = (flip[4] = !flip[4]) ? MOVED : XYZ;
                    float[] p = new float[3];
                    long t0 = System.nanoTime();
                    for (int i = 0, j = 0; i < N; i++, j += 3) {
                        p[0] = to[j];
                        p[1] = to[j + 1];
                        p[2] = to[j + 2];
                        theirs.setCoordinate(i, p);
                    }
                    return System.nanoTime() - t0;
                }, true),
                new Timed("j3d", "by reference, updateData", () -> {
                    float[] to = (flip[5] = !flip[5]) ? MOVED : XYZ;
                    long t0 = System.nanoTime();
                    theirsByReference.updateData(g -> System.arraycopy(to, 0, byReference, 0,
                            to.length));
                    return System.nanoTime() - t0;
                }, false)),
                "<=0.5x", BULK_GOAL);
    }

    private static Case read(PointSet3D ours, PointArray theirs) {
        float[] copy = new float[3 * N];
        return new Case("read back", List.of(
                new Timed("velk", "bulk float[]", () -> {
                    long t0 = System.nanoTime();
                    ours.getPoints(0, OUT, 0, OUT.length);
                    long t = System.nanoTime() - t0;
                    sink += OUT[N];
                    return t;
                }, false),
                new Timed("velk", "bulk direct FloatBuffer", () -> {
                    OUT_DIRECT.clear();
                    long t0 = System.nanoTime();
                    ours.getPoints(0, OUT_DIRECT);
                    long t = System.nanoTime() - t0;
                    sink += OUT_DIRECT.get(N);
                    return t;
                }, false),
                new Timed("j3d", "bulk getCoordinates", () -> {
                    long t0 = System.nanoTime();
                    theirs.getCoordinates(0, OUT);
                    long t = System.nanoTime() - t0;
                    sink += OUT[N];
                    return t;
                }, false),
                new Timed("j3d", "per point getCoordinate", () -> {
                    float[] p = new float[3];
                    long t0 = System.nanoTime();
                    for (int i = 0, j = 0; i < N; i++, j += 3) {
                        theirs.getCoordinate(i, p);
                        OUT[j] = p[0];
                        OUT[j + 1] = p[1];
                        OUT[j + 2] = p[2];
                    }
                    long t = System.nanoTime() - t0;
                    sink += OUT[N];
                    return t;
                }, false),
                new Timed("java", "System.arraycopy (memory copy)", () -> {
                    long t0 = System.nanoTime();
                    System.arraycopy(XYZ, 0, copy, 0, copy.length);
                    long t = System.nanoTime() - t0;
                    sink += copy[N];
                    return t;
                }, true)),
                "<=1.1x copy", READ_GOAL);
    }

    private static Case colouredFill() {
        return new Case("coloured fill", List.of(
                new Timed("velk", "bulk float[] + float[] colours", () -> {
                    long t0 = System.nanoTime();
                    PointCloud3D c = new PointCloud3D();
                    c.addPoints(XYZ, 0, XYZ.length, RGBA, 0);
                    long t = System.nanoTime() - t0;
                    c.close();
                    return t;
                }, false),
                new Timed("velk", "bulk float[] + byte[] colours", () -> {
                    long t0 = System.nanoTime();
                    PointCloud3D c = new PointCloud3D();
                    c.addPoints(XYZ, 0, XYZ.length, RGBA_BYTES, 0);
                    long t = System.nanoTime() - t0;
                    c.close();
                    return t;
                }, false),
                new Timed("velk", "bulk direct FloatBuffer + ByteBuffer", () -> {
                    XYZ_DIRECT.clear();
                    RGBA_DIRECT.clear();
                    long t0 = System.nanoTime();
                    PointCloud3D c = new PointCloud3D();
                    c.addPoints(XYZ_DIRECT, RGBA_DIRECT);
                    long t = System.nanoTime() - t0;
                    c.close();
                    return t;
                }, false),
                new Timed("velk", "per point addPoint with colour", () -> {
                    long t0 = System.nanoTime();
                    PointCloud3D c = new PointCloud3D();
                    for (int i = 0, j = 0, k = 0; i < N; i++, j += 3, k += 4) {
                        c.addPoint(XYZ[j], XYZ[j + 1], XYZ[j + 2],
                                RGBA[k], RGBA[k + 1], RGBA[k + 2], RGBA[k + 3]);
                    }
                    long t = System.nanoTime() - t0;
                    c.close();
                    return t;
                }, false),
                new Timed("j3d", "setCoordinates + setColors float[]", () -> {
                    long t0 = System.nanoTime();
                    PointArray a = new PointArray(N, GeometryArray.COORDINATES | GeometryArray.COLOR_4);
                    a.setCoordinates(0, XYZ);
                    a.setColors(0, RGBA);
                    long t = System.nanoTime() - t0;
                    sink += a.getVertexCount();
                    return t;
                }, true),
                new Timed("j3d", "setCoordinates + setColors byte[]", () -> {
                    long t0 = System.nanoTime();
                    PointArray a = new PointArray(N, GeometryArray.COORDINATES | GeometryArray.COLOR_4);
                    a.setCoordinates(0, XYZ);
                    a.setColors(0, RGBA_BYTES);
                    long t = System.nanoTime() - t0;
                    sink += a.getVertexCount();
                    return t;
                }, true),
                new Timed("j3d", "by reference (keeps both arrays)", () -> {
                    long t0 = System.nanoTime();
                    PointArray a = new PointArray(N, GeometryArray.COORDINATES
                            | GeometryArray.COLOR_4 | GeometryArray.BY_REFERENCE);
                    a.setCoordRefFloat(XYZ);
                    a.setColorRefFloat(RGBA);
                    long t = System.nanoTime() - t0;
                    sink += a.getVertexCount();
                    return t;
                }, false)),
                "<=0.6x", COLOURED_GOAL);
    }

    private static Case recolour(PointCloud3D cloud, PointArray coloured,
            PointArray colouredByReference, float[] colourReference) {
        // Each road recolours between two sets of colours, so that no call repeats the colours
        // that are already there.
        boolean[] flip = new boolean[6];
        return new Case("recolour", List.of(
                new Timed("velk", "bulk float[] colours", () -> {
                    float[] to = (flip[0] = !flip[0]) ? RECOLOURED : RGBA;
                    long t0 = System.nanoTime();
                    cloud.setPointColors(0, to, 0, to.length);
                    return System.nanoTime() - t0;
                }, false),
                new Timed("velk", "bulk byte[] colours", () -> {
                    byte[] to = (flip[1] = !flip[1]) ? RECOLOURED_BYTES : RGBA_BYTES;
                    long t0 = System.nanoTime();
                    cloud.setPointColors(0, to, 0, to.length);
                    return System.nanoTime() - t0;
                }, false),
                new Timed("velk", "per point setPointColor", () -> {
                    float[] to = (flip[2] = !flip[2]) ? RECOLOURED : RGBA;
                    long t0 = System.nanoTime();
                    for (int i = 0, k = 0; i < N; i++, k += 4) {
                        cloud.setPointColor(i, to[k], to[k + 1], to[k + 2], to[k + 3]);
                    }
                    return System.nanoTime() - t0;
                }, false),
                new Timed("j3d", "setColors float[]", () -> {
                    float[] to = (flip[3] = !flip[3]) ? RECOLOURED : RGBA;
                    long t0 = System.nanoTime();
                    coloured.setColors(0, to);
                    return System.nanoTime() - t0;
                }, true),
                new Timed("j3d", "setColors byte[]", () -> {
                    byte[] to = (flip[4] = !flip[4]) ? RECOLOURED_BYTES : RGBA_BYTES;
                    long t0 = System.nanoTime();
                    coloured.setColors(0, to);
                    return System.nanoTime() - t0;
                }, true),
                new Timed("j3d", "by reference, updateData", () -> {
                    float[] to = (flip[5] = !flip[5]) ? RECOLOURED : RGBA;
                    long t0 = System.nanoTime();
                    colouredByReference.updateData(g -> System.arraycopy(to, 0, colourReference,
                            0, to.length));
                    return System.nanoTime() - t0;
                }, false)),
                "<=0.6x", COLOURED_GOAL);
    }

    /** A ray past the spiral that passes within a hundredth of point N / 3, from outside it. */
    private static final float[] RAY = ray();

    private static float[] ray() {
        int k = N / 3;
        float[] o = {3, -2, 0.5f};
        return new float[] {o[0], o[1], o[2], XYZ[3 * k] - o[0], XYZ[3 * k + 1] - o[1],
            XYZ[3 * k + 2] - o[2], 0.01f};
    }

    private static Case pick(PointCloud3D cloud) {
        float[] r = RAY;
        return new Case("pick", List.of(
                new Timed("velk", "nearestPoint", () -> {
                    long t0 = System.nanoTime();
                    int i = cloud.nearestPoint(r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
                    long t = System.nanoTime() - t0;
                    sink += i;
                    return t;
                }, false, true),
                new Timed("java", "the same scan over a float[]", () -> {
                    long t0 = System.nanoTime();
                    int i = nearestInJava(XYZ, r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
                    long t = System.nanoTime() - t0;
                    sink += i;
                    return t;
                }, false),
                new Timed("c++", "plain loop over the same floats", () -> {
                    long t0 = System.nanoTime();
                    int i = Floor.nearestPoint(XYZ, r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
                    long t = System.nanoTime() - t0;
                    sink += i;
                    return t;
                }, true)),
                "<=1.5x floor", PICK_GOAL);
    }

    /**
     * The index of the point nearest the origin among those within maxDistance of the ray and
     * not behind its origin, the lowest among equally near ones, -1 for none: the plain scan, one
     * cross product a point, in Java, as the C++ floor runs it.
     */
    static int nearestInJava(float[] xyz, float ox, float oy, float oz, float dx, float dy,
            float dz, float maxDistance) {
        double length = Math.sqrt((double) dx * dx + (double) dy * dy + (double) dz * dz);
        float ux = (float) (dx / length);
        float uy = (float) (dy / length);
        float uz = (float) (dz / length);
        float limit2 = maxDistance * maxDistance;
        int nearest = -1;
        float nearest2 = Float.POSITIVE_INFINITY;
        for (int i = 0, j = 0; j < xyz.length; i++, j += 3) {
            float vx = xyz[j] - ox;
            float vy = xyz[j + 1] - oy;
            float vz = xyz[j + 2] - oz;
            float t = vx * ux + vy * uy + vz * uz;
            float cx = vy * uz - vz * uy;
            float cy = vz * ux - vx * uz;
            float cz = vx * uy - vy * ux;
            float off2 = cx * cx + cy * cy + cz * cz;
            float r2 = vx * vx + vy * vy + vz * vz;
            if (t >= 0 && off2 <= limit2 && r2 < nearest2) {
                nearest2 = r2;
                nearest = i;
            }
        }
        return nearest;
    }

    /**
     * Bytes that a coloured point holds: of ours, the native heap that a cloud filled by one call
     * takes (the allocator's own count) and any Java heap it takes; of Java 3D's, the Java heap
     * that a PointArray of COORDINATES | COLOR_4 filled by copy takes. Each is the median of the
     * rounds, measured after a full collection on both sides of the fill.
     */
    private static void memory(List<String> rows) {
        int rounds = Math.max(3, ROUNDS / 2);
        double[] oursNative = new double[rounds];
        double[] oursHeap = new double[rounds];
        double[] theirsFloat = new double[rounds];
        double[] theirsByte = new double[rounds];
        for (int r = 0; r < rounds; r++) {
            long heap0 = heapUsed();
            long native0 = Floor.mallocBytes();
            PointCloud3D c = new PointCloud3D();
            c.addPoints(XYZ, 0, XYZ.length, RGBA, 0);
            long native1 = Floor.mallocBytes();
            long heap1 = heapUsed();
            oursNative[r] = (native1 - native0) / (double) N;
            oursHeap[r] = (heap1 - heap0) / (double) N;
            c.close();

            theirsFloat[r] = javaHeapPerPoint(false);
            theirsByte[r] = javaHeapPerPoint(true);
        }
        double ours = Stats.median(oursNative) + Math.max(0, Stats.median(oursHeap));
        String what = "memory: bytes per coloured point, ";
        String ref = String.format(Locale.ROOT, "%.1f B/pt j3d COLOR_4 by copy",
                Stats.median(theirsFloat));
        rows.add(Stats.row("cloud", what + "velk filled by one call",
                String.format(Locale.ROOT, "%.2f B/pt", ours),
                Stats.spread(oursNative, "%.2f"), ref,
                String.format(Locale.ROOT, "%.2fx", ours / Stats.median(theirsFloat)),
                ours <= MEMORY_GOAL ? "<=16.5 B met" : "<=16.5 B MISSED"));
        rows.add(Stats.row("cloud", what + "velk of it on the Java heap",
                String.format(Locale.ROOT, "%.2f B/pt", Stats.median(oursHeap)),
                Stats.spread(oursHeap, "%.2f"), "", "", ""));
        rows.add(Stats.row("cloud", what + "j3d setColors float[]",
                String.format(Locale.ROOT, "%.2f B/pt", Stats.median(theirsFloat)),
                Stats.spread(theirsFloat, "%.2f"), "", "", ""));
        rows.add(Stats.row("cloud", what + "j3d setColors byte[]",
                String.format(Locale.ROOT, "%.2f B/pt", Stats.median(theirsByte)),
                Stats.spread(theirsByte, "%.2f"), "", "", ""));
    }

    private static double javaHeapPerPoint(boolean bytes) {
        long heap0 = heapUsed();
        PointArray a = new PointArray(N, GeometryArray.COORDINATES | GeometryArray.COLOR_4);
        a.setCoordinates(0, XYZ);
        if (bytes) {
            a.setColors(0, RGBA_BYTES);
        } else {
            a.setColors(0, RGBA);
        }
        long heap1 = heapUsed();
        sink += a.getVertexCount();
        return (heap1 - heap0) / (double) N;
    }

    /** The Java heap in use after full collections, once the count has settled. */
    private static long heapUsed() {
        long last = Long.MAX_VALUE;
        for (int i = 0; i < 5; i++) {
            System.gc();
            long used = ManagementFactory.getMemoryMXBean().getHeapMemoryUsage().getUsed();
            if (used == last) break;
            last = used;
        }
        return last;
    }

    /**
     * Moving points one at a time of a geometry that is live in a Java 3D universe, against ours,
     * for a geometry of every size given. A live geometry takes each change through Java 3D's own
     * scheduling; ours does the same work whether or not a scene holds the set.
     */
    private static void live(List<String> rows, int... sizes) {
        for (int n : sizes) {
            float[] xyz = Arrays.copyOf(XYZ, 3 * n);
            PointArray live = new PointArray(n, GeometryArray.COORDINATES);
            live.setCapability(GeometryArray.ALLOW_COORDINATE_WRITE);
            live.setCoordinates(0, xyz);
            BranchGroup branch = new BranchGroup();
            branch.setCapability(BranchGroup.ALLOW_DETACH);
            branch.addChild(new Shape3D(live));
            VirtualUniverse universe = new VirtualUniverse();
            javax.media.j3d.Locale locale = new javax.media.j3d.Locale(universe);
            locale.addBranchGraph(branch);

            PointSet3D ours = new PointSet3D();
            ours.addPoints(xyz, 0, xyz.length);
            int moves = Math.min(n, LIVE_POINTS);
            float[] p = new float[3];
            double[] theirsNs = new double[ROUNDS];
            double[] oursNs = new double[ROUNDS];
            for (int r = -1; r < ROUNDS; r++) {
                float d = r + 2;
                long t0 = System.nanoTime();
                for (int i = 0; i < moves; i++) {
                    p[0] = i;
                    p[1] = d;
                    p[2] = -i;
                    live.setCoordinate(i, p);
                }
                long t1 = System.nanoTime();
                for (int i = 0; i < moves; i++) ours.setPointPosition(i, i, d, -i);
                long t2 = System.nanoTime();
                if (r < 0) continue; // warm-up
                theirsNs[r] = (t1 - t0) / (double) moves;
                oursNs[r] = (t2 - t1) / (double) moves;
            }
            // How many times faster ours is, round by round.
            double[] faster = Stats.quotients(theirsNs, oursNs);
            String what = "move one of " + n + ", live in a scene: ";
            rows.add(Stats.row("cloud", what + "j3d setCoordinate",
                    String.format(Locale.ROOT, "%.0f ns/pt", Stats.median(theirsNs)),
                    Stats.spread(theirsNs, "%.0f"), "", "", ""));
            rows.add(Stats.row("cloud", what + "velk setPointPosition",
                    String.format(Locale.ROOT, "%.1f ns/pt", Stats.median(oursNs)),
                    Stats.spread(oursNs, "%.1f"),
                    String.format(Locale.ROOT, "%.0f ns/pt j3d live", Stats.median(theirsNs)),
                    String.format(Locale.ROOT, "1/%.0fx (1/%.0f-1/%.0f)", Stats.median(faster),
                            Stats.max(faster), Stats.min(faster)),
                    ""));
            locale.removeBranchGraph(branch);
            universe.removeAllLocales();
            ours.close();
        }
    }

    /** x, y, z of N points on a spiral; variant 1 is the same spiral shifted. */
    private static float[] coordinates(int variant) {
        return Stats.spiral(N, variant);
    }

    /** Red, green, blue, alpha of N points, varying along the spiral; variant 1 another set. */
    private static float[] colours(int variant) {
        float[] rgba = new float[4 * N];
        for (int i = 0; i < N; i++) {
            float f = (float) ((i * 0.37 + variant * 0.5) % 1.0);
            rgba[4 * i] = f;
            rgba[4 * i + 1] = 1 - f;
            rgba[4 * i + 2] = variant == 0 ? 0.25f : 0.75f;
            rgba[4 * i + 3] = 1;
        }
        return rgba;
    }

    /** The colours packed as bytes, as the cloud stores them. */
    private static byte[] bytes(float[] rgba) {
        byte[] b = new byte[rgba.length];
        for (int i = 0; i < rgba.length; i++) b[i] = (byte) Math.round(rgba[i] * 255);
        return b;
    }

    private static FloatBuffer direct(float[] xyz) {
        FloatBuffer b = ByteBuffer.allocateDirect(4 * xyz.length).order(ByteOrder.nativeOrder())
                .asFloatBuffer();
        b.put(xyz).clear();
        return b;
    }
}

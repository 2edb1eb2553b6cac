package zel.libvelk.bench;

import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import vtk.vtkFloatArray;
import vtk.vtkNativeLibrary;
import vtk.vtkPoints;
import vtk.vtkPolyData;
import vtk.vtkStaticPointLocator;
import vtk.vtkUnsignedCharArray;
import zel.libvelk.features.PointCloud3D;

/**
 * A point cloud through this library and through VTK 9's Java wrapping, side by side in one JVM:
 * filling a million points (bulk, and point by point), moving them, recolouring them with packed
 * colours, reading them back, and VTK's static point locator built over them beside this
 * library's pick index built by the first pick after a change. VTK's Java modules need the JDK's
 * lib directory (libjawt.so) on LD_LIBRARY_PATH; scripts/bench.sh sets it.
 *
 * <p>Every round runs every road of a case once, in turn; ratios (ours over VTK's road of the same
 * round) are taken round by round; their median and range are printed. System properties:
 * bench.points (default 1000000), bench.rounds (default 7), bench.warmup (default 3).
 */
public final class VtkBench {
    private static final int N = Integer.getInteger("bench.points", 1_000_000);
    private static final int ROUNDS = Integer.getInteger("bench.rounds", 7);
    private static final int WARMUP = Integer.getInteger("bench.warmup", 3);
    private static final float[] XYZ = spiral(0);
    private static final float[] MOVED = spiral(1);
    private static final byte[] RGBA = colours(0);
    private static final byte[] RECOLOURED = colours(1);
    private static double sink;

    private VtkBench() {}

    @FunctionalInterface
    interface Road {
        long run();
    }

    record Pair(String name, String ours, Road our, String theirs, Road their) {}

    public static void main(String[] args) {
        if (!vtkNativeLibrary.LoadAllNativeLibraries()) {
            for (vtkNativeLibrary lib : vtkNativeLibrary.values()) {
                if (!lib.IsLoaded() && lib.name().startsWith("COMMON")) {
                    System.out.println("vtk: " + lib.GetLibraryName() + " not loaded");
                }
            }
        }
        PointCloud3D cloud = new PointCloud3D();
        cloud.addPoints(XYZ, 0, XYZ.length, RGBA, 0);
        vtkPoints points = new vtkPoints();
        vtkFloatArray coords = new vtkFloatArray();
        coords.SetNumberOfComponents(3);
        coords.SetJavaArray(XYZ);
        points.SetData(coords);
        vtkUnsignedCharArray colours = new vtkUnsignedCharArray();
        colours.SetNumberOfComponents(4);
        colours.SetJavaArray(RGBA);
        vtkPolyData data = new vtkPolyData();
        data.SetPoints(points);
        float[] out = new float[3 * N];
        boolean[] flip = new boolean[8];
        float[] ray = {3f, -2f, 0.5f, XYZ[3 * (N / 3)] - 3f, XYZ[3 * (N / 3) + 1] + 2f,
            XYZ[3 * (N / 3) + 2] - 0.5f};

        List<Pair> pairs = List.of(
                new Pair("fill, bulk", "velk addPoints float[] + byte[]", () -> {
                    long t0 = System.nanoTime();
                    PointCloud3D c = new PointCloud3D();
                    c.addPoints(XYZ, 0, XYZ.length, RGBA, 0);
                    long t = System.nanoTime() - t0;
                    c.close();
                    return t;
                }, "vtk SetJavaArray points + colours", () -> {
                    long t0 = System.nanoTime();
                    vtkPoints p = new vtkPoints();
                    p.SetData(coordinates(XYZ));
                    vtkUnsignedCharArray c = packedColours(RGBA);
                    long t = System.nanoTime() - t0;
                    sink += p.GetNumberOfPoints();
                    return t;
                }),
                new Pair("fill, point by point", "velk addPoint", () -> {
                    long t0 = System.nanoTime();
                    PointCloud3D c = new PointCloud3D();
                    for (int i = 0, j = 0; i < N; i++, j += 3) c.addPoint(XYZ[j], XYZ[j + 1], XYZ[j + 2]);
                    long t = System.nanoTime() - t0;
                    c.close();
                    return t;
                }, "vtk InsertNextPoint", () -> {
                    long t0 = System.nanoTime();
                    vtkPoints p = new vtkPoints();
                    for (int i = 0, j = 0; i < N; i++, j += 3) p.InsertNextPoint(XYZ[j], XYZ[j + 1], XYZ[j + 2]);
                    long t = System.nanoTime() - t0;
                    sink += p.GetNumberOfPoints();
                    return t;
                }),
                new Pair("move, bulk", "velk setPointPositions float[]", () -> {
                    float[] to = (flip[0] = !flip[0]) ? MOVED : XYZ;
                    long t0 = System.nanoTime();
                    cloud.setPointPositions(0, to, 0, to.length);
                    return System.nanoTime() - t0;
                }, "vtk SetJavaArray + Modified", () -> {
                    float[] to = (flip[1] = !flip[1]) ? MOVED : XYZ;
                    long t0 = System.nanoTime();
                    coords.SetJavaArray(to);
                    points.Modified();
                    return System.nanoTime() - t0;
                }),
                new Pair("move, point by point", "velk setPointPositions of one point", () -> {
                    float[] to = (flip[2] = !flip[2]) ? MOVED : XYZ;
                    long t0 = System.nanoTime();
                    for (int i = 0, j = 0; i < N; i++, j += 3) cloud.setPointPositions(i, to, j, 3);
                    return System.nanoTime() - t0;
                }, "vtk SetPoint", () -> {
                    float[] to = (flip[3] = !flip[3]) ? MOVED : XYZ;
                    long t0 = System.nanoTime();
                    for (int i = 0, j = 0; i < N; i++, j += 3) points.SetPoint(i, to[j], to[j + 1], to[j + 2]);
                    points.Modified();
                    return System.nanoTime() - t0;
                }),
                new Pair("recolour, bulk bytes", "velk setPointColors byte[]", () -> {
                    byte[] to = (flip[4] = !flip[4]) ? RECOLOURED : RGBA;
                    long t0 = System.nanoTime();
                    cloud.setPointColors(0, to, 0, to.length);
                    return System.nanoTime() - t0;
                }, "vtk SetJavaArray colours", () -> {
                    byte[] to = (flip[5] = !flip[5]) ? RECOLOURED : RGBA;
                    long t0 = System.nanoTime();
                    colours.SetJavaArray(to);
                    colours.Modified();
                    return System.nanoTime() - t0;
                }),
                new Pair("read back", "velk getPoints float[]", () -> {
                    long t0 = System.nanoTime();
                    cloud.getPoints(0, out, 0, out.length);
                    return System.nanoTime() - t0;
                }, "vtk GetJavaArray", () -> {
                    long t0 = System.nanoTime();
                    float[] a = coords.GetJavaArray();
                    long t = System.nanoTime() - t0;
                    sink += a.length;
                    return t;
                }),
                new Pair("locator: built, then one query", "velk move one point, then nearestPoint", () -> {
                    long t0 = System.nanoTime();
                    cloud.setPointPositions(0, XYZ, 0, 3);
                    sink += cloud.nearestPoint(ray[0], ray[1], ray[2], ray[3], ray[4], ray[5], 0.01f);
                    return System.nanoTime() - t0;
                }, "vtk vtkStaticPointLocator BuildLocator + FindClosestPoint", () -> {
                    long t0 = System.nanoTime();
                    vtkStaticPointLocator locator = new vtkStaticPointLocator();
                    locator.SetDataSet(data);
                    locator.BuildLocator();
                    sink += locator.FindClosestPoint(XYZ[0], XYZ[1], XYZ[2]);
                    long t = System.nanoTime() - t0;
                    locator.Delete();
                    return t;
                }));

        System.out.printf(Locale.ROOT, "vtk: %d points, %d timed rounds after %d warm-up rounds,"
                + " roads interleaved in each round; VTK %s%n", N, ROUNDS, WARMUP,
                new vtk.vtkVersion().GetVTKVersion());
        List<String> rows = new ArrayList<>();
        for (Pair p : pairs) measure(p, rows);
        for (String row : rows) System.out.println(row);
        cloud.close();
        if (sink == 42) System.out.println();
    }

    private static void measure(Pair p, List<String> rows) {
        for (int w = 0; w < WARMUP; w++) {
            p.our().run();
            p.their().run();
        }
        double[] ours = new double[ROUNDS], theirs = new double[ROUNDS];
        for (int r = 0; r < ROUNDS; r++) {
            ours[r] = p.our().run();
            theirs[r] = p.their().run();
        }
        double[] ourPer = new double[ROUNDS], theirPer = new double[ROUNDS];
        for (int r = 0; r < ROUNDS; r++) {
            ourPer[r] = ours[r] / N;
            theirPer[r] = theirs[r] / N;
        }
        double[] ratio = Stats.quotients(ours, theirs);
        rows.add(Stats.row("vtk", p.name() + ": " + p.theirs(),
                String.format(Locale.ROOT, "%.2f ns/pt", Stats.median(theirPer)),
                Stats.spread(theirPer, "%.2f"), "", "", ""));
        rows.add(Stats.row("vtk", p.name() + ": " + p.ours(),
                String.format(Locale.ROOT, "%.2f ns/pt", Stats.median(ourPer)),
                Stats.spread(ourPer, "%.2f"),
                String.format(Locale.ROOT, "%.2f ns/pt vtk", Stats.median(theirPer)),
                String.format(Locale.ROOT, "%.2fx (%s)", Stats.median(ratio),
                        Stats.spread(ratio, "%.2f")), ""));
    }

    /** VTK's array over xyz, three components a point. */
    static vtkFloatArray coordinates(float[] xyz) {
        vtkFloatArray a = new vtkFloatArray();
        a.SetNumberOfComponents(3);
        a.SetJavaArray(xyz);
        return a;
    }

    /** VTK's array over rgba, four bytes a point. */
    static vtkUnsignedCharArray packedColours(byte[] rgba) {
        vtkUnsignedCharArray c = new vtkUnsignedCharArray();
        c.SetNumberOfComponents(4);
        c.SetJavaArray(rgba);
        return c;
    }

    /** N points along the spiral of PointCloudBench; variant 1 another set. */
    private static float[] spiral(int variant) {
        return Stats.spiral(N, variant);
    }

    private static byte[] colours(int variant) {
        byte[] rgba = new byte[4 * N];
        for (int i = 0; i < rgba.length; i++) rgba[i] = (byte) (i * 7 + variant * 13);
        return rgba;
    }
}

package zel.libvelk.bench;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.SplittableRandom;
import vtk.vtkFloatArray;
import vtk.vtkNativeLibrary;
import vtk.vtkPoints;
import vtk.vtkPolyData;
import vtk.vtkStaticPointLocator;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointCloud3D;
import zel.libvelk.scenehost.SceneHost;

/**
 * Picks and scenes as they grow, beside VTK 9's static point locator in the same JVM: for clouds
 * of each size, the first {@code nearestPoint} after a fill (the pick index built) against {@code
 * vtkStaticPointLocator.BuildLocator} over the same points, a repeated pick, the first pick after
 * 1% of the points moved, and a pick by the scene host ({@code SceneHost.pick}, what a click
 * does); and scenes of {@code Point3D}s built one {@code add} at a time and emptied one {@code
 * remove} at a time, in the order added.
 *
 * <p>Points are uniform in a box of 100 x 100 x 10. Each round runs every road once, in turn;
 * medians and the lowest-highest of the rounds are printed. System properties: bench.sizes
 * (default 1000000,10000000), bench.scenes (default 1000,10000,100000,300000), bench.rounds
 * (default 5, after one warm-up round).
 */
public final class ScaleBench {
    private static final int ROUNDS = Integer.getInteger("bench.rounds", 5);
    private static double sink;

    private ScaleBench() {}

    public static void main(String[] args) {
        vtkNativeLibrary.LoadAllNativeLibraries();
        System.out.printf(Locale.ROOT, "scale: %d timed rounds after one warm-up; VTK %s%n", ROUNDS,
                new vtk.vtkVersion().GetVTKVersion());
        List<String> rows = new ArrayList<>();
        long[] sizes = parse(System.getProperty("bench.sizes", "1000000,10000000"));
        double[] builds = new double[sizes.length];
        for (int s = 0; s < sizes.length; s++) builds[s] = clouds((int) sizes[s], rows);
        for (int s = 1; s < sizes.length; s++) {
            double exponent = Math.log(builds[s] / builds[s - 1])
                    / Math.log((double) sizes[s] / sizes[s - 1]);
            rows.add(String.format(Locale.ROOT,
                    "scale | build growth %d -> %d points | exponent %.2f (1 is linear)",
                    sizes[s - 1], sizes[s], exponent));
        }
        for (long m : parse(System.getProperty("bench.scenes", "1000,10000,100000,300000"))) {
            scene((int) m, rows);
        }
        for (String row : rows) System.out.println(row);
        if (sink == 42) System.out.println();
    }

    /** The rows of one cloud size; returns the median build in ns. */
    private static double clouds(int n, List<String> rows) {
        SplittableRandom random = new SplittableRandom(n);
        float[] xyz = new float[3 * n];
        for (int i = 0; i < n; i++) {
            xyz[3 * i] = (float) (random.nextDouble() * 100);
            xyz[3 * i + 1] = (float) (random.nextDouble() * 100);
            xyz[3 * i + 2] = (float) (random.nextDouble() * 10);
        }
        int run = n / 100;
        float[] moved = new float[3 * run];
        for (int i = 0; i < moved.length; i++) moved[i] = (float) (random.nextDouble() * 10);
        double[] build = new double[ROUNDS], vtk = new double[ROUNDS], again = new double[ROUNDS];
        double[] afterMove = new double[ROUNDS], host = new double[ROUNDS];
        double[] firstHost = new double[ROUNDS];
        try (PointCloud3D cloud = new PointCloud3D(); SceneHost scene = new SceneHost(512, 512)) {
            cloud.addPoints(xyz, 0, xyz.length);
            vtkFloatArray coords = new vtkFloatArray();
            coords.SetNumberOfComponents(3);
            coords.SetJavaArray(xyz);
            vtkPoints points = new vtkPoints();
            points.SetData(coords);
            vtkPolyData data = new vtkPolyData();
            data.SetPoints(points);
            scene.add(cloud);
            for (int r = -1; r < ROUNDS; r++) {
                float[] ray = ray(random, xyz);
                // A fill: the next pick builds the index over every point.
                cloud.setPoints(xyz, 0, xyz.length);
                long t0 = System.nanoTime();
                sink += cloud.nearestPoint(ray[0], ray[1], ray[2], ray[3], ray[4], ray[5], 0.05f);
                long ours = System.nanoTime() - t0;
                t0 = System.nanoTime();
                vtkStaticPointLocator locator = new vtkStaticPointLocator();
                locator.SetDataSet(data);
                locator.BuildLocator();
                sink += locator.FindClosestPoint(ray[0], ray[1], 5.0);
                long theirs = System.nanoTime() - t0;
                locator.Delete();
                ray = ray(random, xyz);
                t0 = System.nanoTime();
                sink += cloud.nearestPoint(ray[0], ray[1], ray[2], ray[3], ray[4], ray[5], 0.05f);
                long repeated = System.nanoTime() - t0;
                // 1% of the points moved in one run, at a place of its own each round.
                int at = random.nextInt(n - run);
                cloud.setPointPositions(at, moved, 0, moved.length);
                ray = ray(random, xyz);
                t0 = System.nanoTime();
                sink += cloud.nearestPoint(ray[0], ray[1], ray[2], ray[3], ray[4], ray[5], 0.05f);
                long moveThenPick = System.nanoTime() - t0;
                // The host's pick at a pixel near the middle: the first after the move (the
                // cloud's bound computed again), then another, nothing changed (a click).
                int x = 200 + random.nextInt(112), y = 200 + random.nextInt(112);
                t0 = System.nanoTime();
                SceneHost.Pick pick = scene.pick(x, y);
                long firstHostPick = System.nanoTime() - t0;
                sink += pick == null ? -1 : pick.index();
                t0 = System.nanoTime();
                pick = scene.pick(x + 7, y - 5);
                long hostPick = System.nanoTime() - t0;
                sink += pick == null ? -1 : pick.index();
                if (r >= 0) {
                    build[r] = ours;
                    vtk[r] = theirs;
                    again[r] = repeated;
                    afterMove[r] = moveThenPick;
                    host[r] = hostPick;
                    firstHost[r] = firstHostPick;
                }
            }
            scene.removeAll();
        }
        double[] ratio = Stats.quotients(build, vtk);
        double[] moveRatio = Stats.quotients(afterMove, build);
        rows.add(row(n, "first nearestPoint after a fill (index built)", build, 1e6, "ms"));
        rows.add(row(n, "vtkStaticPointLocator BuildLocator + FindClosestPoint", vtk, 1e6, "ms"));
        rows.add(String.format(Locale.ROOT, "scale | %d points | build / VTK's build | %.2fx (%s)",
                n, Stats.median(ratio), Stats.spread(ratio, "%.2f")));
        rows.add(String.format(Locale.ROOT, "scale | %d points | build per point | %.1f ns", n,
                Stats.median(build) / n));
        rows.add(row(n, "repeated nearestPoint", again, 1e3, "us"));
        rows.add(row(n, "first nearestPoint after 1% moved", afterMove, 1e6, "ms"));
        rows.add(String.format(Locale.ROOT,
                "scale | %d points | after 1%% moved / full build | %.3fx (%s)", n,
                Stats.median(moveRatio), Stats.spread(moveRatio, "%.3f")));
        rows.add(row(n, "SceneHost.pick after the move (the bound computed again)", firstHost, 1e6,
                "ms"));
        rows.add(row(n, "SceneHost.pick, nothing changed (a click)", host, 1e6, "ms"));
        return Stats.median(build);
    }

    /** A ray from above the box down to one of the points. */
    private static float[] ray(SplittableRandom random, float[] xyz) {
        int i = random.nextInt(xyz.length / 3);
        float ox = (float) (random.nextDouble() * 100), oy = (float) (random.nextDouble() * 100);
        return new float[] {ox, oy, 50f, xyz[3 * i] - ox, xyz[3 * i + 1] - oy, xyz[3 * i + 2] - 50f};
    }

    private static void scene(int m, List<String> rows) {
        double[] create = new double[ROUNDS], add = new double[ROUNDS], remove = new double[ROUNDS];
        try (SceneHost host = new SceneHost(64, 64)) {
            for (int r = -1; r < ROUNDS; r++) {
                Point3D[] points = new Point3D[m];
                long t0 = System.nanoTime();
                for (int i = 0; i < m; i++) {
                    points[i] = new Point3D();
                    points[i].setPosition(i % 1000, i / 1000, 0);
                }
                long made = System.nanoTime() - t0;
                t0 = System.nanoTime();
                for (Point3D p : points) host.add(p);
                long added = System.nanoTime() - t0;
                t0 = System.nanoTime();
                for (Point3D p : points) host.remove(p);
                long removed = System.nanoTime() - t0;
                for (Point3D p : points) p.close();
                if (r >= 0) {
                    create[r] = made;
                    add[r] = added;
                    remove[r] = removed;
                }
            }
        }
        rows.add(row(m, "Point3D features: created", create, 1e6, "ms"));
        rows.add(row(m, "Point3D features: added one at a time", add, 1e6, "ms"));
        rows.add(row(m, "Point3D features: removed one at a time, in the order added", remove, 1e6,
                "ms"));
        double[] perAdd = Arrays.stream(add).map(t -> t / m / 1e3).toArray();
        double[] perRemove = Arrays.stream(remove).map(t -> t / m / 1e3).toArray();
        rows.add(String.format(Locale.ROOT, "scale | %d features | per add, per remove | %.2f us, %.2f us",
                m, Stats.median(perAdd), Stats.median(perRemove)));
    }

    private static String row(long n, String what, double[] ns, double unit, String name) {
        double[] scaled = Arrays.stream(ns).map(t -> t / unit).toArray();
        return String.format(Locale.ROOT, "scale | %d | %s | %.3f %s (%s)", n, what,
                Stats.median(scaled), name, Stats.spread(scaled, "%.3f"));
    }

    private static long[] parse(String list) {
        return Arrays.stream(list.split(",")).map(String::trim).filter(s -> !s.isEmpty())
                .mapToLong(Long::parseLong).toArray();
    }
}

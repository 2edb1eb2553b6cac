package zel.libvelk.bench;

import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import zel.libvelk.features.PointCloud3D;
import zel.libvelk.scenehost.SceneHost;

/**
 * What a change costs the next frame, and what a point costs once drawn, for coloured point
 * clouds drawn by the scene host (512x512, frames back to back): the frame after moving 1% of the
 * points (one run of them, {@code setPointPositions}) against a steady frame of the same cloud,
 * taken in turn round by round, for each size of bench.frameSizes (default 10^6 and 10^7); and
 * the resident set that a cloud adds once filled and once drawn, per point, for each size of
 * bench.memorySizes (default 10^4 to 10^7), measured first, each cloud kept until the last one is
 * drawn, so that no memory freed before is counted as reused. Run it with a fixed heap
 * ({@code -Xms} = {@code -Xmx}, {@code -XX:+AlwaysPreTouch}), so that the Java heap adds nothing
 * to the resident set between the readings. Prints the figures; it asserts nothing. System properties: bench.frameSizes, bench.memorySizes (comma
 * separated), bench.rounds (default 5).
 */
public final class FrameAfterChangeBench {
    private static final int ROUNDS = Integer.getInteger("bench.rounds", 5);

    private FrameAfterChangeBench() {}

    public static void main(String[] args) throws IOException {
        int[] frameSizes = sizes("bench.frameSizes", "1000000,10000000");
        int[] memorySizes = sizes("bench.memorySizes", "10000,100000,1000000,10000000");
        try (SceneHost host = new SceneHost(512, 512)) {
            // Memory first, in a process that has freed nothing large yet: memory freed and
            // reused would not show in the resident set. Every cloud stays until the last.
            System.out.println("memory once drawn: resident set added by each cloud, per point");
            List<PointCloud3D> kept = new ArrayList<>();
            for (int n : memorySizes) kept.add(memory(host, n));
            host.removeAll();
            for (PointCloud3D c : kept) c.close();
            System.out.printf(Locale.ROOT, "frame after change: 512x512, %d rounds, a steady frame"
                    + " and the frame after a 1%% move in turn in each round%n", ROUNDS);
            for (int n : frameSizes) frames(host, n);
        }
    }

    private static void frames(SceneHost host, int n) {
        float[] xyz = Stats.spiral(n, 0);
        byte[] rgba = Stats.packedColours(n);
        int first = n / 2, count = n / 100;
        float[] kept = Stats.run(xyz, first, count, 1f);
        float[] moved = Stats.run(xyz, first, count, 0.9f);
        try (PointCloud3D cloud = new PointCloud3D()) {
            cloud.addPoints(xyz, 0, xyz.length, rgba, 0);
            host.add(cloud);
            host.frameScene();
            host.render();
            host.render();
            double[] steady = new double[ROUNDS], after = new double[ROUNDS];
            for (int r = 0; r < ROUNDS; r++) {
                long t0 = System.nanoTime();
                host.render();
                steady[r] = (System.nanoTime() - t0) * 1e-6;
                // 1% of the points, one run in the middle, moved to other places and back.
                float[] to = (r & 1) == 0 ? moved : kept;
                cloud.setPointPositions(first, to, 0, to.length);
                t0 = System.nanoTime();
                host.render();
                after[r] = (System.nanoTime() - t0) * 1e-6;
            }
            host.remove(cloud);
            System.out.println(Stats.row("frame", "coloured cloud of " + n + ": steady frame",
                    String.format(Locale.ROOT, "%.1f ms", Stats.median(steady)),
                    Stats.spread(steady, "%.1f"), "", "", ""));
            System.out.println(Stats.row("frame", "coloured cloud of " + n + ": frame after 1% moved",
                    String.format(Locale.ROOT, "%.1f ms", Stats.median(after)),
                    Stats.spread(after, "%.1f"),
                    String.format(Locale.ROOT, "%.1f ms steady", Stats.median(steady)),
                    String.format(Locale.ROOT, "%.2fx (%s)", Stats.median(Stats.quotients(after, steady)),
                            Stats.spread(Stats.quotients(after, steady), "%.2f")), "<=1.2x"));
        }
    }

    private static PointCloud3D memory(SceneHost host, int n) throws IOException {
        float[] xyz = Stats.spiral(n, 0);
        byte[] rgba = Stats.packedColours(n);
        host.render();
        long before = Stats.residentBytes();
        PointCloud3D cloud = new PointCloud3D();
        cloud.addPoints(xyz, 0, xyz.length, rgba, 0);
        long filled = Stats.residentBytes();
        host.add(cloud);
        host.render();
        host.render();
        long drawn = Stats.residentBytes();
        System.out.println(Stats.row("memory", "coloured cloud of " + n + ", filled",
                String.format(Locale.ROOT, "%.1f B/pt", (filled - before) / (double) n), "", "", "", ""));
        System.out.println(Stats.row("memory", "coloured cloud of " + n + ", drawn",
                String.format(Locale.ROOT, "%.1f B/pt", (drawn - before) / (double) n), "", "", "",
                n == 10_000_000 ? "<=40 B/pt" : ""));
        return cloud;
    }

    private static int[] sizes(String property, String fallback) {
        String[] parts = System.getProperty(property, fallback).split(",");
        int[] sizes = new int[parts.length];
        for (int i = 0; i < parts.length; i++) sizes[i] = Integer.parseInt(parts[i].trim());
        return sizes;
    }
}

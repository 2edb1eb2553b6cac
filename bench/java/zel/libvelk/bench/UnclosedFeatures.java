package zel.libvelk.bench;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointSet3D;

/**
 * Peak resident set of a program that makes points and one-point sets, three points to each set,
 * and never closes one: what the count of native memory keeps bounded. Prints one table row.
 *
 * <p>Arguments: the number of points and of sets (default 3,000,000 and 1,000,000); run it with
 * the heap it is meant for (scripts/bench.sh uses -Xmx256m). The JVM test of the count runs the
 * same loop through {@link #make}.
 */
public final class UnclosedFeatures {
    private UnclosedFeatures() {}

    public static void main(String[] args) throws IOException {
        int points = args.length > 0 ? Integer.parseInt(args[0]) : 3_000_000;
        int sets = args.length > 1 ? Integer.parseInt(args[1]) : 1_000_000;
        long t0 = System.nanoTime();
        make(points, sets, () -> {});
        double seconds = (System.nanoTime() - t0) / 1e9;
        double peakMiB = status("VmHWM") / 1024.0;
        String what = String.format(Locale.ROOT, "unclosed: %d Point3D + %d sets, peak RSS", points, sets);
        String heap = String.format(Locale.ROOT, "heap %d MiB, %.1f s",
                Runtime.getRuntime().maxMemory() >> 20, seconds);
        System.out.println(Stats.row("memory", what, String.format(Locale.ROOT, "%.0f MiB", peakMiB), "",
                heap, "", ""));
    }

    /**
     * Makes the points and the sets, a set after every three points, and drops each at once;
     * runs afterEach after each one.
     */
    public static void make(int points, int sets, Runnable afterEach) {
        for (int p = 0, s = 0; p < points || s < sets; ) {
            if (s < sets && (p >= points || p >= 3L * s)) {
                new PointSet3D().addPoint(s, 0, 1);
                s++;
            } else {
                new Point3D().setPosition(p, 1, 0);
                p++;
            }
            afterEach.run();
        }
    }

    /** A field of /proc/self/status in KiB. */
    public static long status(String field) throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith(field + ":")) {
                return Long.parseLong(line.substring(field.length() + 1).trim().split("\\s+")[0]);
            }
        }
        throw new IOException("no " + field + " in /proc/self/status");
    }
}

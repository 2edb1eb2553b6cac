package zel.libvelk.bench;

import java.util.Arrays;
import java.util.Locale;

/**
 * Medians and spreads of repeated timings, the rows of the table that bench.sh prints, and the
 * cloud that the point-cloud benchmarks share.
 */
final class Stats {
    private Stats() {}

    static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        int n = sorted.length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    static double min(double[] values) {
        return Arrays.stream(values).min().orElse(Double.NaN);
    }

    static double max(double[] values) {
        return Arrays.stream(values).max().orElse(Double.NaN);
    }

    /** The element-wise quotient a[i] / b[i]: ratios of runs timed side by side. */
    static double[] quotients(double[] a, double[] b) {
        double[] q = new double[a.length];
        for (int i = 0; i < a.length; i++) q[i] = a[i] / b[i];
        return q;
    }

    static String spread(double[] values, String format) {
        return String.format(Locale.ROOT, format + "-" + format, min(values), max(values));
    }

    /** One row of the combined table: group, what, figure, spread, floor, ratio, goal. */
    static String row(String group, String what, String figure, String spread, String floor,
            String ratio, String goal) {
        return String.format(Locale.ROOT, "| %-6s | %-52s | %12s | %-17s | %-32s | %-8s | %-14s |",
                group, what, figure, spread, floor, ratio, goal);
    }

    /** n points along a spiral of 159 turns, 1 high; variant 1 another set, twice as wide. */
    static float[] spiral(int n, int variant) {
        float[] xyz = new float[3 * n];
        for (int i = 0; i < n; i++) {
            double a = i * 0.001;
            xyz[3 * i] = (float) Math.cos(a) * (1 + variant);
            xyz[3 * i + 1] = (float) Math.sin(a) * (1 + variant);
            xyz[3 * i + 2] = i * 1e-6f + variant;
        }
        return xyz;
    }

    /** count points of xyz from point first on, their x scaled by scale. */
    static float[] run(float[] xyz, int first, int count, float scale) {
        float[] run = java.util.Arrays.copyOfRange(xyz, 3 * first, 3 * (first + count));
        for (int i = 0; i < run.length; i += 3) run[i] *= scale;
        return run;
    }

    /** n packed colours, four bytes each. */
    static byte[] packedColours(int n) {
        byte[] rgba = new byte[4 * n];
        for (int i = 0; i < rgba.length; i++) rgba[i] = (byte) (i * 7);
        return rgba;
    }

    /** The resident set of this process (VmRSS), in bytes. */
    static long residentBytes() throws java.io.IOException {
        for (String line : java.nio.file.Files.readAllLines(java.nio.file.Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) return 1024L * Long.parseLong(line.replaceAll("[^0-9]", ""));
        }
        throw new java.io.IOException("no VmRSS in /proc/self/status");
    }
}

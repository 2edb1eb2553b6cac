package zel.libvelk.bench;

import java.io.IOException;
import java.util.Locale;
import zel.libvelk.support.UnclosedMix;

/**
 * Peak resident set of a program that makes points and one-point sets, three points to each set,
 * and never closes one: what the count of native memory keeps bounded. Prints one table row.
 *
 * <p>Arguments: the number of points and of sets (default 3,000,000 and 1,000,000); run it with
 * the heap it is meant for (scripts/bench.sh uses -Xmx256m). The loop is the tests' UnclosedMix
 * (tests/support/java), which the JVM test of the count runs too.
 */
public final class UnclosedFeatures {
    private UnclosedFeatures() {}

    public static void main(String[] args) throws IOException {
        int points = args.length > 0 ? Integer.parseInt(args[0]) : 3_000_000;
        int sets = args.length > 1 ? Integer.parseInt(args[1]) : 1_000_000;
        long t0 = System.nanoTime();
        UnclosedMix.make(points, sets, () -> {});
        double seconds = (System.nanoTime() - t0) / 1e9;
        double peakMiB = UnclosedMix.status("VmHWM") / 1024.0;
        String what = String.format(Locale.ROOT, "unclosed: %d Point3D + %d sets, peak RSS", points, sets);
        String heap = String.format(Locale.ROOT, "heap %d MiB, %.1f s",
                Runtime.getRuntime().maxMemory() >> 20, seconds);
        System.out.println(Stats.row("memory", what, String.format(Locale.ROOT, "%.0f MiB", peakMiB), "",
                heap, "", ""));
    }
}

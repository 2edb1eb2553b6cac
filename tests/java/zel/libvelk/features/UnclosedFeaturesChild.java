package zel.libvelk.features;

import java.io.IOException;
import zel.libvelk.bench.UnclosedFeatures;

/**
 * Runs the loop of the benchmark program {@link UnclosedFeatures}: points and one-point sets,
 * none closed; then prints the most native bytes that the peers counted meanwhile, their budget,
 * the maximum heap, and the process's resident set when the first feature existed and at its
 * peak, in KiB: {@code held-max=... budget=... max-heap=... rss-start=... rss-peak=...}.
 *
 * <p>Arguments: the number of points, the number of sets.
 */
final class UnclosedFeaturesChild {
    private UnclosedFeaturesChild() {}

    public static void main(String[] args) throws IOException {
        new Point3D().close();
        long rssStart = UnclosedFeatures.status("VmRSS");
        long[] heldMax = {0};
        UnclosedFeatures.make(Integer.parseInt(args[0]), Integer.parseInt(args[1]),
                () -> heldMax[0] = Math.max(heldMax[0], NativeMemory.held()));
        System.out.println("held-max=" + heldMax[0] + " budget=" + NativeMemory.BUDGET + " max-heap="
                + Runtime.getRuntime().maxMemory() + " rss-start=" + rssStart + " rss-peak="
                + UnclosedFeatures.status("VmHWM"));
    }
}

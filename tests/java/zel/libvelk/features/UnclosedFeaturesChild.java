package zel.libvelk.features;

import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicLong;
import zel.libvelk.support.UnclosedMix;

/**
 * Runs {@link UnclosedMix}, points and one-point sets none closed (the mix whose peak resident
 * set the benchmark program bench/.../UnclosedFeatures prints); then prints the most
 * native bytes that the peers counted meanwhile, their budget, the maximum heap, and the
 * process's resident set when the first feature existed and at its peak, in KiB:
 * {@code held-max=... budget=... max-heap=... rss-start=... rss-peak=...}.
 *
 * <p>Arguments: the number of points, the number of sets, and optionally the number of threads
 * that each make that many at once (1).
 */
final class UnclosedFeaturesChild {
    private UnclosedFeaturesChild() {}

    public static void main(String[] args) throws IOException, InterruptedException {
        new Point3D().close();
        long rssStart = UnclosedMix.status("VmRSS");
        AtomicLong heldMax = new AtomicLong();
        int points = Integer.parseInt(args[0]);
        int sets = Integer.parseInt(args[1]);
        List<Thread> threads = new ArrayList<>();
        for (int t = args.length > 2 ? Integer.parseInt(args[2]) : 1; t > 0; t--) {
            threads.add(new Thread(() -> UnclosedMix.make(points, sets,
                    () -> heldMax.accumulateAndGet(NativeMemory.held(), Math::max))));
        }
        for (Thread t : threads) t.start();
        for (Thread t : threads) t.join();
        System.out.println("held-max=" + heldMax.get() + " budget=" + NativeMemory.BUDGET + " max-heap="
                + Runtime.getRuntime().maxMemory() + " rss-start=" + rssStart + " rss-peak="
                + UnclosedMix.status("VmHWM"));
    }
}

package zel.libvelk.bench;

import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;
import zel.libvelk.features.Point3D;

/**
 * Creation under a small budget: threads each make points and never close them, so that the
 * releaser and the collector must free what they make; run with a small budget
 * (scripts/bench.sh uses -Dzel.libvelk.features.maxNativeMemory=1m). One table row per number of
 * threads, all in one JVM, side by side: points made per second, and the CPU time of the creating
 * threads, and the process's peak resident set so far. A run that takes longer than the cap is stopped and reported with what it made.
 *
 * <p>Arguments: points per thread (default 20,000), the cap in seconds (default 180), then the
 * numbers of threads (default 1 4 16).
 */
public final class CreationUnderBudget {
    private CreationUnderBudget() {}

    public static void main(String[] args) throws InterruptedException {
        int perThread = args.length > 0 ? Integer.parseInt(args[0]) : 20_000;
        long capSeconds = args.length > 1 ? Long.parseLong(args[1]) : 180;
        List<Integer> threadCounts = new ArrayList<>();
        for (int i = 2; i < args.length; i++) threadCounts.add(Integer.parseInt(args[i]));
        if (threadCounts.isEmpty()) threadCounts = List.of(1, 4, 16);
        System.out.println("creation under budget: maxNativeMemory="
                + System.getProperty("zel.libvelk.features.maxNativeMemory", "(heap)") + ", "
                + perThread + " points per thread, never closed, cap " + capSeconds + " s");
        for (int threads : threadCounts) run(threads, perThread, capSeconds);
    }

    /** The process's peak resident set so far, in KiB; 0 when the system does not tell. */
    private static long peakKiB() {
        try {
            for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
                if (line.startsWith("VmHWM:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        } catch (IOException | NumberFormatException e) {
            // no figure then
        }
        return 0;
    }

    private static void run(int threads, int perThread, long capSeconds)
            throws InterruptedException {
        ThreadMXBean mx = ManagementFactory.getThreadMXBean();
        AtomicLong made = new AtomicLong();
        AtomicLong cpuNanos = new AtomicLong();
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(capSeconds);
        List<Thread> workers = new ArrayList<>();
        long t0 = System.nanoTime();
        for (int t = 0; t < threads; t++) {
            Thread w = new Thread(() -> {
                for (int i = 0; i < perThread && System.nanoTime() < deadline; i++) {
                    new Point3D().setPosition(i, 0, 0);
                    made.incrementAndGet();
                }
                cpuNanos.addAndGet(mx.getCurrentThreadCpuTime());
            }, "creator-" + t);
            w.setDaemon(true);
            workers.add(w);
            w.start();
        }
        for (Thread w : workers) w.join();
        double seconds = (System.nanoTime() - t0) / 1e9;
        long total = (long) threads * perThread;
        String what = String.format(Locale.ROOT, "create under 1m budget, %2d threads x %d", threads,
                perThread);
        String figure = String.format(Locale.ROOT, "%.0f /s", made.get() / seconds);
        String note = made.get() < total
                ? String.format(Locale.ROOT, "capped: %d of %d", made.get(), total)
                : String.format(Locale.ROOT, "%.1f s", seconds);
        System.out.println(Stats.row("budget", what, figure, note,
                String.format(Locale.ROOT, "cpu %.1f s, peak RSS %d MiB", cpuNanos.get() / 1e9,
                        peakKiB() >> 10), "", ""));
    }
}

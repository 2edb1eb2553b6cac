package zel.libvelk.features;

import java.lang.ref.WeakReference;
import java.util.Locale;
import java.util.concurrent.atomic.AtomicLong;

/**
 * The native bytes that open features hold, by estimate, against a budget. Past the budget the
 * thread that adds bytes helps before it goes on, as direct buffers do: it releases the features
 * already found unreachable, and if the count is still over, asks for a garbage collection and
 * waits briefly for what that finds. Features that are really open are never released, so when
 * they alone hold more than the budget, the next help comes only after another half budget.
 *
 * <p>The estimates per kind and per point come from the memory benchmark
 * (bench/native/memory_bench.cpp), which prints what a live feature holds.
 */
final class NativeMemory {
    /** System property naming the budget in bytes, with an optional suffix k, m or g. */
    static final String BUDGET_PROPERTY = "zel.libvelk.features.maxNativeMemory";

    /**
     * Bytes that one live feature holds, as the allocator counts them (mallinfo2, chunk headers
     * included) with OpenSceneGraph's default of 32 graphics contexts: a Point3D 3040, an empty
     * PointSet3D 2415 (2447 with one point), a Text without a string 3256. With one graphics
     * context each is about 600 bytes smaller. A label's string and glyphs are not counted.
     */
    static final long POINT3D_BYTES = 3040;

    static final long POINTSET3D_BYTES = 2415;
    static final long TEXT_BYTES = 3256;
    static final long POINTCLOUD3D_BYTES = 2415;

    /**
     * Bytes per point of a point set's vertex array capacity: 12.6 bytes per point for 10^6
     * points, that is 12 bytes for each of the 2^20 points that the array has room for.
     */
    static final long BYTES_PER_POINT = 12;

    /** Bytes per point of a cloud's array capacity: 12 for the position and 4 for the colour. */
    static final long BYTES_PER_COLORED_POINT = 16;

    /** The budget; see {@link #BUDGET_PROPERTY}. */
    static final long BUDGET = budget(System.getProperty(BUDGET_PROPERTY));

    /** Longest wait after a collection: sleeps of 1, 2, 4 ... 256 ms, as direct buffers wait. */
    private static final int MAX_SLEEPS = 9;

    private static final AtomicLong HELD = new AtomicLong();
    /** Help once the count passes this; the budget, or higher while open features exceed it. */
    private static volatile long limit = BUDGET;

    private NativeMemory() {}

    /** The native bytes that open features hold, by estimate. */
    static long held() {
        return HELD.get();
    }

    /** Counts bytes as held; past the limit, helps first to release unreachable features. */
    static void hold(long bytes) {
        if (HELD.addAndGet(bytes) > limit) help();
    }

    /**
     * Counts bytes as given back. Once the count is within the budget again, help starts again at
     * the budget, however high open features had raised the limit.
     */
    static void release(long bytes) {
        if (HELD.addAndGet(-bytes) <= BUDGET && limit != BUDGET) limit = BUDGET;
    }

    private static void help() {
        // One thread collects and waits at a time; the others wait for its outcome.
        synchronized (NativeMemory.class) {
            if (HELD.get() <= limit) return;
            if (Feature.releaseUnreachable() && HELD.get() <= BUDGET) {
                limit = BUDGET;
                return;
            }
            // A collection clears this reference; when it is still set afterwards, the JVM ran
            // none (-XX:+DisableExplicitGC), and waiting for releases would only slow every
            // creation down.
            WeakReference<Object> collected = new WeakReference<>(new Object());
            System.gc();
            boolean ran = collected.get() == null;
            boolean interrupted = false;
            for (int sleeps = ran ? 0 : MAX_SLEEPS; ; ) {
                if (Feature.releaseUnreachable()) continue;
                if (HELD.get() <= BUDGET) {
                    limit = BUDGET;
                    break;
                }
                if (sleeps == MAX_SLEEPS) {
                    // What is still held belongs to open features, or to ones the collector has
                    // not found yet: go on, and come back after another half budget.
                    limit = HELD.get() + BUDGET / 2;
                    break;
                }
                try {
                    Thread.sleep(1L << sleeps++);
                } catch (InterruptedException e) {
                    interrupted = true;
                    sleeps = MAX_SLEEPS;
                }
            }
            if (interrupted) Thread.currentThread().interrupt();
        }
    }

    /** The budget that a property value names: bytes, or k, m or g of them; null for the default. */
    static long budget(String value) {
        if (value == null || value.isBlank()) return Runtime.getRuntime().maxMemory();
        String v = value.trim().toLowerCase(Locale.ROOT);
        int shift = switch (v.charAt(v.length() - 1)) {
            case 'k' -> 10;
            case 'm' -> 20;
            case 'g' -> 30;
            default -> 0;
        };
        try {
            long n = Long.parseLong(shift == 0 ? v : v.substring(0, v.length() - 1));
            if (n > 0 && n <= Long.MAX_VALUE >> shift) return n << shift;
        } catch (NumberFormatException e) {
            // reported below
        }
        throw new IllegalArgumentException(
                BUDGET_PROPERTY + "=\"" + value + "\": expected a positive number of bytes, with an optional suffix k, m or g");
    }
}

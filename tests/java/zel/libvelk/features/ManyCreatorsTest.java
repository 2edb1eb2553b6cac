package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;
import org.junit.jupiter.api.Test;

/**
 * Many threads creating features past a small budget (this JVM's is 1 MiB), never closing them:
 * each keeps making progress as the collector and the releaser free memory, and every one
 * finishes. The time-out only guards against a hang; the benchmark CreationUnderBudget measures
 * the rate.
 */
class ManyCreatorsTest {
    private static final int THREADS = 16;
    private static final int PER_THREAD = 20_000;
    private static final long HANG_GUARD_SECONDS = 600;

    @Test
    void sixteenThreadsPastTheBudgetAllFinish() throws Exception {
        assertTrue(NativeMemory.BUDGET <= 1 << 20, "run with a budget of 1 MiB or less");
        AtomicLong made = new AtomicLong();
        ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
        List<Thread> creators = new ArrayList<>();
        for (int t = 0; t < THREADS; t++) {
            Thread c = new Thread(() -> {
                try {
                    for (int i = 0; i < PER_THREAD; i++) {
                        new Point3D().setPosition(i, 0, 0);
                        made.incrementAndGet();
                    }
                } catch (Throwable e) {
                    failures.add(e);
                }
            }, "ManyCreatorsTest creator " + t);
            c.setDaemon(true);
            creators.add(c);
            c.start();
        }
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(HANG_GUARD_SECONDS);
        for (Thread c : creators) {
            c.join(Math.max(1, TimeUnit.NANOSECONDS.toMillis(deadline - System.nanoTime())));
        }
        List<String> stuck = new ArrayList<>();
        for (Thread c : creators) {
            if (c.isAlive()) stuck.add(c.getName() + " at " + List.of(c.getStackTrace()));
        }
        assertEquals(List.of(), stuck, "creators still running after " + HANG_GUARD_SECONDS + " s");
        assertEquals(List.of(), List.copyOf(failures), "creators that failed");
        assertEquals((long) THREADS * PER_THREAD, made.get());
    }
}

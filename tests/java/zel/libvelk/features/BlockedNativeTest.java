package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.FutureTask;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.function.Predicate;
import org.junit.jupiter.api.Test;
import zel.libvelk.features.probe.TextProbe;

/**
 * Natives that block, made to block on purpose: the lock under which labels call into osgText is
 * held from the probe, so that a label's setter or release waits inside its native until the test
 * lets it go. Runs in a JVM of its own with a native-memory budget of 1 MiB, so that creations
 * pass the budget every few hundred points.
 */
class BlockedNativeTest {
    /** A bound that no wait of a sound library comes near, even on a loaded machine. */
    private static final long GENEROUS_SECONDS = 30;

    /** Holds the label lock on a thread of its own until {@link #close()}. */
    private static final class LabelLock {
        private final CountDownLatch held = new CountDownLatch(1);
        private final CountDownLatch free = new CountDownLatch(1);
        private final Thread holder = new Thread(() -> TextProbe.whileLabelsLocked(() -> {
            held.countDown();
            awaitUninterruptibly(free);
        }), "label-lock-holder");

        LabelLock() throws InterruptedException {
            holder.setDaemon(true);
            holder.start();
            assertTrue(held.await(GENEROUS_SECONDS, TimeUnit.SECONDS), "the label lock was not taken");
        }

        /** Lets the lock go; the holder gives it back as soon as it runs again. */
        void close() {
            free.countDown();
        }
    }

    /**
     * A close() that waits for a call blocked in its native refuses every call that starts
     * meanwhile at once, rather than letting it queue behind the blocked one.
     */
    @Test
    void aCloseWaitingForACallInFlightRefusesNewCallsAtOnce() throws Exception {
        Text label = new Text();
        FutureTask<Void> blocked = new FutureTask<>(() -> label.setText("in flight"), null);
        Thread caller = new Thread(blocked, "blocked-caller");
        Thread closer = new Thread(label::close, "closer");
        FutureTask<Void> late = new FutureTask<>(() -> label.setColor(1, 0, 0, 1), null);
        LabelLock lock = new LabelLock();
        try {
            caller.start();
            awaitStack(caller, "native_setText");
            assertFalse(label.isClosed(), "closed before close()");
            closer.start();
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(GENEROUS_SECONDS);
            while (!label.isClosed()) {
                assertTrue(System.nanoTime() < deadline, "close() never began");
                Thread.onSpinWait();
            }
            assertTrue(closer.isAlive(), "close() returned while a call was still in its native");
            new Thread(late, "late-caller").start();
            try {
                late.get(GENEROUS_SECONDS, TimeUnit.SECONDS);
                fail("a call started after close() began ran");
            } catch (TimeoutException e) {
                fail("a call started after close() began waited for the call in flight instead of failing");
            } catch (ExecutionException e) {
                assertInstanceOf(IllegalStateException.class, e.getCause());
            }
        } finally {
            lock.close();
            closer.join(TimeUnit.SECONDS.toMillis(GENEROUS_SECONDS));
        }
        blocked.get(GENEROUS_SECONDS, TimeUnit.SECONDS); // the call in flight finished normally
        assertFalse(closer.isAlive(), "close() did not finish once the call in flight had left");
        assertThrows(IllegalStateException.class, label::handle);
    }

    /**
     * The release of an unreachable label blocks in its native; meanwhile threads keep making
     * points, never closed, far past the budget. A thread whose own release blocks waits, but no
     * other thread waits for it: each of them finishes, and no creation of theirs takes long.
     */
    @Test
    void aBlockedReleaseHoldsUpNoOtherThreadsCreations() throws Exception {
        int unreachableLabels = 2; // one may block the releaser thread, the other a creator
        leaveUnreachable(unreachableLabels);
        int threads = 4;
        int points = 3000;
        List<Thread> creators = new ArrayList<>();
        boolean[] finished = new boolean[threads];
        long[] slowest = new long[threads];
        long slowestUnblocked = 0;
        LabelLock lock = new LabelLock();
        try {
            for (int t = 0; t < threads; t++) {
                int index = t;
                creators.add(new Thread(() -> {
                    for (int i = 0; i < points; i++) {
                        long start = System.nanoTime();
                        new Point3D().setPosition(i, 0, 0);
                        slowest[index] = Math.max(slowest[index], System.nanoTime() - start);
                    }
                    finished[index] = true;
                }, "creator-" + t));
            }
            for (Thread t : creators) t.start();
            Predicate<Thread> inRelease = t -> Arrays.stream(t.getStackTrace())
                    .anyMatch(f -> f.getMethodName().equals("native_dispose"));
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(GENEROUS_SECONDS);
            List<String> waiting;
            do {
                Thread.sleep(20);
                waiting = new ArrayList<>();
                for (Thread t : creators) {
                    if (t.isAlive() && !inRelease.test(t)) {
                        waiting.add(t.getName() + " " + t.getState() + " at "
                                + Arrays.toString(t.getStackTrace()));
                    }
                }
            } while (!waiting.isEmpty() && System.nanoTime() < deadline);
            assertEquals(List.of(), waiting, "creators still waiting after " + GENEROUS_SECONDS
                    + " s while a release is blocked");
            // A creator may be caught in the release of a point that it took from the queue, which
            // ends at once: only those still in a release once the others are done are blocked.
            while (creators.stream().filter(Thread::isAlive).count() > unreachableLabels
                    && System.nanoTime() < deadline) {
                Thread.sleep(20);
            }
            int blockedCreators = 0;
            for (int t = 0; t < threads; t++) {
                if (creators.get(t).isAlive()) {
                    blockedCreators++;
                } else {
                    creators.get(t).join();
                    slowestUnblocked = Math.max(slowestUnblocked, slowest[t]);
                }
            }
            assertTrue(blockedCreators <= unreachableLabels,
                    blockedCreators + " creators blocked in a release of their own");
        } finally {
            lock.close();
        }
        for (Thread t : creators) t.join(TimeUnit.SECONDS.toMillis(GENEROUS_SECONDS));
        for (int t = 0; t < threads; t++) {
            assertTrue(finished[t], "creator " + t + " did not finish once the label lock was free");
        }
        System.out.printf("BlockedNativeTest: %d x %d points past a budget of %d KiB with a release"
                + " blocked: the slowest creation of a thread not blocked itself took %.1f ms%n", threads,
                points, NativeMemory.BUDGET >> 10, slowestUnblocked / 1e6);
    }

    /** Makes labels and lets them go unclosed, in a frame of its own. */
    private static void leaveUnreachable(int labels) {
        for (int i = 0; i < labels; i++) new Text().setText("left unclosed");
    }

    private static void awaitStack(Thread t, String method) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(GENEROUS_SECONDS);
        while (Arrays.stream(t.getStackTrace()).noneMatch(f -> f.getMethodName().equals(method))) {
            assertTrue(t.isAlive() && System.nanoTime() < deadline, t.getName() + " never reached " + method);
            Thread.sleep(5);
        }
    }

    private static void awaitUninterruptibly(CountDownLatch latch) {
        while (true) {
            try {
                latch.await();
                return;
            } catch (InterruptedException e) {
                // the lock is held until the test lets it go
            }
        }
    }
}

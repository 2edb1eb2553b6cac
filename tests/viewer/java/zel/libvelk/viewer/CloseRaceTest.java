package zel.libvelk.viewer;

import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.scenehost.SceneHost;
import zel.libvelk.scenehost.SceneHost.ThreadingModel;

/**
 * The window's close racing everything else: show() from three threads, close(), add and remove,
 * and the features' own close(), all let go at once, round after round, under each threading
 * model. Every round must end (a generous deadline, past which the test fails with every
 * thread's stack), and whichever way the race fell the host ends closed, with no window, and the
 * features closed in it are closed and the other one is whole.
 */
class CloseRaceTest {
    private static final long ROUND_SECONDS = 120;
    private static final int ROUNDS_PER_MODEL = 15;

    private interface Body {
        void run() throws Exception;
    }

    /** A thread that runs body once go opens, letting an IllegalStateException go (the race may
     *  have closed what it uses) and keeping anything else. */
    private static Thread racer(String name, CountDownLatch go, List<Throwable> failures,
            Body body) {
        Thread t = new Thread(() -> {
            try {
                go.await();
                body.run();
            } catch (IllegalStateException expected) {
                // closed by another racer first
            } catch (Throwable e) {
                failures.add(e);
            }
        }, name);
        t.setDaemon(true);
        return t;
    }

    private static String stacks() {
        StringBuilder out = new StringBuilder();
        for (Map.Entry<Thread, StackTraceElement[]> e : Thread.getAllStackTraces().entrySet()) {
            out.append('"').append(e.getKey().getName()).append("\" ")
                    .append(e.getKey().getState()).append('\n');
            for (StackTraceElement frame : e.getValue()) {
                out.append("    at ").append(frame).append('\n');
            }
        }
        return out.toString();
    }

    private static PointSet3D set(float x) {
        PointSet3D set = new PointSet3D();
        set.addPoints(new float[] {x, 0f, 0f, x, 1f, 0f}, 0, 6);
        set.setPointSize(3);
        return set;
    }

    @Test
    void showCloseAddRemoveAndFeatureCloseRacingAlwaysEndClosed() throws Exception {
        for (ThreadingModel model : new ThreadingModel[] {ThreadingModel.SINGLE_THREADED,
                ThreadingModel.DRAW_THREAD_PER_CONTEXT}) {
            for (int round = 0; round < ROUNDS_PER_MODEL; round++) {
                race(model + " round " + round, model);
            }
        }
    }

    private static void race(String what, ThreadingModel model) throws Exception {
        SceneHost host = new SceneHost(64, 64);
        PointSet3D kept = set(0f);
        PointSet3D closedA = set(1f);
        PointSet3D closedB = set(-1f);
        try {
            host.setThreadingModel(model);
            host.add(kept);
            host.add(closedA);
            List<Throwable> failures = Collections.synchronizedList(new ArrayList<>());
            CountDownLatch go = new CountDownLatch(1);
            List<Thread> racers = new ArrayList<>();
            for (int i = 0; i < 3; i++) {
                racers.add(racer("show-" + i, go, failures, () -> host.show(96, 72)));
            }
            racers.add(racer("close", go, failures, host::close));
            racers.add(racer("add-remove", go, failures, () -> {
                for (int i = 0; i < 50; i++) {
                    host.add(closedB);
                    host.remove(closedB);
                    kept.addPoints(new float[] {0f, 2f + i, 0f}, 0, 3);
                }
            }));
            racers.add(racer("feature-close", go, failures, () -> {
                closedA.close();
                closedB.close();
            }));
            for (Thread t : racers) {
                t.start();
            }
            go.countDown();
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(ROUND_SECONDS);
            for (Thread t : racers) {
                t.join(Math.max(1, TimeUnit.NANOSECONDS.toMillis(deadline - System.nanoTime())));
                if (t.isAlive()) {
                    fail(what + ": " + t.getName() + " did not end within " + ROUND_SECONDS
                            + " s; the threads:\n" + stacks());
                }
            }
            assertTrue(failures.isEmpty(), what + ": " + failures);
            // The closer may have run before any show(): a window opened after it is refused,
            // so close() again (a no-op if it ran last) and every window has ended.
            host.close();
            assertTrue(host.awaitClosed(ROUND_SECONDS, TimeUnit.SECONDS),
                    what + ": the window did not end; the threads:\n" + stacks());
            assertFalse(host.isShowing(), what);
            assertThrows(IllegalStateException.class, host::render, what);
            assertThrows(IllegalStateException.class, () -> host.show(96, 72), what);
            assertThrows(IllegalStateException.class, closedA::getNumPoints, what);
            assertThrows(IllegalStateException.class, closedB::getNumPoints, what);
            assertTrue(kept.getNumPoints() >= 2, what + ": " + kept.getNumPoints());
            // The kept feature goes into a new host and draws there.
            try (SceneHost again = new SceneHost(32, 32)) {
                again.add(kept);
                int drawn = 0;
                for (int pixel : again.renderToArray()) {
                    drawn += pixel != 0xFF000000 ? 1 : 0;
                }
                assertTrue(drawn > 0, what + ": the kept feature draws nothing in a new host");
            }
        } finally {
            host.close();
            kept.close();
            closedA.close();
            closedB.close();
        }
    }
}

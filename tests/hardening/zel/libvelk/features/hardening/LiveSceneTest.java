package zel.libvelk.features.hardening;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.FutureTask;
import java.util.concurrent.ThreadLocalRandom;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;
import zel.libvelk.features.Feature;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.features.Text;
import zel.libvelk.features.probe.SceneProbe;
import zel.libvelk.scenehost.SceneHost;

/**
 * A scene that the scene host draws on one thread while other Java threads change it, with no
 * lock of their own: they add, move, recolour and remove points, add features to the host, take
 * them out and close them, some while they are drawn. Nothing may crash, and every frame must show
 * each call whole. A host's add() raced against a close() on another thread may only refuse the
 * closed feature; it never reaches a released node.
 */
class LiveSceneTest {
    private static final int SIZE = 128;
    /** Frames drawn and checked while the changing threads run. */
    private static final int FRAMES = 300;

    /** The points of the two rows that one set shows in turn, each put in place by one call. */
    private static final int ROW_POINTS = 8;
    private static final float ROW_A_Y = -4f;
    private static final float ROW_B_Y = -8f;

    /** ROW_POINTS points along a row at height y, 2.5 units apart. */
    private static float[] row(float y) {
        float[] xyz = new float[3 * ROW_POINTS];
        for (int i = 0; i < ROW_POINTS; i++) {
            xyz[3 * i] = -8.75f + 2.5f * i;
            xyz[3 * i + 1] = y;
        }
        return xyz;
    }

    /** A random place in the upper half of the view, where the changing features stay. */
    private static float[] upper(ThreadLocalRandom r) {
        return new float[] {r.nextFloat(-10f, 10f), r.nextFloat(2f, 10f), 0f};
    }

    private static SceneHost newHost() {
        assertNotNull(System.getenv("DISPLAY"), "rendering needs an X display (DISPLAY)");
        SceneHost host = new SceneHost(SIZE, SIZE);
        host.lookAt(0, 0, 50, 0, 0, 0, 0, 1, 0);
        host.setPointSize(3);
        host.setBackground(0, 0, 0, 1);
        return host;
    }

    /** The pixels at which the points of a row land, as {x, y} pairs. */
    private static int[][] pixelsOf(SceneHost host, float[] row) {
        int[][] at = new int[ROW_POINTS][];
        for (int i = 0; i < ROW_POINTS; i++) {
            double[] p = host.project(row[3 * i], row[3 * i + 1], row[3 * i + 2]);
            at[i] = new int[] {(int) Math.floor(p[0]), (int) Math.floor(p[1])};
        }
        return at;
    }

    /** How many of the given pixels the last frame drew red. */
    private static int redAt(SceneHost host, int[][] pixels) {
        int red = 0;
        for (int[] p : pixels) {
            int[] c = host.pixel(p[0], p[1]);
            if (c[0] > 200 && c[1] < 60 && c[2] < 60) red++;
        }
        return red;
    }

    @Test
    void javaThreadsChangeADrawnSceneAndEachFrameShowsEveryCallWhole() throws Exception {
        float[] rowA = row(ROW_A_Y);
        float[] rowB = row(ROW_B_Y);
        AtomicBoolean stop = new AtomicBoolean();
        AtomicLong changes = new AtomicLong();
        ExecutorService pool = Executors.newFixedThreadPool(3);
        try (SceneHost host = newHost();
                PointSet3D rows = new PointSet3D();
                PointSet3D busy = new PointSet3D()) {
            rows.setColor(1, 0, 0, 1);
            rows.setPoints(rowA, 0, rowA.length);
            busy.setColor(0, 1, 0, 1);
            host.add(rows);
            host.add(busy);
            int[][] pixelsA = pixelsOf(host, rowA);
            int[][] pixelsB = pixelsOf(host, rowB);
            host.render();
            assertEquals(ROW_POINTS, redAt(host, pixelsA), "row A drawn before the threads start");
            assertEquals(0, redAt(host, pixelsB), "row B drawn before the threads start");

            List<Future<?>> workers = new ArrayList<>();
            // Points of one set, added, moved and removed one by one and in bulk: the set grows
            // and shrinks, so that its arrays are reallocated under the draw.
            workers.add(pool.submit(() -> {
                ThreadLocalRandom r = ThreadLocalRandom.current();
                while (!stop.get()) {
                    float[] p = upper(r);
                    busy.addPoint(p[0], p[1], p[2]);
                    float[] more = new float[3 * r.nextInt(1, 200)];
                    for (int i = 0; i < more.length; i += 3) {
                        float[] q = upper(r);
                        System.arraycopy(q, 0, more, i, 3);
                    }
                    busy.addPoints(more, 0, more.length);
                    int n = busy.getNumPoints();
                    busy.setPointPosition(r.nextInt(n), p[0], p[1] - 1f, p[2]);
                    if (n > 1000) busy.removePoints(0, n - r.nextInt(1, 10));
                    busy.removePoint(0);
                    changes.addAndGet(5);
                }
                return null;
            }));
            // The two rows in turn, each by one bulk call; and recolouring of the other set.
            workers.add(pool.submit(() -> {
                ThreadLocalRandom r = ThreadLocalRandom.current();
                for (int i = 0; !stop.get(); i++) {
                    float[] next = i % 2 == 0 ? rowB : rowA;
                    rows.setPoints(next, 0, next.length);
                    busy.setColor(0, r.nextFloat(0.5f, 1f), r.nextFloat(0.5f), 1);
                    changes.addAndGet(2);
                }
                return null;
            }));
            // Features that come and go: made, added to the host, changed, taken out or closed
            // while still in the scene, which then draws them on until they are taken out.
            workers.add(pool.submit(() -> {
                ThreadLocalRandom r = ThreadLocalRandom.current();
                for (int i = 0; !stop.get(); i++) {
                    float[] p = upper(r);
                    Feature f;
                    if (i % 3 == 2) {
                        Text t = new Text();
                        t.setText("live " + i);
                        t.setCharacterSize(1);
                        t.setPosition(p[0], p[1], p[2]);
                        f = t;
                    } else {
                        Point3D point = new Point3D();
                        point.setPosition(p[0], p[1], p[2]);
                        f = point;
                    }
                    long h = host.add(f);
                    f.setColor(0, r.nextFloat(0.5f, 1f), 1, 1);
                    if (i % 2 == 0) {
                        f.close();
                        assertTrue(host.remove(h), "a closed feature's node is still in the scene");
                    } else {
                        assertTrue(host.remove(f), "an open feature is in the scene");
                        f.close();
                    }
                    changes.addAndGet(4);
                }
                return null;
            }));

            int showedA = 0;
            int showedB = 0;
            long seen = changes.get();
            for (int frame = 0; frame < FRAMES; frame++) {
                // Each frame comes after changes of its own, however the threads are scheduled.
                long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(60);
                while (changes.get() == seen) {
                    for (Future<?> w : workers) {
                        if (w.isDone()) w.get(); // a worker that failed fails the test at once
                    }
                    assertTrue(System.nanoTime() < deadline,
                            "no change landed in 60 s before frame " + frame);
                    Thread.yield();
                }
                seen = changes.get();
                host.render();
                int a = redAt(host, pixelsA);
                int b = redAt(host, pixelsB);
                boolean whole = (a == ROW_POINTS && b == 0) || (a == 0 && b == ROW_POINTS);
                if (!whole) {
                    fail("frame " + frame + " shows " + a + " points of row A and " + b
                            + " of row B; one bulk call puts in place all " + ROW_POINTS
                            + " points of one row");
                }
                if (a > 0) showedA++;
                else showedB++;
                for (Future<?> w : workers) {
                    if (w.isDone()) w.get(); // a worker that failed fails the test at once
                }
            }
            stop.set(true);
            for (Future<?> w : workers) w.get(60, TimeUnit.SECONDS);
            System.out.println("LiveSceneTest: " + FRAMES + " frames (row A in " + showedA
                    + ", row B in " + showedB + ") while " + changes.get() + " changes were made");
        } finally {
            stop.set(true);
            pool.shutdownNow();
        }
    }

    /** A bound that no wait of a sound library comes near, even on a loaded machine. */
    private static final long GENEROUS_SECONDS = 60;

    private static final List<Supplier<Feature>> KINDS = List.of(Point3D::new, PointSet3D::new);

    /** Starts body on a new daemon thread of the given name, adds its task to tasks. */
    private static <T> Thread start(String name, List<FutureTask<?>> tasks, Callable<T> body) {
        FutureTask<T> task = new FutureTask<>(body);
        tasks.add(task);
        Thread t = new Thread(task, name);
        t.setDaemon(true);
        t.start();
        return t;
    }

    /** Waits until the thread stands in the named method, within the bound. */
    private static void awaitIn(Thread t, String method) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(GENEROUS_SECONDS);
        while (Arrays.stream(t.getStackTrace()).noneMatch(f -> f.getMethodName().equals(method))) {
            assertTrue(t.isAlive() && System.nanoTime() < deadline, t.getName() + " never reached " + method);
            Thread.sleep(1);
        }
    }

    private static void awaitClosing(Feature f) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(GENEROUS_SECONDS);
        while (!f.isClosed()) {
            assertTrue(System.nanoTime() < deadline, "close() never began");
            Thread.sleep(1);
        }
    }

    /** A feature added and then closed stays in the scene, alive, until it is taken out. */
    @Test
    void aFeatureAddedThenClosedStaysInTheSceneUntilTakenOut() throws Exception {
        try (SceneHost host = newHost()) {
            for (Supplier<Feature> kind : KINDS) {
                Feature f = kind.get();
                long watch = SceneProbe.watch(f.handle());
                long h = host.add(f);
                f.close();
                host.render();
                assertEquals(0, SceneProbe.deaths(watch), f + ": the node died while the scene holds it");
                assertTrue(host.remove(h), f + ": the added node is in the scene");
                assertEquals(1, SceneProbe.deaths(watch), f + ": destructions once taken out");
                SceneProbe.unwatch(watch);
            }
        }
    }

    /** A feature closed before the add is refused, and its node is gone. */
    @Test
    void aFeatureClosedBeforeTheAddIsRefused() throws Exception {
        try (SceneHost host = newHost()) {
            for (Supplier<Feature> kind : KINDS) {
                Feature f = kind.get();
                long watch = SceneProbe.watch(f.handle());
                f.close();
                IllegalStateException e = assertThrows(IllegalStateException.class, () -> host.add(f));
                assertTrue(e.getMessage().contains("closed"), "add refused with " + e);
                assertEquals(1, SceneProbe.deaths(watch), f + ": destructions");
                SceneProbe.unwatch(watch);
                host.render();
            }
        }
    }

    /**
     * A close() that begins while the add holds the feature (the add waits inside, at the frame
     * gate) waits for it: the add returns the handle, and the scene's node lives on after the
     * close until it is taken out.
     */
    @Test
    void aCloseBegunDuringTheAddWaitsForItAndTheSceneKeepsTheNode() throws Exception {
        try (SceneHost host = newHost()) {
            for (Supplier<Feature> kind : KINDS) {
                Feature f = kind.get();
                long watch = SceneProbe.watch(f.handle());
                List<FutureTask<?>> tasks = new ArrayList<>();
                SceneProbe.whileFramed(() -> {
                    try {
                        awaitIn(start("adder", tasks, () -> host.add(f)), "native_add");
                        start("closer", tasks, () -> {
                            f.close();
                            return null;
                        });
                        awaitClosing(f);
                        assertFalse(tasks.get(1).isDone(), f + ": close() returned while the add held the feature");
                        assertFalse(tasks.get(0).isDone(), f + ": the add returned during the frame");
                    } catch (InterruptedException e) {
                        throw new AssertionError(e);
                    }
                });
                long h = (Long) tasks.get(0).get(GENEROUS_SECONDS, TimeUnit.SECONDS);
                tasks.get(1).get(GENEROUS_SECONDS, TimeUnit.SECONDS);
                host.render();
                assertEquals(0, SceneProbe.deaths(watch), f + ": the node died while the scene holds it");
                assertTrue(host.remove(h), f + ": the added node is in the scene");
                assertEquals(1, SceneProbe.deaths(watch), f + ": destructions once taken out");
                SceneProbe.unwatch(watch);
            }
        }
    }

    /**
     * An add that starts while a close() waits for a call in flight (a setter waiting at the frame
     * gate) is refused at once, and the node is gone once the call has left.
     */
    @Test
    void anAddStartedWhileACloseWaitsIsRefusedAtOnce() throws Exception {
        try (SceneHost host = newHost()) {
            for (Supplier<Feature> kind : KINDS) {
                Feature f = kind.get();
                long watch = SceneProbe.watch(f.handle());
                List<FutureTask<?>> tasks = new ArrayList<>();
                SceneProbe.whileFramed(() -> {
                    try {
                        Thread setter = start("setter", tasks, () -> {
                            f.setColor(1, 0, 0, 1);
                            return null;
                        });
                        awaitIn(setter, "native_setColor");
                        start("closer", tasks, () -> {
                            f.close();
                            return null;
                        });
                        awaitClosing(f);
                        // On this thread, which holds the frame: an add that waited for the call
                        // in flight would never return.
                        IllegalStateException e = assertThrows(IllegalStateException.class, () -> host.add(f));
                        assertTrue(e.getMessage().contains("closed"), "add refused with " + e);
                        assertEquals(0, SceneProbe.deaths(watch), f + ": released under the call in flight");
                    } catch (InterruptedException e) {
                        throw new AssertionError(e);
                    }
                });
                for (FutureTask<?> t : tasks) t.get(GENEROUS_SECONDS, TimeUnit.SECONDS);
                assertEquals(1, SceneProbe.deaths(watch), f + ": destructions");
                SceneProbe.unwatch(watch);
                host.render();
            }
        }
    }

    private static final int ADD_ROUNDS = 2000;
    /** Longest wait of either side after they meet, in spin-waits, so that closes land mid-add. */
    private static final int MAX_CLOSE_DELAY = 3000;

    private static void spin(int waits) {
        for (int i = 0; i < waits; i++) Thread.onSpinWait();
    }

    /**
     * The host's add() raced against a close() on another thread, round after round, each side
     * after a random wait: whichever way a round falls, the add either returns the handle of a
     * node that lives on in the scene until taken out, or is refused; the node is destroyed once.
     * Which way the rounds fall is the scheduler's: each outcome is arranged by the tests above.
     */
    @Test
    void hostAddRacingCloseEitherAddsTheLiveNodeOrRefusesTheClosedFeature() throws Exception {
        ExecutorService closer = Executors.newSingleThreadExecutor();
        CyclicBarrier start = new CyclicBarrier(2);
        int added = 0;
        try (SceneHost host = newHost()) {
            for (int round = 0; round < ADD_ROUNDS; round++) {
                Feature f = KINDS.get(round % KINDS.size()).get();
                long watch = SceneProbe.watch(f.handle());
                Future<?> closed = closer.submit(() -> {
                    start.await(GENEROUS_SECONDS, TimeUnit.SECONDS);
                    spin(ThreadLocalRandom.current().nextInt(MAX_CLOSE_DELAY));
                    f.close();
                    return null;
                });
                start.await(GENEROUS_SECONDS, TimeUnit.SECONDS);
                spin(ThreadLocalRandom.current().nextInt(MAX_CLOSE_DELAY));
                long h = 0;
                try {
                    h = host.add(f);
                } catch (IllegalStateException e) {
                    assertTrue(e.getMessage().contains(f.getClass().getSimpleName() + " is closed"),
                            "add refused with " + e);
                }
                closed.get(GENEROUS_SECONDS, TimeUnit.SECONDS);
                if (h != 0) {
                    added++;
                    assertEquals(0, SceneProbe.deaths(watch),
                            "round " + round + ": the node died while the scene holds it");
                    assertTrue(host.remove(h), "round " + round + ": the added node is in the scene");
                }
                assertEquals(1, SceneProbe.deaths(watch), "round " + round + ": destructions");
                SceneProbe.unwatch(watch);
            }
            host.render();
        } finally {
            closer.shutdownNow();
        }
        System.out.println("LiveSceneTest: host.add raced close() " + ADD_ROUNDS + " times: "
                + added + " added, " + (ADD_ROUNDS - added) + " refused");
    }
}

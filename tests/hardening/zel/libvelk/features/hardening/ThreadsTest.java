package zel.libvelk.features.hardening;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.Test;
import zel.libvelk.features.Feature;
import zel.libvelk.features.probe.FeatureKind;
import zel.libvelk.features.probe.SceneProbe;
import zel.libvelk.scenehost.SceneHost;

/**
 * Features used from several Java threads: created, changed and closed while another thread draws
 * a scene of other features; closed from Java while native code takes it out of its scene; closed
 * from many threads at once. Every node must be destroyed exactly once and nothing may crash.
 */
class ThreadsTest {
    private static final int WORKERS = 4;
    private static final int CYCLES_PER_WORKER = 1500;
    private static final int RACES = 2000;
    private static final int CLOSERS = 8;
    /** Frames the renderer draws, at least, while the workers run. */
    private static final int FRAMES_DURING_WORK = 60;

    private static Feature make(int i) { return FeatureKind.inTurn(i).create(); }

    /**
     * Makes the i-th feature of the kinds in turn and changes it through every kind of setter it
     * has.
     */
    private static Feature makeAndChange(int kind, int i)
    {
        Feature f = make(kind);
        f.setColor(i % 2, 0.5f, 1, 1);
        FeatureKind.inTurn(kind).change(f, i);
        return f;
    }

    @Test
    void featuresComeAndGoOnThreadsWhileAnotherThreadRenders() throws Exception {
        AtomicBoolean stop = new AtomicBoolean();
        AtomicInteger frames = new AtomicInteger();
        Throwable[] renderFailure = {null};
        boolean[] rendering = {false};
        CyclicBarrier sceneReady = new CyclicBarrier(2);

        // The renderer owns its scene and the features in it; they are changed only on its thread.
        Thread renderer = new Thread(() -> {
            SceneHost host = null;
            List<Feature> shown = new ArrayList<>();
            try {
                host = System.getenv("DISPLAY") != null ? new SceneHost(64, 64) : null;
                rendering[0] = host != null;
                for (int kind = 0; kind < FeatureKind.values().length; kind++) {
                    Feature f = makeAndChange(kind, kind);
                    shown.add(f);
                    if (host != null) {
                        host.add(f);
                    }
                }
                if (host != null) {
                    host.render(); // lays out every glyph in use
                    frames.incrementAndGet();
                }
                sceneReady.await();
                while (!stop.get() && host != null) {
                    host.render();
                    frames.incrementAndGet();
                }
            } catch (Throwable t) {
                renderFailure[0] = t;
            } finally {
                if (host != null) {
                    host.close();
                }
                shown.forEach(Feature::close);
            }
        }, "renderer");
        renderer.start();
        sceneReady.await(60, TimeUnit.SECONDS);
        int framesBefore = frames.get();

        ExecutorService pool = Executors.newFixedThreadPool(WORKERS);
        try {
            AtomicInteger undestroyed = new AtomicInteger();
            List<Future<Integer>> work = new ArrayList<>();
            for (int w = 0; w < WORKERS; w++) {
                int worker = w;
                work.add(pool.submit(() -> {
                    // Go on past the cycles until the renderer has drawn enough frames meanwhile.
                    int i = 0;
                    for (; i < CYCLES_PER_WORKER
                            || (rendering[0] && frames.get() - framesBefore < FRAMES_DURING_WORK); i++) {
                        long watch;
                        try (Feature f = makeAndChange(worker + i, i)) {
                            watch = SceneProbe.watch(f.handle());
                        }
                        if (SceneProbe.deaths(watch) != 1) {
                            undestroyed.incrementAndGet();
                        }
                        SceneProbe.unwatch(watch);
                    }
                    return i;
                }));
            }
            int cycles = 0;
            for (Future<Integer> f : work) {
                cycles += f.get(120, TimeUnit.SECONDS);
            }
            stop.set(true);
            renderer.join(60_000);
            assertTrue(renderFailure[0] == null, "the renderer failed: " + renderFailure[0]);
            if (System.getenv("DISPLAY") != null) {
                assertTrue(rendering[0], "DISPLAY is set, yet the renderer had no scene");
                assertTrue(frames.get() - framesBefore >= FRAMES_DURING_WORK,
                        "frames drawn while the workers ran: " + (frames.get() - framesBefore));
            }
            System.out.println("ThreadsTest: " + WORKERS + " workers, " + cycles + " create/change/close cycles, "
                    + (frames.get() - framesBefore) + " frames drawn meanwhile");
            assertEquals(0, undestroyed.get(),
                    "features created and closed on the workers that were not destroyed exactly once");
        } finally {
            pool.shutdownNow();
        }
    }

    @Test
    void closeRacesRemovalFromAScene() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(2);
        long group = SceneProbe.newGroup();
        try {
            CyclicBarrier start = new CyclicBarrier(2);
            for (int i = 0; i < RACES; i++) {
                Feature f = make(i);
                long handle = f.handle();
                assertTrue(SceneProbe.addChild(group, handle), "addChild");
                assertEquals(2, SceneProbe.referenceCount(handle), "references once in the group");
                long watch = SceneProbe.watch(handle);
                Future<?> close = pool.submit(() -> {
                    start.await();
                    f.close();
                    return null;
                });
                Future<Boolean> remove = pool.submit(() -> {
                    start.await();
                    return SceneProbe.removeChild(group, handle);
                });
                close.get(30, TimeUnit.SECONDS);
                assertTrue(remove.get(30, TimeUnit.SECONDS), "removeChild found the node");
                assertEquals(1, SceneProbe.deaths(watch), "destructions in race " + i);
                SceneProbe.unwatch(watch);
                assertFalse(SceneProbe.hasChild(group, handle), "the node is left in the group in race " + i);
            }
            System.out.println("ThreadsTest: " + RACES + " races of close() against removeChild");
        } finally {
            pool.shutdownNow();
            SceneProbe.releaseGroup(group);
        }
    }

    @Test
    void closeFromManyThreadsReleasesOnce() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(CLOSERS);
        try {
            CyclicBarrier start = new CyclicBarrier(CLOSERS);
            for (int i = 0; i < RACES / 4; i++) {
                Feature f = make(i);
                long handle = f.handle();
                // Two references of the probe's own, so that a second release would show in the
                // count instead of destroying the node under the probe.
                SceneProbe.ref(handle);
                SceneProbe.ref(handle);
                long watch = SceneProbe.watch(handle);
                List<Future<?>> closes = new ArrayList<>();
                for (int c = 0; c < CLOSERS; c++) {
                    closes.add(pool.submit(() -> {
                        start.await();
                        f.close();
                        return null;
                    }));
                }
                for (Future<?> c : closes) {
                    c.get(30, TimeUnit.SECONDS);
                }
                assertTrue(f.isClosed(), "closed after the race");
                assertEquals(2, SceneProbe.referenceCount(handle),
                        "references after " + CLOSERS + " concurrent close() calls in race " + i);
                assertEquals(0, SceneProbe.deaths(watch), "destroyed under the probe's references in race " + i);
                SceneProbe.unref(handle);
                SceneProbe.unref(handle);
                assertEquals(1, SceneProbe.deaths(watch), "destructions in race " + i);
                SceneProbe.unwatch(watch);
            }
            System.out.println("ThreadsTest: " + RACES / 4 + " races of " + CLOSERS + " threads calling close()");
        } finally {
            pool.shutdownNow();
        }
    }
}

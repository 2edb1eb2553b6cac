package zel.libvelk.features.hardening;

import static org.junit.jupiter.api.Assertions.assertEquals;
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
 * a scene of other features. Every node must be destroyed exactly once and nothing may crash.
 * close() racing calls, other closes and removal from a scene is CloseRaceTest's.
 */
class ThreadsTest {
    private static final int WORKERS = 4;
    private static final int CYCLES_PER_WORKER = 1500;
    /** Frames the renderer draws, at least, while the workers run. */
    private static final int FRAMES_DURING_WORK = 60;

    private static Feature make(int i) {
        return FeatureKind.inTurn(i).create();
    }

    /**
     * Makes the i-th feature of the kinds in turn and changes it through every kind of setter it
     * has.
     */
    private static Feature makeAndChange(int kind, int i) {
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
}

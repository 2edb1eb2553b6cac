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
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.features.Text;

/**
 * Features used from several Java threads: created, changed and closed while another thread draws
 * a scene of other features. Every node must be destroyed exactly once and nothing may crash.
 * (close() racing calls, other closes and native code is CloseRaceTest's.)
 */
class ThreadsTest {
    private static final int WORKERS = 4;
    private static final int CYCLES_PER_WORKER = 1500;
    /** Frames the renderer draws, at least, while the workers run. */
    private static final int FRAMES_DURING_WORK = 60;

    private static Feature make(int kind) {
        switch (kind % 3) {
            case 0:
                return new Point3D();
            case 1:
                return new PointSet3D();
            default:
                return new Text();
        }
    }

    /** Changes a feature through every kind of setter it has. */
    private static void exercise(Feature f, int i) {
        f.setColor(i % 2, 0.5f, 1, 1);
        if (f instanceof Point3D p) {
            p.setPosition(i, -i, 0);
        } else if (f instanceof PointSet3D s) {
            for (int k = 0; k < 5; k++) {
                s.addPoint(k, i, -k);
            }
            s.setPointPosition(2, 1, 1, 1);
            s.removePoint(0);
            s.removePoint(i % 7);
        } else if (f instanceof Text t) {
            t.setText("label " + (i % 10));
            t.setCharacterSize(1 + i % 3);
            t.setAlignment(Text.AlignmentType.CENTER_CENTER);
            t.setPosition(0, 0, i % 5);
        }
    }

    @Test
    void featuresComeAndGoOnThreadsWhileAnotherThreadRenders() throws Exception {
        long destroyedBefore = HardeningProbe.destroyed();
        AtomicBoolean stop = new AtomicBoolean();
        AtomicInteger frames = new AtomicInteger();
        Throwable[] renderFailure = {null};
        boolean[] rendering = {false};
        CyclicBarrier sceneReady = new CyclicBarrier(2);

        // The renderer owns its scene and the features in it; they are changed only on its thread.
        Thread renderer = new Thread(() -> {
            long scene = HardeningProbe.newScene(64, 64);
            List<Feature> shown = new ArrayList<>();
            try {
                rendering[0] = scene != 0;
                for (int kind = 0; kind < 3; kind++) {
                    Feature f = make(kind);
                    exercise(f, kind);
                    shown.add(f);
                    if (scene != 0) {
                        HardeningProbe.sceneAdd(scene, f.handle());
                    }
                }
                if (scene != 0) {
                    frames.set(HardeningProbe.sceneFrame(scene)); // lays out every glyph in use
                }
                sceneReady.await();
                while (!stop.get() && scene != 0) {
                    frames.set(HardeningProbe.sceneFrame(scene));
                }
            } catch (Throwable t) {
                renderFailure[0] = t;
            } finally {
                if (scene != 0) {
                    HardeningProbe.deleteScene(scene);
                }
                shown.forEach(Feature::close);
            }
        }, "renderer");
        renderer.start();
        sceneReady.await(60, TimeUnit.SECONDS);
        int framesBefore = frames.get();

        ExecutorService pool = Executors.newFixedThreadPool(WORKERS);
        try {
            List<Future<Integer>> work = new ArrayList<>();
            for (int w = 0; w < WORKERS; w++) {
                int worker = w;
                work.add(pool.submit(() -> {
                    // Go on past the cycles until the renderer has drawn enough frames meanwhile.
                    int i = 0;
                    for (; i < CYCLES_PER_WORKER
                            || (rendering[0] && frames.get() - framesBefore < FRAMES_DURING_WORK); i++) {
                        try (Feature f = make(worker + i)) {
                            HardeningProbe.watch(f.handle());
                            exercise(f, i);
                        }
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
            long destroyed = HardeningProbe.destroyed() - destroyedBefore;
            System.out.println("ThreadsTest: " + WORKERS + " workers, " + cycles + " create/change/close cycles, "
                    + (frames.get() - framesBefore) + " frames drawn meanwhile");
            assertEquals(cycles, destroyed, "features created and closed on the workers, against destructions");
        } finally {
            pool.shutdownNow();
        }
    }
}

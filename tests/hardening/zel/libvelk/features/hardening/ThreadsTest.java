package zel.libvelk.features.hardening;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.FutureTask;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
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
 *
 * <p>Each thread runs as a task whose failure, or a wait past the bound, fails the test naming the
 * thread, what it was doing and where it stands, rather than leaving the others to wait for it.
 */
class ThreadsTest {
    private static final int WORKERS = 4;
    private static final int CYCLES_PER_WORKER = 1500;
    /** Frames the renderer draws, at least, while the workers run. */
    private static final int FRAMES_DURING_WORK = 60;
    /** A bound that no wait of a sound library comes near, even on a loaded machine. */
    private static final long GENEROUS_SECONDS = 120;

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

    /** A thread of the test, with what it is doing now, for the report of its failure. */
    private static final class Task {
        final FutureTask<Integer> future;
        final Thread thread;
        volatile String doing = "starting";

        Task(String name, TaskBody body) {
            future = new FutureTask<>(() -> {
                try {
                    return body.run(this);
                } catch (Throwable t) {
                    throw new AssertionError(name + " failed while " + doing + ": " + t, t);
                }
            });
            thread = new Thread(future, name);
            thread.setDaemon(true);
            thread.start();
        }

        /** Its result; its failure as thrown; a wait past the bound names where it stands. */
        int get(long seconds) throws Exception {
            try {
                return future.get(seconds, TimeUnit.SECONDS);
            } catch (ExecutionException e) {
                if (e.getCause() instanceof Error error) throw error;
                throw e;
            } catch (TimeoutException e) {
                throw new AssertionError(thread.getName() + " did not finish in " + seconds
                        + " s; it is " + doing + ", at " + Arrays.toString(thread.getStackTrace()));
            }
        }
    }

    private interface TaskBody {
        int run(Task self) throws Exception;
    }

    @Test
    void featuresComeAndGoOnThreadsWhileAnotherThreadRenders() throws Exception {
        AtomicBoolean stop = new AtomicBoolean();
        AtomicInteger frames = new AtomicInteger();
        boolean display = System.getenv("DISPLAY") != null;
        CountDownLatch sceneReady = new CountDownLatch(1);

        // The renderer owns its scene and the features in it; they are changed only on its thread.
        Task renderer = new Task("renderer", self -> {
            List<Feature> shown = new ArrayList<>();
            self.doing = "making its host";
            try (SceneHost host = display ? new SceneHost(64, 64) : null) {
                for (int kind = 0; kind < FeatureKind.values().length; kind++) {
                    self.doing = "making and adding a " + FeatureKind.inTurn(kind);
                    Feature f = makeAndChange(kind, kind);
                    shown.add(f);
                    if (host != null) host.add(f);
                }
                if (host != null) {
                    self.doing = "drawing its first frame";
                    host.render(); // lays out every glyph in use
                    frames.incrementAndGet();
                }
                sceneReady.countDown();
                self.doing = "drawing";
                while (!stop.get() && host != null) {
                    host.render();
                    frames.incrementAndGet();
                }
                self.doing = "closing its host";
            } finally {
                shown.forEach(Feature::close);
            }
            return frames.get();
        });
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(GENEROUS_SECONDS);
        while (!sceneReady.await(10, TimeUnit.MILLISECONDS)) {
            if (renderer.future.isDone()) renderer.get(0); // throws its failure
            if (System.nanoTime() > deadline) renderer.get(0); // names where it stands
        }
        int framesBefore = frames.get();

        AtomicInteger undestroyed = new AtomicInteger();
        List<Task> work = new ArrayList<>();
        try {
            for (int w = 0; w < WORKERS; w++) {
                int worker = w;
                work.add(new Task("worker " + w, self -> {
                    // Go on past the cycles until the renderer has drawn enough frames meanwhile,
                    // or has stopped (its own failure is reported then).
                    int i = 0;
                    for (; i < CYCLES_PER_WORKER
                            || (display && !renderer.future.isDone()
                                    && frames.get() - framesBefore < FRAMES_DURING_WORK); i++) {
                        self.doing = "cycle " + i + ", a " + FeatureKind.inTurn(worker + i);
                        long watch;
                        try (Feature f = makeAndChange(worker + i, i)) {
                            watch = SceneProbe.watch(f.handle());
                        }
                        if (SceneProbe.deaths(watch) != 1) undestroyed.incrementAndGet();
                        SceneProbe.unwatch(watch);
                    }
                    return i;
                }));
            }
            int cycles = 0;
            for (Task t : work) cycles += t.get(GENEROUS_SECONDS);
            int workFrames = frames.get() - framesBefore;
            stop.set(true);
            renderer.get(GENEROUS_SECONDS);
            if (display) {
                assertTrue(workFrames >= FRAMES_DURING_WORK, "frames drawn while the workers ran: " + workFrames);
            }
            System.out.println("ThreadsTest: " + WORKERS + " workers, " + cycles
                    + " create/change/close cycles, " + workFrames + " frames drawn meanwhile");
            assertEquals(0, undestroyed.get(),
                    "features created and closed on the workers that were not destroyed exactly once");
        } finally {
            stop.set(true);
        }
    }
}

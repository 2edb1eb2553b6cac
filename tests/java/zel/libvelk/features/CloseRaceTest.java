package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.Buffer;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.ThreadLocalRandom;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import org.junit.jupiter.api.Test;
import zel.libvelk.features.probe.FeatureKind;
import zel.libvelk.features.probe.PeerMethods;
import zel.libvelk.features.probe.SceneProbe;

/**
 * close() raced against every public method of every kind, from several threads at once, while
 * native code takes the node out of a scene. Every other round leaves the node to Java alone once
 * the scene has let go, so that a call still running after the release would touch freed memory
 * (which the sanitizer lane reports) and the node's destruction is watched: exactly one. The
 * rounds in between also put it into a keeping group, whose reference is the only one left after
 * the race if Java gave its own back exactly once. Calls that lose the race may only throw
 * IllegalStateException; a call that starts after a close() has returned must throw it; nothing
 * may crash.
 */
class CloseRaceTest {
    private static final int ROUNDS = 3000;
    private static final int CALLERS = 3;
    private static final int CLOSERS = 2;
    /** Longest wait of a closer before it closes, in spin-waits, so that closes land mid-call. */
    private static final int MAX_CLOSE_DELAY = 4000;

    private static final List<FeatureKind> KINDS = List.of(FeatureKind.values());

    /**
     * Points for the bulk calls: eight, so that after a setPoints() the removals that the other
     * callers can make before their next add still leave index 0 in the set.
     */
    private static final int SET_POINTS = 8;
    /** Points that each set starts a round with. */
    private static final int FIRST_POINTS = 50;

    /** A public method of a kind with arguments of the right types. */
    record Call(Method method, Object[] args) {
        void invoke(Feature f) throws Exception {
            // A buffer call moves the buffer's position, so every call gets a buffer of its own.
            Object[] fresh = args.clone();
            for (int i = 0; i < fresh.length; i++) {
                if (fresh[i] instanceof Buffer b) fresh[i] = b.duplicate();
            }
            try {
                method.invoke(f, fresh);
            } catch (InvocationTargetException e) {
                if (e.getCause() instanceof Exception cause) throw cause;
                if (e.getCause() instanceof Error cause) throw cause;
                throw e;
            }
        }
    }

    /** Every public instance method of the kind that reaches the node. */
    static List<Call> calls(Class<? extends Feature> kind) {
        List<Call> calls = new ArrayList<>();
        for (Method m : PeerMethods.reachingTheNode(kind)) calls.add(new Call(m, arguments(m)));
        return calls;
    }

    private static Object[] arguments(Method m) {
        return PeerMethods.arguments(m, SET_POINTS);
    }

    private static float[] points(int floats) {
        float[] xyz = new float[floats];
        for (int i = 0; i < floats; i++) xyz[i] = i * 0.25f;
        return xyz;
    }

    @Test
    void closeRacesEveryMethodOfEveryKindAndReleasesOnce() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(CALLERS + CLOSERS + 1);
        long keeper = SceneProbe.newGroup();
        long scene = SceneProbe.newGroup();
        AtomicLong completed = new AtomicLong();
        AtomicLong refused = new AtomicLong();
        try {
            List<List<Call>> callsOfKind = new ArrayList<>();
            List<Method> addPointsOfKind = new ArrayList<>();
            for (FeatureKind kind : KINDS) {
                callsOfKind.add(calls(kind.peer()));
                addPointsOfKind.add(PeerMethods.addPoints(kind.peer()));
            }
            CyclicBarrier start = new CyclicBarrier(CALLERS + CLOSERS + 1);
            for (int round = 0; round < ROUNDS; round++) {
                int kind = round % KINDS.size();
                Feature f = KINDS.get(kind).create();
                List<Call> calls = callsOfKind.get(kind);
                // A kind that holds points starts with some, so that most calls find theirs.
                Method addPoints = addPointsOfKind.get(kind);
                if (addPoints != null) addPoints.invoke(f, points(3 * FIRST_POINTS), 0, 3 * FIRST_POINTS);
                // Even rounds keep the node alive in a group; odd ones leave it to Java alone once
                // the scene has let go, so that a call still running after the release would touch
                // freed memory.
                boolean kept = round % 2 == 0;
                long h = f.handle();
                long watch = SceneProbe.watch(h);
                if (kept) assertTrue(SceneProbe.addChild(keeper, h), "addChild to the keeper");
                assertTrue(SceneProbe.addChild(scene, h), "addChild to the scene");
                AtomicBoolean closeReturned = new AtomicBoolean();
                // The closes wait until every caller has made a call on the live node, so that each
                // round races closes against calls in flight whatever the scheduler does.
                CountDownLatch called = new CountDownLatch(CALLERS);
                String where = f.getClass().getSimpleName() + (kept ? ", kept," : ", Java's alone,")
                        + " in round " + round;

                List<Future<?>> done = new ArrayList<>();
                for (int c = 0; c < CALLERS; c++) {
                    int first = c * calls.size() / CALLERS;
                    done.add(pool.submit(() -> {
                        start.await(30, TimeUnit.SECONDS);
                        for (int i = first; ; i++) {
                            Call call = calls.get(i % calls.size());
                            boolean afterClose = closeReturned.get();
                            try {
                                call.invoke(f);
                            } catch (IllegalStateException e) {
                                assertTrue(e.getMessage().contains("closed"),
                                        where + ": " + call.method().getName() + " threw " + e);
                                refused.incrementAndGet();
                                return null;
                            }
                            if (afterClose) {
                                fail(where + ": " + call.method().getName()
                                        + " started after close() had returned, and ran");
                            }
                            completed.incrementAndGet();
                            if (i == first) called.countDown();
                        }
                    }));
                }
                for (int c = 0; c < CLOSERS; c++) {
                    done.add(pool.submit(() -> {
                        start.await(30, TimeUnit.SECONDS);
                        assertTrue(called.await(60, TimeUnit.SECONDS),
                                where + ": a caller made no call in 60 s");
                        int delay = ThreadLocalRandom.current().nextInt(MAX_CLOSE_DELAY);
                        for (int i = 0; i < delay; i++) Thread.onSpinWait();
                        f.close();
                        closeReturned.set(true);
                        return null;
                    }));
                }
                Future<Boolean> removed = pool.submit(() -> {
                    start.await(30, TimeUnit.SECONDS);
                    return SceneProbe.removeChild(scene, h);
                });
                for (Future<?> d : done) d.get(60, TimeUnit.SECONDS);
                assertTrue(removed.get(60, TimeUnit.SECONDS), where + ": removeChild found the node");

                assertTrue(f.isClosed(), where + ": closed after the race");
                if (kept) {
                    assertEquals(1, SceneProbe.referenceCount(h),
                            where + ": references left once Java's is given back (the keeper's only)");
                    assertEquals(0, SceneProbe.deaths(watch), where + ": destroyed while the keeper holds it");
                    assertTrue(SceneProbe.removeChild(keeper, h), where + ": removeChild from the keeper");
                }
                // Without the keeper the node is gone by now: nothing else but the watch may touch it.
                assertEquals(1, SceneProbe.deaths(watch), where + ": destructions");
                SceneProbe.unwatch(watch);
            }
        } finally {
            pool.shutdownNow();
            SceneProbe.releaseGroup(keeper);
            SceneProbe.releaseGroup(scene);
        }
        System.out.println("CloseRaceTest: " + ROUNDS + " rounds, " + completed.get()
                + " calls ran on a live node, " + refused.get() + " refused with IllegalStateException");
    }
}

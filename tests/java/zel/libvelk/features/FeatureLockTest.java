package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.FutureTask;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.MethodSource;
import zel.libvelk.features.probe.FeatureKind;
import zel.libvelk.features.probe.PeerMethods;
import zel.libvelk.features.probe.SceneProbe;

/**
 * The lock that calls on one feature share: a call waits a bounded time whatever other threads
 * do, and a call of a withHandle action on its own feature is refused at once rather than left
 * waiting for itself. Every wait here is bounded by a time-out that only a call waiting for good
 * comes near; each such call runs on a daemon thread of its own, so that it fails its case
 * instead of hanging the run.
 */
class FeatureLockTest {
    /** A bound that no wait of a sound library comes near, even on a loaded machine. */
    private static final long GENEROUS_SECONDS = 60;
    /** Calls that the getter makes beside the looping setter. */
    private static final int GETTER_CALLS = 200;
    /** Points that each point kind starts with, so that every index call has a point at 0. */
    private static final int FIRST_POINTS = 8;

    /** Runs the task on a new daemon thread; its result, or its failure, within the bound. */
    private static <T> T within(String what, Callable<T> task) throws Exception {
        FutureTask<T> future = new FutureTask<>(task);
        Thread t = new Thread(future, what);
        t.setDaemon(true);
        t.start();
        try {
            return future.get(GENEROUS_SECONDS, TimeUnit.SECONDS);
        } catch (TimeoutException e) {
            throw new AssertionError(what + " did not return in " + GENEROUS_SECONDS
                    + " s; it stands at " + Arrays.toString(t.getStackTrace()));
        } catch (ExecutionException e) {
            if (e.getCause() instanceof Exception cause) throw cause;
            if (e.getCause() instanceof Error cause) throw cause;
            throw e;
        }
    }

    private static Feature withPoints(FeatureKind kind) {
        Feature f = kind.create();
        float[] xyz = new float[3 * FIRST_POINTS];
        if (f instanceof PointSet3D set) set.addPoints(xyz, 0, xyz.length);
        if (f instanceof PointCloud3D cloud) cloud.addPoints(xyz, 0, xyz.length);
        return f;
    }

    /** Spin-waits that an action of the looping thread holds its feature for: a long call. */
    private static final int LONG_CALL_SPINS = 2000;

    /**
     * One thread calls in a loop, with no pause between its calls, most of them long (an action
     * that holds the feature for a while, as a large setter's native does); another thread's
     * getters must all get in. Without turns the looping thread takes the lock back each time
     * before the waiting getter looks, and a getter waited tens of seconds.
     */
    @ParameterizedTest(name = "{0}")
    @EnumSource(FeatureKind.class)
    void aGetterGetsInBesideASetterCallingInALoop(FeatureKind kind) throws Exception {
        try (Feature f = kind.create()) {
            AtomicBoolean stop = new AtomicBoolean();
            AtomicLong sets = new AtomicLong();
            CountDownLatch looping = new CountDownLatch(1);
            FutureTask<Long> setter = new FutureTask<>(() -> {
                for (int i = 0; !stop.get(); i++) {
                    f.setColor(i & 1, 0.5f, 0.25f, 1);
                    f.withHandle(h -> {
                        for (int k = 0; k < LONG_CALL_SPINS; k++) Thread.onSpinWait();
                    });
                    if (sets.incrementAndGet() == 1000) looping.countDown();
                }
                return sets.get();
            });
            Thread setterThread = new Thread(setter, "looping setter");
            setterThread.setDaemon(true);
            setterThread.start();
            try {
                assertTrue(looping.await(GENEROUS_SECONDS, TimeUnit.SECONDS),
                        kind + ": the setter never made 1000 calls");
                int calls = within(kind + " getter beside a looping setter", () -> {
                    float[] rgba = new float[4];
                    for (int i = 0; i < GETTER_CALLS; i++) {
                        f.getColor(rgba, 0);
                        assertEquals(0.5f, rgba[1], "the colour's green, which every set keeps");
                        f.handle();
                    }
                    return GETTER_CALLS;
                });
                assertEquals(GETTER_CALLS, calls);
            } finally {
                stop.set(true);
            }
            setter.get(GENEROUS_SECONDS, TimeUnit.SECONDS);
        }
    }

    /** Waits until the thread stands in the named method, within the bound. */
    private static void awaitIn(Thread t, String method) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(GENEROUS_SECONDS);
        while (Arrays.stream(t.getStackTrace()).noneMatch(f -> f.getMethodName().equals(method))) {
            assertTrue(t.isAlive() && System.nanoTime() < deadline, t.getName() + " never reached " + method);
            Thread.sleep(1);
        }
    }

    /**
     * The order of turns, arranged: while one thread holds the feature, another's call comes and
     * waits (it stands in the lock's back-off); the holding thread then leaves and calls again at
     * once. The waiting call goes first: a thread that has just left never overtakes a call that
     * waited for it.
     */
    @ParameterizedTest(name = "{0}")
    @EnumSource(FeatureKind.class)
    void aWaitingCallGoesBeforeTheNextCallOfTheThreadThatLeft(FeatureKind kind) throws Exception {
        try (Feature f = kind.create()) {
            List<String> entered = Collections.synchronizedList(new ArrayList<>());
            CountDownLatch holding = new CountDownLatch(1);
            CountDownLatch leave = new CountDownLatch(1);
            FutureTask<Void> holder = new FutureTask<>(() -> {
                f.withHandle(h -> {
                    entered.add("holder");
                    holding.countDown();
                    try {
                        assertTrue(leave.await(GENEROUS_SECONDS, TimeUnit.SECONDS));
                    } catch (InterruptedException e) {
                        throw new AssertionError(e);
                    }
                });
                f.withHandle(h -> entered.add("holder again"));
                return null;
            });
            FutureTask<Void> waiter = new FutureTask<>(() -> {
                f.withHandle(h -> entered.add("waiter"));
                return null;
            });
            Thread holderThread = new Thread(holder, "holder");
            Thread waiterThread = new Thread(waiter, "waiter");
            holderThread.setDaemon(true);
            waiterThread.setDaemon(true);
            holderThread.start();
            assertTrue(holding.await(GENEROUS_SECONDS, TimeUnit.SECONDS), "the holder never got in");
            waiterThread.start();
            awaitIn(waiterThread, "backOff");
            leave.countDown();
            holder.get(GENEROUS_SECONDS, TimeUnit.SECONDS);
            waiter.get(GENEROUS_SECONDS, TimeUnit.SECONDS);
            assertEquals(List.of("holder", "waiter", "holder again"), entered, kind + ": the order of turns");
        }
    }

    /** A public method of a kind with arguments of the right types, called from an action. */
    record Call(FeatureKind kind, Method method) {
        void invoke(Feature f) throws Exception {
            try {
                method.invoke(f, PeerMethods.arguments(method, FIRST_POINTS));
            } catch (InvocationTargetException e) {
                if (e.getCause() instanceof Exception cause) throw cause;
                if (e.getCause() instanceof Error cause) throw cause;
                throw e;
            }
        }

        @Override
        public String toString() {
            return kind + "." + method.getName() + Arrays.toString(method.getParameterTypes());
        }
    }

    /** Every method of every kind that reaches the node, close() among them. */
    static Stream<Arguments> everyCallOfEveryKind() throws NoSuchMethodException {
        List<Arguments> cases = new ArrayList<>();
        for (FeatureKind kind : FeatureKind.values()) {
            for (Method m : PeerMethods.reachingTheNode(kind.peer())) {
                cases.add(Arguments.of(new Call(kind, m)));
            }
            cases.add(Arguments.of(new Call(kind, Feature.class.getMethod("close"))));
        }
        return cases.stream();
    }

    /**
     * A withHandle action that calls a method of its own feature (a getter, a setter, handle(), a
     * nested withHandle, close()) is told so at once, by IllegalStateException, rather than wait
     * for itself; it changes nothing, and once the action has returned the feature is open, its
     * calls run and a close() on another thread gives the node back.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("everyCallOfEveryKind")
    void anActionCallingItsOwnFeatureIsRefusedAtOnce(Call call) throws Exception {
        Feature f = withPoints(call.kind());
        long watch = SceneProbe.watch(f.handle());
        float[] red = {1, 0, 0, 1};
        f.setColor(red[0], red[1], red[2], red[3]);
        IllegalStateException refused = within(call + " inside withHandle", () -> {
            IllegalStateException[] thrown = {null};
            f.withHandle(h -> thrown[0] = assertThrows(IllegalStateException.class,
                    () -> call.invoke(f), call + " from inside the action"));
            return thrown[0];
        });
        assertTrue(refused.getMessage().contains("withHandle"),
                call + ": the refusal names the misuse: " + refused.getMessage());
        assertFalse(f.isClosed(), call + ": the feature was closed by the refused call");
        assertArrayEquals(red, f.getColor(), call + ": the refused call changed the colour");
        assertEquals(0, SceneProbe.deaths(watch), call + ": the node died");
        within(call.kind() + " close() on another thread after the refused call", () -> {
            f.close();
            return null;
        });
        assertEquals(1, SceneProbe.deaths(watch), call + ": destructions after close()");
        SceneProbe.unwatch(watch);
    }

    /**
     * An action that closes its own feature, and lets the refusal through: withHandle throws it,
     * and a close() that another thread began while the action ran gives the node back once the
     * action has ended, as closes from other threads do afterwards.
     */
    @ParameterizedTest(name = "{0}")
    @EnumSource(FeatureKind.class)
    void anActionClosingItsOwnFeatureIsRefusedAndACloseWaitingMeanwhileEnds(FeatureKind kind)
            throws Exception {
        Feature f = kind.create();
        long watch = SceneProbe.watch(f.handle());
        CountDownLatch inside = new CountDownLatch(1);
        FutureTask<Void> otherClose = new FutureTask<>(() -> {
            inside.await();
            f.close();
            return null;
        });
        Thread closer = new Thread(otherClose, "closer");
        closer.setDaemon(true);
        closer.start();
        IllegalStateException thrown = within(kind + " withHandle(h -> close())", () ->
                assertThrows(IllegalStateException.class, () -> f.withHandle(h -> {
                    inside.countDown();
                    // The closer is in close(), waiting for this action, once isClosed() is true.
                    while (!f.isClosed()) Thread.onSpinWait();
                    f.close();
                })));
        assertTrue(thrown.getMessage().contains("close()") && thrown.getMessage().contains("withHandle"),
                kind + ": the refusal names close() from inside withHandle: " + thrown.getMessage());
        otherClose.get(GENEROUS_SECONDS, TimeUnit.SECONDS);
        assertTrue(f.isClosed());
        assertEquals(1, SceneProbe.deaths(watch), kind + " destructions");
        SceneProbe.unwatch(watch);
        assertThrows(IllegalStateException.class, f::handle);
        f.close(); // again, from this thread: does nothing
    }

    /** Actions on other features may use them: only the feature that the action holds refuses. */
    @Test
    void anActionUsesOtherFeaturesFreely() throws Exception {
        try (Feature outer = FeatureKind.TEXT.create(); Feature inner = FeatureKind.POINT3D.create()) {
            long[] seen = {0, 0};
            within("nested withHandle of two features", () -> {
                outer.withHandle(h -> {
                    assertFalse(outer.isClosed());
                    assertTrue(outer.toString().contains(Long.toHexString(h)));
                    inner.setColor(0, 1, 0, 1);
                    inner.withHandle(g -> seen[1] = g);
                    seen[0] = h;
                });
                return null;
            });
            assertEquals(outer.handle(), seen[0]);
            assertEquals(inner.handle(), seen[1]);
            assertArrayEquals(new float[] {0, 1, 0, 1}, inner.getColor());
        }
    }
}

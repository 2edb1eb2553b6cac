package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.function.Supplier;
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
 * Who holds a feature and when it goes: the Java peer's one reference, a host's osg::Group, the
 * Cleaner. The probe plays the host and watches destruction with an osg::Observer.
 */
class LifecycleTest {
    @ParameterizedTest(name = "{0}")
    @EnumSource(FeatureKind.class)
    void aFeatureInAGroupOutlivesCloseAndGoesWithTheGroup(FeatureKind kind) {
        long group = SceneProbe.newGroup();
        Feature f = kind.create();
        long h = f.handle();
        long watch = SceneProbe.watch(h);
        try {
            assertEquals(1, SceneProbe.referenceCount(h), kind + " count after create");
            assertTrue(SceneProbe.addChild(group, h), "addChild by handle");
            assertEquals(2, SceneProbe.referenceCount(h), kind + " count inside a group");

            f.close();
            assertTrue(f.isClosed());
            assertEquals(0, SceneProbe.deaths(watch), kind + " destroyed while the group holds it");
            assertEquals(1, SceneProbe.referenceCount(h), kind + " count after close");
            assertTrue(SceneProbe.hasChild(group, h), kind + " no longer the group's child");
            assertEquals(1, SceneProbe.drawableCount(h), kind + " drawables after close");

            f.close();
            assertEquals(1, SceneProbe.referenceCount(h), kind + " count after a second close");

            assertTrue(SceneProbe.removeChild(group, h), "removeChild by handle");
            assertEquals(1, SceneProbe.deaths(watch), kind + " destructions once the group let go");
        } finally {
            SceneProbe.releaseGroup(group);
            SceneProbe.unwatch(watch);
        }
    }

    @Test
    void releasingTheGroupDestroysAClosedFeature() {
        long group = SceneProbe.newGroup();
        Text t = new Text();
        long watch = SceneProbe.watch(t.handle());
        try {
            SceneProbe.addChild(group, t.handle());
            t.close();
            assertEquals(0, SceneProbe.deaths(watch), "destroyed while in the group");
        } finally {
            SceneProbe.releaseGroup(group);
        }
        assertEquals(1, SceneProbe.deaths(watch), "destructions after the group went");
        SceneProbe.unwatch(watch);
    }

    @ParameterizedTest(name = "{0}")
    @EnumSource(FeatureKind.class)
    void closeDestroysAFeatureOnlyJavaHolds(FeatureKind kind) {
        Feature f = kind.create();
        long watch = SceneProbe.watch(f.handle());
        try {
            f.close();
            assertEquals(1, SceneProbe.deaths(watch), kind + " destructions after close");
            f.close();
            assertEquals(1, SceneProbe.deaths(watch), kind + " destructions after a second close");
        } finally {
            SceneProbe.unwatch(watch);
        }
    }

    /** One row per public method of each peer, with arguments of the right types. */
    static Stream<Arguments> publicMethods() {
        List<Arguments> rows = new ArrayList<>();
        for (FeatureKind kind : FeatureKind.values()) {
            Supplier<Feature> create = kind::create;
            for (Method m : PeerMethods.reachingTheNode(kind.peer())) {
                rows.add(Arguments.of(kind + "." + m.getName(), create, m));
            }
        }
        return rows.stream();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("publicMethods")
    void everyMethodAfterCloseThrowsIllegalStateException(String name, Supplier<Feature> create,
            Method m) {
        Feature f = create.get();
        long watch = SceneProbe.watch(f.handle());
        f.close();
        Object[] args = PeerMethods.arguments(m, 1);
        IllegalStateException e = assertThrows(IllegalStateException.class, () -> {
            try {
                m.invoke(f, args);
            } catch (java.lang.reflect.InvocationTargetException ite) {
                throw ite.getCause();
            }
        }, name + " after close");
        assertTrue(e.getMessage().contains("closed"), name + ": message " + e.getMessage());
        assertTrue(f.isClosed());
        assertTrue(f.toString().contains("closed"), "toString after close: " + f);
        assertEquals(1, SceneProbe.deaths(watch), name + ": destructions");
        SceneProbe.unwatch(watch);
    }

    /** Makes a feature, returns the watch on it and forgets the peer. */
    private static long[] abandoned(Supplier<Feature> create, long group) {
        Feature f = create.get();
        long h = f.handle();
        if (group != 0) SceneProbe.addChild(group, h);
        return new long[] {h, SceneProbe.watch(h)};
    }

    @ParameterizedTest(name = "{0}")
    @EnumSource(FeatureKind.class)
    void theCleanerReleasesAFeatureNeverClosed(FeatureKind kind) throws InterruptedException {
        long watch = abandoned(kind::create, 0)[1];
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(120);
        while (SceneProbe.deaths(watch) == 0 && System.nanoTime() < deadline) {
            System.gc();
            Thread.sleep(20);
        }
        assertEquals(1, SceneProbe.deaths(watch), kind + " destructions after it became unreachable");
        SceneProbe.unwatch(watch);
    }

    /** The Cleaner gives back Java's reference only: a host's group keeps the node. */
    @Test
    void theCleanerReleasesOnlyJavasReference() throws InterruptedException {
        long group = SceneProbe.newGroup();
        long[] node = abandoned(Point3D::new, group);
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(120);
        while (SceneProbe.referenceCount(node[0]) == 2 && System.nanoTime() < deadline) {
            System.gc();
            Thread.sleep(20);
        }
        assertEquals(1, SceneProbe.referenceCount(node[0]), "count once the peer was cleaned");
        assertEquals(0, SceneProbe.deaths(node[1]), "destroyed although the group holds it");
        assertTrue(SceneProbe.hasChild(group, node[0]), "still the group's child");
        SceneProbe.releaseGroup(group);
        assertEquals(1, SceneProbe.deaths(node[1]), "destructions after the group went");
        SceneProbe.unwatch(node[1]);
    }

    @ParameterizedTest(name = "{0}")
    @EnumSource(FeatureKind.class)
    void handleIsTheNodesAddressForNativeCode(FeatureKind kind) {
        try (Feature f = kind.create()) {
            long h = f.handle();
            assertEquals(h, f.handle(), "handle() is stable");
            assertEquals(kind.toString(), SceneProbe.featureClass(h),
                    "dynamic_cast from osg::Node*");
            assertTrue(f.toString().contains(Long.toHexString(h)), "toString " + f + " names the handle");
            assertFalse(f.isClosed());
        }
    }

    /** A close() on another thread waits for the action that holds the node open. */
    @ParameterizedTest(name = "{0}")
    @EnumSource(FeatureKind.class)
    void closeWaitsForWithHandle(FeatureKind kind) throws Exception {
        Feature f = kind.create();
        long watch = SceneProbe.watch(f.handle());
        CountDownLatch inside = new CountDownLatch(1);
        AtomicBoolean actionReturned = new AtomicBoolean();
        AtomicBoolean closedFirst = new AtomicBoolean();
        Thread closer = new Thread(() -> {
            try {
                inside.await();
            } catch (InterruptedException e) {
                return;
            }
            f.close();
            closedFirst.set(!actionReturned.get());
        });
        closer.start();
        f.withHandle(h -> {
            inside.countDown();
            // isClosed() turns true as soon as the closer is in close(), waiting for this action.
            while (!f.isClosed()) Thread.onSpinWait();
            assertEquals(0, SceneProbe.deaths(watch), "the node died inside withHandle");
            assertEquals(1, SceneProbe.referenceCount(h), "Java's reference, held inside withHandle");
            actionReturned.set(true);
        });
        closer.join(30_000);
        assertFalse(closedFirst.get(), "close() returned before the action had");
        assertEquals(1, SceneProbe.deaths(watch), kind + " destructions");
        SceneProbe.unwatch(watch);
    }
}

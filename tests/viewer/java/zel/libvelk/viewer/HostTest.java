package zel.libvelk.viewer;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;
import zel.libvelk.features.Feature;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointCloud3D;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.features.Text;
import zel.libvelk.scenehost.SceneHost;
import zel.libvelk.scenehost.SceneHost.Pick;

/**
 * The offscreen scene host from Java: frames into int[] and BufferedImage exactly as the frame's
 * pixels, picking by pixel, and a close() that is safe against every other method on any thread.
 */
class HostTest {
    private static final int W = 96;
    private static final int H = 64;

    private static SceneHost newHost() {
        assertNotNull(System.getenv("DISPLAY"), "rendering needs an X display (DISPLAY)");
        SceneHost host = new SceneHost(W, H);
        host.lookAt(0, 0, 40, 0, 0, 0, 0, 1, 0);
        return host;
    }

    @Test
    void framesIntoArraysAndImagesHoldTheFramesPixelsTopRowFirst() throws Exception {
        try (SceneHost host = newHost(); Point3D point = new Point3D();
                PointCloud3D cloud = new PointCloud3D()) {
            point.setPosition(-3f, 2f, 0f);
            point.setColor(0.25f, 0.5f, 1f, 1f);
            point.setPointSize(5);
            byte ff = (byte) 255;
            cloud.addPoints(new float[] {4f, -2f, 0f, 6f, 1f, 0f}, 0, 6,
                    new byte[] {ff, 0, 0, ff, 0, ff, 0, ff}, 0);
            cloud.setPointSize(3);
            host.add(point);
            host.add(cloud);
            int[] argb = host.renderToArray();
            assertEquals(W * H, argb.length);
            int lit = 0;
            for (int y = 0; y < H; y++) {
                for (int x = 0; x < W; x++) {
                    int[] p = host.pixel(x, H - 1 - y); // pixel() counts rows from the bottom
                    int want = 0xFF000000 | p[0] << 16 | p[1] << 8 | p[2];
                    assertEquals(want, argb[y * W + x], "pixel (" + x + ", " + y + ")");
                    if ((want & 0xFFFFFF) != 0) lit++;
                }
            }
            assertEquals(25 + 9 + 9, lit, "a 5 x 5 point and two 3 x 3 ones are lit");

            BufferedImage image = host.renderImage();
            assertEquals(W, image.getWidth());
            assertEquals(H, image.getHeight());
            for (int y = 0; y < H; y++) {
                for (int x = 0; x < W; x++) {
                    assertEquals(argb[y * W + x], image.getRGB(x, y), "image (" + x + ", " + y + ")");
                }
            }
            WindowSearch.save(image, "offscreen");
            int[] again = new int[W * H];
            assertTrue(host.lastFrameToArray(again));
            assertArrayEquals(argb, again);
            assertThrows(IllegalArgumentException.class, () -> host.renderToArray(new int[W]));
        }
    }

    @Test
    void aNewFrameSizeKeepsTheSceneItsCameraAndItsSettings() throws Exception {
        try (SceneHost host = newHost(); Point3D kept = new Point3D()) {
            Point3D closed = new Point3D();
            kept.setPosition(-3f, 0f, 0f);
            kept.setColor(0f, 1f, 0f, 1f);
            closed.setPosition(3f, 0f, 0f);  // drawn at the host's point size, set below
            closed.setColor(1f, 0f, 0f, 1f);
            host.add(kept);
            host.add(closed);
            closed.close();                  // the scene goes on drawing it
            host.setPointSize(3);
            host.setBackground(0f, 0f, 1f, 1f);
            host.render();
            double[] before = host.project(3, 0, 0);

            host.setFrameSize(2 * W, 2 * H);
            assertEquals(2 * W, host.width());
            assertEquals(2 * H, host.height());
            assertThrows(IllegalArgumentException.class, () -> host.renderToArray(new int[W * H]),
                    "an array of the old size is too short for the new frame");
            int[] argb = host.renderToArray();
            assertEquals(4 * W * H, argb.length);
            // The same camera (lookAt) at twice the size: every point lands twice as far out.
            double[] after = host.project(3, 0, 0);
            assertEquals(2 * before[0], after[0], 1.0, "x of the closed feature's point");
            assertEquals(2 * before[1], after[1], 1.0, "y of the closed feature's point");
            int red = 0;
            int green = 0;
            int blue = 0;
            for (int p : argb) {
                red += p == 0xFFFF0000 ? 1 : 0;
                green += p == 0xFF00FF00 ? 1 : 0;
                blue += p == 0xFF0000FF ? 1 : 0;
            }
            assertEquals(9, red, "the closed feature's point, 3 x 3 at the host's point size");
            assertEquals(9, green, "the open feature's point, 3 x 3");
            assertEquals(4 * W * H - 18, blue, "the background");
            Pick pick = host.pick((int) after[0], (int) (2 * H - after[1]));
            assertNotNull(pick, "a pick at the closed feature's point in the new frame");
            assertSame(closed, pick.feature());
            assertThrows(IllegalArgumentException.class, () -> host.setFrameSize(0, H));
        }
    }

    /** How many pixels of a frame are not black. */
    private static int lit(int[] argb) {
        int n = 0;
        for (int p : argb) if ((p & 0xFFFFFF) != 0) n++;
        return n;
    }

    @Test
    void eachPointKindDrawsRoundPointsAsDiscsWhenAskedAndSquaresOtherwise() {
        record Kind(String name, java.util.function.Supplier<Feature> make) {}
        List<Kind> kinds = List.of(new Kind("Point3D", Point3D::new), new Kind("PointSet3D", () -> {
            PointSet3D s = new PointSet3D();
            s.addPoints(new float[] {0.3f, 0.2f, 0f}, 0, 3);
            return s;
        }), new Kind("PointCloud3D", () -> {
            PointCloud3D c = new PointCloud3D();
            c.addPoints(new float[] {0.3f, 0.2f, 0f}, 0, 3, new byte[] {-1, -1, -1, -1}, 0);
            return c;
        }));
        try (SceneHost host = newHost()) {
            for (Kind kind : kinds) {
                Feature f = kind.make.get();
                try {
                    f.setColor(1, 1, 1, 1);
                    java.util.function.Consumer<Boolean> round;
                    if (f instanceof Point3D p) {
                        p.setPointSize(9);
                        round = p::setRoundPoints;
                        assertTrue(!p.getRoundPoints(), kind.name + ": square by default");
                    } else if (f instanceof PointSet3D s) {
                        s.setPointSize(9);
                        round = s::setRoundPoints;
                        assertTrue(!s.getRoundPoints(), kind.name + ": square by default");
                    } else {
                        PointCloud3D c = (PointCloud3D) f;
                        c.setPointSize(9);
                        round = c::setRoundPoints;
                        assertTrue(!c.getRoundPoints(), kind.name + ": square by default");
                    }
                    host.add(f);
                    assertEquals(81, lit(host.renderToArray()), kind.name + ": a 9 x 9 square");
                    round.accept(true);
                    int disc = lit(host.renderToArray());
                    assertTrue(disc > 0.85 * Math.PI * 81 / 4 && disc < 1.15 * Math.PI * 81 / 4,
                            kind.name + ": a disc of diameter 9 lights about 64 pixels, not " + disc);
                    round.accept(false);
                    assertEquals(81, lit(host.renderToArray()), kind.name + ": a square again");
                    host.remove(f);
                } finally {
                    f.close();
                }
            }
        }
    }

    @Test
    void aPickNamesTheFeatureAtAPixelAndThePointOfASetOrCloud() {
        try (SceneHost host = newHost(); Point3D point = new Point3D();
                PointSet3D set = new PointSet3D(); PointCloud3D cloud = new PointCloud3D();
                Text label = new Text()) {
            point.setPosition(-6f, 3f, 0f);
            point.setPointSize(5);
            set.addPoints(new float[] {-4f, -2f, 0f, -2f, -2f, 0f, 0f, -2f, 0f}, 0, 9);
            set.setPointSize(5);
            // Two cloud points on one ray: the nearer one, in front, is the one picked.
            cloud.addPoints(new float[] {4.5f, -2.25f, -5f, 4f, -2f, 0f, 6f, 2f, 0f}, 0, 9,
                    new byte[12], 0);
            cloud.setPointSize(5);
            label.setText("HH");
            label.setCharacterSize(2f);
            label.setAlignment(Text.AlignmentType.CENTER_CENTER);
            label.setPosition(3f, 4f, 0f);
            for (var f : List.of(point, set, cloud, label)) host.add(f);
            host.render();

            // A pick looks a few pixels about the pixel: also in the square's corner, (3, 3) off.
            record Case(Object feature, int index, double x, double y, double z, int off) {}
            List<Case> cases = List.of(new Case(point, -1, -6, 3, 0, 0),
                    new Case(set, 0, -4, -2, 0, 0), new Case(set, 2, 0, -2, 0, 0),
                    new Case(set, 2, 0, -2, 0, 3), new Case(cloud, 1, 4, -2, 0, 0),
                    new Case(cloud, 2, 6, 2, 0, 0), new Case(cloud, 2, 6, 2, 0, 3),
                    new Case(label, -1, 3, 4, 0, 0));
            for (Case c : cases) {
                double[] at = host.project(c.x, c.y, c.z);
                int x = (int) at[0] + c.off;
                int y = H - 1 - (int) at[1] + c.off;
                Pick pick = host.pick(x, y);
                assertNotNull(pick, c + ": nothing picked at (" + x + ", " + y + ")");
                assertSame(c.feature, pick.feature(), c + ": picked " + pick);
                assertEquals(c.index, pick.index(), c + ": picked " + pick);
                assertEquals(x, pick.x());
                assertEquals(y, pick.y());
            }
            assertNull(host.pick(0, 0), "nothing is drawn in the corner");
            assertNull(host.pick(W / 2, H - 1), "nothing is drawn at the bottom middle");
        }
    }

    /** Every method but close(), once each, on an open or closed host. */
    static List<Named> calls() {
        return List.of(new Named("render", SceneHost::render),
                new Named("renderFrames", h -> h.renderFrames(1)),
                new Named("renderToArray", SceneHost::renderToArray),
                new Named("renderImage", SceneHost::renderImage),
                new Named("lastFrameToArray", h -> h.lastFrameToArray(new int[W * H])),
                new Named("pixel", h -> h.pixel(1, 1)),
                new Named("project", h -> h.project(0, 0, 0)),
                new Named("pick", h -> h.pick(W / 2, H / 2)),
                new Named("setPointSize", h -> h.setPointSize(3)),
                new Named("setLighting", h -> h.setLighting(true)),
                new Named("setBackground", h -> h.setBackground(0, 0, 0, 1)),
                new Named("lookAt", h -> h.lookAt(0, 0, 40, 0, 0, 0, 0, 1, 0)),
                new Named("frameScene", SceneHost::frameScene),
                new Named("removeAll", SceneHost::removeAll),
                new Named("addRemove", h -> {
                    try (Point3D p = new Point3D()) {
                        h.remove(h.add(p));
                    }
                }),
                new Named("writeScene", h -> {
                    try {
                        Path file = Files.createTempFile("host", ".osgt");
                        try {
                            h.writeScene(file.toString());
                        } finally {
                            Files.delete(file);
                        }
                    } catch (java.io.IOException e) {
                        throw new java.io.UncheckedIOException(e);
                    }
                }));
    }

    record Named(String name, Consumer<SceneHost> call) {
        @Override
        public String toString() {
            return name;
        }
    }

    @Test
    void closeOnAnotherThreadEndsEveryCallCleanly() throws Exception {
        // Each outcome arranged: every call on an open host works; after close() each throws.
        SceneHost open = newHost();
        for (Named call : calls()) call.call.accept(open);
        open.close();
        for (Named call : calls()) {
            IllegalStateException e =
                    assertThrows(IllegalStateException.class, () -> call.call.accept(open), call.name);
            assertTrue(e.getMessage().contains("closed"), call + ": " + e.getMessage());
        }

        // Raced: a thread per method calls it in a loop, and close() comes once each has made a
        // call. However it falls, every call finishes or is refused as closed, nothing crashes,
        // and every caller ends.
        List<Named> calls = calls();
        for (int round = 0; round < 10; round++) {
            SceneHost host = newHost();
            CountDownLatch eachCalled = new CountDownLatch(calls.size());
            AtomicReference<Throwable> failed = new AtomicReference<>();
            Thread[] callers = new Thread[calls.size()];
            for (int t = 0; t < callers.length; t++) {
                Named call = calls.get(t);
                callers[t] = new Thread(() -> {
                    boolean counted = false;
                    try {
                        while (true) {
                            call.call.accept(host);
                            if (!counted) {
                                counted = true;
                                eachCalled.countDown();
                            }
                        }
                    } catch (IllegalStateException e) {
                        if (!e.getMessage().contains("closed")) failed.set(e);
                    } catch (Throwable e) {
                        failed.set(new AssertionError(call.name, e));
                    } finally {
                        if (!counted) eachCalled.countDown(); // refused at once: close() goes on
                    }
                }, call.name);
                callers[t].start();
            }
            assertTrue(eachCalled.await(120, TimeUnit.SECONDS), "every method was called");
            host.close();
            for (Thread t : callers) {
                t.join(TimeUnit.SECONDS.toMillis(120));
                assertTrue(!t.isAlive(), t.getName() + ": the caller did not end after close()");
            }
            if (failed.get() != null) throw new AssertionError("round " + round, failed.get());
            host.close(); // a second close does nothing
        }
    }
}

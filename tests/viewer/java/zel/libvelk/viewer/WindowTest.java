package zel.libvelk.viewer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static zel.libvelk.viewer.WindowSearch.await;
import static zel.libvelk.viewer.WindowSearch.awaitShown;
import static zel.libvelk.viewer.WindowSearch.run;
import static zel.libvelk.viewer.WindowSearch.save;
import static zel.libvelk.viewer.WindowSearch.windowImage;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.TreeSet;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.BooleanSupplier;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.scenehost.SceneHost;
import zel.libvelk.scenehost.SceneHost.Pick;
import zel.libvelk.scenehost.SceneHost.ThreadingModel;
import zel.libvelk.scenehost.SceneHost.WindowImage;

/**
 * The scene host's window in a real X server, driven by real input events (xdotool's XTEST):
 * a drag turns the camera and the picture follows the camera's matrices, a click names the
 * feature and the point under it, a key frames the scene, and every way to end the window ends
 * it, under each threading model, while another thread changes features all along. Every wait
 * is for a condition, with a generous time-out.
 */
class WindowTest {
    private static final long TIMEOUT_SECONDS = 90;
    private static final int W = 320;
    private static final int H = 240;
    private static final int RED = 0xFFFF0000;
    private static final int GREEN = 0xFF00FF00;
    private static final int BLUE = 0xFF0000FF;
    /** Set points, in a row: red, 9 pixels each. */
    private static final float[] ROW = {-2f, 0f, 0f, 0f, 0f, 0f, 2f, 0f, 0f};

    private static int titles;

    private SceneHost host;
    private PointSet3D set;
    private Point3D point;
    private String title;

    @BeforeEach
    void scene() {
        assertNotNull(System.getenv("DISPLAY"), "the window needs an X display (DISPLAY)");
        host = new SceneHost(64, 64);
        title = "velk-window-test-" + ProcessHandle.current().pid() + "-" + (++titles);
        host.setWindowTitle(title);
        set = new PointSet3D();
        set.addPoints(ROW, 0, ROW.length);
        set.setColor(1, 0, 0, 1);
        set.setPointSize(9);
        point = new Point3D();
        point.setPosition(0f, 1.5f, 0f);
        point.setColor(0, 1, 0, 1);
        point.setPointSize(9);
        host.add(set);
        host.add(point);
    }

    @AfterEach
    void close() {
        host.close();
        set.close();
        point.close();
    }

    // ---- helpers -------------------------------------------------------------------------

    private String windowId() throws IOException, InterruptedException {
        return WindowSearch.first(TIMEOUT_SECONDS, "--name", "^" + title + "$");
    }

    /**
     * Focuses the window and presses key until condition holds: a key that lands before the
     * focus does (the focus and the key come from two X clients) is pressed again, which for
     * these keys changes nothing more.
     */
    private void pressUntil(String id, String key, BooleanSupplier condition, String what)
            throws IOException, InterruptedException {
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(TIMEOUT_SECONDS);
        while (true) {
            // The window may end between the last look and these: their status is not the test.
            new ProcessBuilder("xdotool", "windowfocus", id).start()
                    .waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS);
            new ProcessBuilder("xdotool", "key", key).start()
                    .waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS);
            long again = System.nanoTime() + TimeUnit.SECONDS.toNanos(5);
            while (System.nanoTime() < again) {
                if (condition.getAsBoolean()) return;
                Thread.sleep(20);
            }
            if (System.nanoTime() > end) {
                throw new AssertionError("pressed " + key + " for " + TIMEOUT_SECONDS
                        + " s and waited for " + what);
            }
        }
    }

    /**
     * Where the window that the X server shows differs from the frame that the host drew: null
     * when every pixel matches (their red, green and blue; the window has no alpha), else the
     * sizes, or how many pixels differ, the rows and columns that hold them, and the first one.
     */
    private static String difference(BufferedImage frame, BufferedImage shown) {
        if (frame.getWidth() != shown.getWidth() || frame.getHeight() != shown.getHeight()) {
            return "the window shows " + shown.getWidth() + " x " + shown.getHeight()
                    + " pixels, the frame has " + frame.getWidth() + " x " + frame.getHeight();
        }
        int differ = 0;
        TreeSet<Integer> rows = new TreeSet<>();
        TreeSet<Integer> columns = new TreeSet<>();
        String first = null;
        for (int y = 0; y < frame.getHeight(); y++) {
            for (int x = 0; x < frame.getWidth(); x++) {
                int drawn = frame.getRGB(x, y) & 0xFFFFFF;
                int seen = shown.getRGB(x, y) & 0xFFFFFF;
                if (drawn == seen) continue;
                differ++;
                rows.add(y);
                columns.add(x);
                if (first == null) {
                    first = String.format("(%d, %d) drawn #%06x, shown #%06x", x, y, drawn, seen);
                }
            }
        }
        if (differ == 0) return null;
        return differ + " of " + frame.getWidth() * frame.getHeight() + " pixels differ, in rows "
                + rows.first() + " to " + rows.last() + " (" + rows.size() + " rows) and columns "
                + columns.first() + " to " + columns.last() + " (" + columns.size()
                + " columns); the first at " + first;
    }

    /**
     * Waits until the X server shows in the window every pixel of a frame that the host drew, of
     * the given size, edges included; saves both pictures and fails with the difference if it
     * never does. The scene does not change meanwhile, so every frame is the same.
     */
    private void awaitShowsTheFrame(String id, int width, int height, String name)
            throws IOException, InterruptedException {
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(TIMEOUT_SECONDS);
        while (true) {
            BufferedImage frame = capture().image();
            BufferedImage shown = windowImage(id);
            String differs = frame.getWidth() != width || frame.getHeight() != height
                    ? "the host drew a frame of " + frame.getWidth() + " x " + frame.getHeight()
                            + " pixels, not " + width + " x " + height
                    : difference(frame, shown);
            if (differs == null) return;
            if (System.nanoTime() > end) {
                save(frame, name + "-drawn");
                save(shown, name + "-shown");
                throw new AssertionError("waited " + TIMEOUT_SECONDS + " s for the window to show"
                        + " the host's " + width + " x " + height + " frame: " + differs);
            }
            Thread.sleep(20);
        }
    }

    /** How many pixels of the (2r+1)^2 square around (x, y) are of colour. */
    private static int count(BufferedImage image, double x, double y, int r, int colour) {
        int n = 0;
        for (int j = (int) y - r; j <= (int) y + r; j++) {
            for (int i = (int) x - r; i <= (int) x + r; i++) {
                if (i >= 0 && j >= 0 && i < image.getWidth() && j < image.getHeight()
                        && image.getRGB(i, j) == colour) {
                    n++;
                }
            }
        }
        return n;
    }

    private static int countAll(BufferedImage image, int colour) {
        return count(image, image.getWidth() / 2, image.getHeight() / 2,
                Math.max(image.getWidth(), image.getHeight()), colour);
    }

    private WindowImage capture() {
        WindowImage frame = host.captureWindow();
        assertNotNull(frame, "the window drew no frame to read back");
        return frame;
    }

    private static String at(double[] p) {
        return String.format("(%.1f, %.1f)", p[0], p[1]);
    }

    // ---- the mouse and the keys ----------------------------------------------------------

    @Test
    void aDragTurnsTheSceneAsTheCamerasMatricesSay() throws Exception {
        host.show(W, H);
        String id = windowId();
        WindowImage before = capture();
        // Point 2 of the set, away from the centre about which the trackball turns.
        double[] p0 = before.project(2, 0, 0);
        // The whole 9 x 9 square lies within a pixel of where the matrices put the point (a
        // centre on a pixel edge may round either way).
        assertEquals(81, count(before.image(), p0[0], p0[1], 5, RED),
                "the red point is a 9 x 9 square around " + at(p0) + " before the drag");
        save(before.image(), "drag-before");
        // The window shows the frames: the X server holds the same squares, where they were drawn.
        BufferedImage shown = awaitShown(id, image -> image.getWidth() == W && image.getHeight() == H
                && count(image, p0[0], p0[1], 5, RED) == 81 && countAll(image, RED) == 3 * 81
                && countAll(image, GREEN) == 81, "the three red and one green 9 x 9 squares");
        save(shown, "drag-before-shown");

        run("xdotool", "mousemove", "--window", id, "160", "120", "mousedown", "1");
        for (int step = 1; step <= 6; step++) {
            run("xdotool", "mousemove", "--window", id, String.valueOf(160 + 10 * step),
                    String.valueOf(120 + 6 * step));
        }
        run("xdotool", "mouseup", "1");
        AtomicReference<WindowImage> after = new AtomicReference<>();
        double[] view0 = before.viewMatrix();
        await(() -> {
            after.set(capture());
            return !java.util.Arrays.equals(view0, after.get().viewMatrix());
        }, "the drag to move the camera");
        // The camera stays where the mouse let it go: a frame after the release shows it still.
        WindowImage turned = capture();
        assertTrue(java.util.Arrays.equals(after.get().viewMatrix(), turned.viewMatrix())
                        || !java.util.Arrays.equals(view0, turned.viewMatrix()),
                "the camera moved back");
        save(turned.image(), "drag-after");
        double[] p1 = turned.project(2, 0, 0);
        double moved = Math.hypot(p1[0] - p0[0], p1[1] - p0[1]);
        assertTrue(moved > 5, "the point moved " + moved + " px: " + at(p0) + " to " + at(p1));
        assertEquals(81, count(turned.image(), p1[0], p1[1], 5, RED),
                "after the drag the red square is where the new matrices put it, " + at(p1));
        if (moved > 12) {
            assertEquals(0, count(turned.image(), p0[0], p0[1], 1, RED),
                    "nothing red is left at " + at(p0));
        }
    }

    @Test
    void aClickNamesTheFeatureAndThePointUnderIt() throws Exception {
        BlockingQueue<Pick> picks = new LinkedBlockingQueue<>();
        AtomicReference<String> thread = new AtomicReference<>();
        host.setPickListener(pick -> {
            thread.set(Thread.currentThread().getName());
            picks.add(pick);
            // A listener may change features: the frame gate is not held here.
            set.setColor(0, 0, 1, 1);
        });
        host.show(W, H);
        String id = windowId();
        WindowImage frame = capture();
        double[] third = frame.project(2, 0, 0);
        run("xdotool", "mousemove", "--window", id, String.valueOf((int) third[0]),
                String.valueOf((int) third[1]), "click", "1");
        Pick pick = picks.poll(TIMEOUT_SECONDS, TimeUnit.SECONDS);
        assertNotNull(pick, "no pick reported for a click on point 2 at " + at(third));
        assertSame(set, pick.feature(), "the clicked feature: " + pick);
        assertEquals(2, pick.index(), "the clicked point: " + pick);
        assertEquals(SceneHost.RENDER_THREAD, thread.get());
        await(() -> countAll(capture().image(), BLUE) == 3 * 81,
                "the listener's recolour to show in the window");

        double[] green = frame.project(0, 1.5, 0);
        run("xdotool", "mousemove", "--window", id, String.valueOf((int) green[0]),
                String.valueOf((int) green[1]), "click", "1");
        pick = picks.poll(TIMEOUT_SECONDS, TimeUnit.SECONDS);
        assertNotNull(pick, "no pick reported for a click on the Point3D at " + at(green));
        assertSame(point, pick.feature(), "the clicked feature: " + pick);
        assertEquals(-1, pick.index(), "a Point3D has no index: " + pick);

        // On demand, from this thread, and nothing where nothing is drawn.
        Pick first = host.pick((int) frame.project(-2, 0, 0)[0], (int) frame.project(-2, 0, 0)[1]);
        assertNotNull(first);
        assertSame(set, first.feature());
        assertEquals(0, first.index());
        assertNull(host.pick(5, 5), "nothing is drawn in the corner");

        // The listener is told of a click on nothing too, with no feature.
        run("xdotool", "mousemove", "--window", id, "5", "5", "click", "1");
        pick = picks.poll(TIMEOUT_SECONDS, TimeUnit.SECONDS);
        assertNotNull(pick, "no pick reported for a click on nothing at (5, 5)");
        assertEquals(new Pick(null, -1, 5, 5), pick, "a click on nothing");
    }

    @Test
    void fFramesTheWholeSceneAndTheWindowResizes() throws Exception {
        host.show(W, H);
        String id = windowId();
        point.setPosition(0f, 60f, 0f); // far above the view that the window opened with
        // Changes land before the frames that follow them: the next frame shows the move.
        assertEquals(0, countAll(capture().image(), GREEN), "the moved point is out of view");
        pressUntil(id, "f", () -> {
            BufferedImage image = capture().image();
            return countAll(image, GREEN) > 0 && countAll(image, RED) > 0;
        }, "'f' to bring the whole scene, the far point too, into view");
        WindowImage framed = capture();
        save(framed.image(), "framed");
        double[] p = framed.project(0, 60, 0);
        assertTrue(count(framed.image(), p[0], p[1], 4, GREEN) > 0,
                "the far point draws where the framing camera puts it, " + at(p));

        run("xdotool", "windowsize", id, "400", "300");
        await(() -> capture().image().getWidth() == 400, "the window to be 400 pixels wide");
        WindowImage resized = capture();
        assertEquals(300, resized.image().getHeight());
        double[] q = resized.project(2, 0, 0);
        assertTrue(count(resized.image(), q[0], q[1], 4, RED) > 0,
                "after the resize the red point draws where the matrices put it, " + at(q));
        save(resized.image(), "resized");
        awaitShown(id, image -> image.getWidth() == 400 && count(image, q[0], q[1], 4, RED) > 0,
                "the resized frame, the red point at " + at(q));
    }

    /**
     * The window shows all of every frame: each pixel that the X server holds, the edge rows and
     * columns too, is the host's, at the size it opened with and after resizes to a larger and
     * to a smaller, odd size. The background is not black, so that a row or column that the
     * window never received (black in the X server) differs from the frame.
     */
    @Test
    void theWindowShowsEveryPixelOfTheHostsFrameAlsoAfterAResize() throws Exception {
        host.setBackground(0.25f, 0.5f, 0.75f, 1f);
        host.show(W, H);
        String id = windowId();
        awaitShowsTheFrame(id, W, H, "whole-frame");
        int[][] sizes = {{400, 300}, {161, 97}};
        for (int[] size : sizes) {
            run("xdotool", "windowsize", id, String.valueOf(size[0]), String.valueOf(size[1]));
            awaitShowsTheFrame(id, size[0], size[1], "whole-frame-" + size[0] + "x" + size[1]);
        }
    }

    // ---- every way to end the window, under each threading model --------------------------

    enum End { ESCAPE, DESTROY_WINDOW, WM_DELETE_WINDOW, HOST_CLOSE }

    static List<Arguments> endings() {
        List<Arguments> cases = new ArrayList<>();
        for (ThreadingModel model : ThreadingModel.values()) {
            for (End end : End.values()) {
                cases.add(Arguments.of(model, end));
            }
        }
        return cases;
    }

    @ParameterizedTest(name = "{0}, {1}")
    @MethodSource("endings")
    void theWindowEndsCleanlyWhileJavaChangesFeatures(ThreadingModel model, End end)
            throws Exception {
        host.setThreadingModel(model);
        host.show(W, H);
        String id = windowId();
        AtomicBoolean stop = new AtomicBoolean();
        AtomicLong changes = new AtomicLong();
        AtomicReference<Throwable> failed = new AtomicReference<>();
        Thread changer = new Thread(() -> {
            try {
                float[] xyz = new float[3];
                for (int i = 0; !stop.get(); i++) {
                    point.setPosition(0f, 1.5f + (i % 10) / 10f, 0f);
                    xyz[0] = (i % 7) / 7f;
                    set.setPointPositions(1, xyz, 0, 3);
                    changes.incrementAndGet();
                }
            } catch (Throwable t) {
                failed.set(t);
            }
        }, "changer");
        changer.start();
        try {
            // Frames and changes interleave.
            assertNotNull(capture());
            long seen = changes.get();
            await(() -> changes.get() > seen || failed.get() != null,
                    "changes to go on while the window draws");
            if (failed.get() != null) throw new AssertionError("changes failed", failed.get());
            switch (end) {
                case ESCAPE -> pressUntil(id, "Escape", () -> !host.isShowing(),
                        "Escape to end the window");
                case DESTROY_WINDOW -> run("xdotool", "windowclose", id);
                case WM_DELETE_WINDOW -> run(System.getProperty("velk.wmDelete"), id);
                case HOST_CLOSE -> {
                    Thread closer = new Thread(host::close, "closer");
                    closer.start();
                    closer.join(TimeUnit.SECONDS.toMillis(TIMEOUT_SECONDS));
                    assertFalse(closer.isAlive(), "close() from another thread returned");
                }
            }
            assertTrue(host.awaitClosed(TIMEOUT_SECONDS, TimeUnit.SECONDS),
                    "the window ended after " + end);
            assertFalse(host.isShowing());
            // Nothing is left holding the frame gate: changes go on, and so do frames.
            long after = changes.get();
            await(() -> changes.get() > after + 100, "changes to go on after the window ended");
            if (end != End.HOST_CLOSE) {
                host.render();
                host.show(W, H); // and a window opens again
                assertNotNull(capture());
            } else {
                assertThrows(IllegalStateException.class, host::render);
            }
        } finally {
            stop.set(true);
            changer.join(TimeUnit.SECONDS.toMillis(TIMEOUT_SECONDS));
        }
        assertFalse(changer.isAlive(), "the changing thread ended");
        if (failed.get() != null) {
            throw new AssertionError("the changing thread failed", failed.get());
        }
    }
}

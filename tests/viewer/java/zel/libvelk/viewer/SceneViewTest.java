package zel.libvelk.viewer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static zel.libvelk.viewer.WindowSearch.await;
import static zel.libvelk.viewer.WindowSearch.awaitShown;
import static zel.libvelk.viewer.WindowSearch.run;
import static zel.libvelk.viewer.WindowSearch.save;
import static zel.libvelk.viewer.WindowSearch.windowImage;

import java.awt.BorderLayout;
import java.awt.GridLayout;
import java.awt.image.BufferedImage;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import javax.swing.JFrame;
import javax.swing.SwingUtilities;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.scenehost.SceneHost;
import zel.libvelk.scenehost.SceneView;

/**
 * The Swing component in a real X server, driven by real input events (xdotool's XTEST), read
 * back as the X server shows the window: a click names the feature and the point under it, a
 * left drag turns the scene (a row of points seen across turns about its middle: the middle
 * stays, the row shortens and its near end grows longer than its far end), a key frames it
 * again, a resize draws at the new size, two views share a feature, and a disposed window
 * leaves no render thread behind.
 */
class SceneViewTest {
    private static final long TIMEOUT_SECONDS = 90;
    static final int W = 240;
    static final int H = 160;
    private static final int RED = 0xFFFF0000;
    /** Three points in a row along x, red, 9 pixels each. */
    private static final float[] ROW = {-2f, 0f, 0f, 0f, 0f, 0f, 2f, 0f, 0f};

    private static int titles;

    private final List<SceneHost> hosts = new ArrayList<>();
    private PointSet3D row;
    private JFrame frame;
    private String title;

    @BeforeEach
    void scene() {
        assertNotNull(System.getenv("DISPLAY"), "the views need an X display (DISPLAY)");
        row = new PointSet3D();
        row.addPoints(ROW, 0, ROW.length);
        row.setColor(1, 0, 0, 1);
        row.setPointSize(9);
        title = "velk-view-test-" + ProcessHandle.current().pid() + "-" + (++titles);
    }

    @AfterEach
    void close() throws Exception {
        if (frame != null) {
            SwingUtilities.invokeAndWait(frame::dispose);
        }
        hosts.forEach(SceneHost::close);
        row.close();
    }

    private SceneHost host() {
        SceneHost host = new SceneHost(W, H);
        host.add(row);
        hosts.add(host);
        return host;
    }

    /** Shows the views side by side in a frame of the test's title; returns its X window. */
    private String show(SceneView... views) throws Exception {
        SwingUtilities.invokeAndWait(() -> {
            frame = new JFrame(title);
            frame.setLayout(views.length == 1 ? new BorderLayout() : new GridLayout(1, 0));
            for (SceneView view : views) {
                frame.add(view);
            }
            frame.pack();
            frame.setLocation(0, 0);
            frame.setVisible(true);
        });
        return WindowSearch.first(TIMEOUT_SECONDS, "--name", "^" + title + "$");
    }

    /**
     * The red squares of the image, left to right, as {centre x, centre y, pixels}: runs of
     * columns holding red pixels.
     */
    static List<double[]> squares(BufferedImage image) {
        List<double[]> found = new ArrayList<>();
        double[] open = null;
        for (int x = 0; x < image.getWidth(); x++) {
            int n = 0;
            double ys = 0;
            for (int y = 0; y < image.getHeight(); y++) {
                if (image.getRGB(x, y) == RED) {
                    n++;
                    ys += y;
                }
            }
            if (n == 0) {
                open = null;
                continue;
            }
            if (open == null) {
                open = new double[3];
                found.add(open);
            }
            open[0] += (double) x * n;
            open[1] += ys;
            open[2] += n;
        }
        for (double[] s : found) {
            s[0] = s[0] / s[2] + 0.5;
            s[1] = s[1] / s[2] + 0.5;
        }
        return found;
    }

    static String describe(List<double[]> squares) {
        StringBuilder out = new StringBuilder();
        for (double[] s : squares) {
            out.append(String.format("(%.1f, %.1f: %d px) ", s[0], s[1], (int) s[2]));
        }
        return out.toString().trim();
    }

    /** The row seen whole: three squares of 9 x 9 pixels. */
    static boolean wholeRow(BufferedImage image) {
        List<double[]> s = squares(image);
        return s.size() == 3 && s.stream().allMatch(q -> q[2] == 81);
    }

    @Test
    void aClickNamesThePointAndADragTurnsTheSceneAndAKeyFramesIt() throws Exception {
        SceneHost host = host();
        BlockingQueue<SceneHost.Pick> picks = new LinkedBlockingQueue<>();
        BlockingQueue<String> threads = new LinkedBlockingQueue<>();
        host.setPickListener(pick -> {
            threads.add(Thread.currentThread().getName());
            picks.add(pick);
        });
        SceneView view = new SceneView(host);
        String id = show(view);
        BufferedImage framed = awaitShown(id, SceneViewTest::wholeRow, "the row framed");
        List<double[]> before = squares(framed);
        assertEquals(W / 2.0, before.get(1)[0], 1.0, "the framed row's middle point is in the middle");

        // A click on the right-hand point.
        clickNamesPoint2(id, before, picks, row);
        assertTrue(threads.take().startsWith(SceneView.RENDER_THREAD_PREFIX),
                "the listener runs on the view's render thread");

        // A left drag to the right turns the row about its middle, a vertical axis.
        BufferedImage turned = dragTurns(id, before);
        double spread = before.get(2)[0] - before.get(0)[0];
        save(turned, "view-turned");
        assertTrue(picks.isEmpty(), "the drag was no click: " + picks);

        // Space frames the row again, as it was.
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(TIMEOUT_SECONDS);
        BufferedImage again;
        do {
            new ProcessBuilder("xdotool", "windowfocus", id).start()
                    .waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS);
            run("xdotool", "mousemove", "--window", id, "5", "5", "click", "1", "key", "space");
            Thread.sleep(200);
            again = windowImage(id);
            assertTrue(System.nanoTime() < end, "space did not frame the row again: "
                    + describe(squares(again)));
        } while (!wholeRow(again)
                || Math.abs(squares(again).get(2)[0] - squares(again).get(0)[0] - spread) > 1);
        // The clicks in the empty corner reached the listener too, as clicks on nothing.
        SceneHost.Pick nothing = picks.poll(TIMEOUT_SECONDS, TimeUnit.SECONDS);
        assertEquals(new SceneHost.Pick(null, -1, 5, 5), nothing, "a click on nothing");
    }

    @Test
    void aResizedViewDrawsAtItsNewSize() throws Exception {
        SceneHost host = host();
        SceneView view = new SceneView(host);
        String id = show(view);
        awaitShown(id, SceneViewTest::wholeRow, "the row framed");
        run("xdotool", "windowsize", id, "400", "300");
        await(() -> view.getWidth() == 400 && view.getHeight() == 300,
                "the layout to give the view 400 x 300");
        // Drawn at 400 x 300, not stretched from 240 x 160: 9 x 9 squares, the middle one in the
        // middle of the new size.
        awaitShown(id, image -> wholeRow(image)
                        && Math.abs(squares(image).get(1)[0] - 200) <= 1
                        && Math.abs(squares(image).get(1)[1] - 150) <= 1,
                "the row framed at 400 x 300");
        assertEquals(400, host.width(), "the host draws at the view's width");
        assertEquals(300, host.height(), "the host draws at the view's height");
    }

    @Test
    void twoViewsShareAFeatureAndADisposedWindowLeavesNoThread() throws Exception {
        SceneHost first = host();
        SceneHost second = host();
        SceneView left = new SceneView(first);
        SceneView right = new SceneView(second);
        String id = show(left, right);
        awaitShown(id, image -> squares(image).size() == 6
                        && squares(image).stream().allMatch(q -> q[2] == 81),
                "the row in both views");
        await(() -> viewThreads() == 2, "each view to draw on a render thread of its own");

        SwingUtilities.invokeAndWait(frame::dispose);
        left.awaitClosed();
        right.awaitClosed();
        await(() -> viewThreads() == 0, "the render threads to end");
        // The hosts are their owner's: still open, still drawing.
        first.render();
        second.render();
    }

    /** Clicks on the right-hand square of the row and sees the pick name the row's point 2. */
    static void clickNamesPoint2(String id, List<double[]> squares,
            BlockingQueue<SceneHost.Pick> picks, PointSet3D row) throws Exception {
        double[] right = squares.get(2);
        run("xdotool", "mousemove", "--window", id, String.valueOf((int) right[0]),
                String.valueOf((int) right[1]), "click", "1");
        SceneHost.Pick pick = picks.poll(TIMEOUT_SECONDS, TimeUnit.SECONDS);
        assertNotNull(pick, "the click reached no pick listener");
        assertSame(row, pick.feature(), "the click names the row");
        assertEquals(2, pick.index(), "the click names the row's point 2");
    }

    /**
     * Drags with the left button from the middle 60 pixels to the right and waits until the row
     * of squares framed as before shows turned about its middle, a vertical axis: the middle
     * stays, the row shortens, and its near arm grows longer than its far arm (a zoom would
     * keep them equal, a pan would move the middle).
     */
    static BufferedImage dragTurns(String id, List<double[]> before) throws Exception {
        run("xdotool", "mousemove", "--window", id, String.valueOf(W / 2), String.valueOf(H / 2),
                "mousedown", "1");
        for (int step = 1; step <= 6; step++) {
            run("xdotool", "mousemove", "--window", id, String.valueOf(W / 2 + 10 * step),
                    String.valueOf(H / 2));
        }
        run("xdotool", "mouseup", "1");
        double mid = before.get(1)[0];
        double spread = before.get(2)[0] - before.get(0)[0];
        return awaitShown(id, image -> {
            List<double[]> s = squares(image);
            if (s.size() != 3) {
                return false;
            }
            double leftArm = s.get(1)[0] - s.get(0)[0];
            double rightArm = s.get(2)[0] - s.get(1)[0];
            return Math.abs(s.get(1)[0] - mid) <= 2 && leftArm + rightArm < 0.8 * spread
                    && Math.abs(leftArm - rightArm) > 0.15 * Math.max(leftArm, rightArm);
        }, "the row turned about its middle (shorter, its near arm longer than its far arm)");
    }

    static long viewThreads() {
        return Thread.getAllStackTraces().keySet().stream()
                .filter(t -> t.isAlive() && t.getName().startsWith(SceneView.RENDER_THREAD_PREFIX))
                .count();
    }
}

package zel.libvelk.bench;

import java.awt.Graphics;
import java.awt.image.BufferedImage;
import java.util.Arrays;
import java.util.Locale;
import javax.swing.JFrame;
import javax.swing.SwingUtilities;
import zel.libvelk.features.PointCloud3D;
import zel.libvelk.scenehost.SceneHost;
import zel.libvelk.scenehost.SceneView;

/**
 * What a SceneView costs the event dispatch thread: the time of one paint of the view while its
 * render thread draws, side by side with the time of one offscreen frame of the same host, for
 * clouds of growing size. A paint copies the newest frame and never waits for a draw, so its
 * time should stay flat while the frame's grows.
 */
public final class SceneViewPaintBench {
    private static final int W = 640;
    private static final int H = 480;
    private static final int FRAMES = 20;
    private static final int PAINTS = 200;

    private SceneViewPaintBench() {}

    public static void main(String[] args) throws Exception {
        System.out.println("| points | offscreen frame, median (spread) | EDT paint, median (spread)"
                + " | paint / frame |");
        System.out.println("|---|---|---|---|");
        for (int n : new int[] {100_000, 1_000_000, 4_000_000}) {
            run(n);
        }
    }

    private static void run(int n) throws Exception {
        try (SceneHost host = new SceneHost(W, H); PointCloud3D cloud = new PointCloud3D()) {
            float[] xyz = Stats.spiral(n, 0);
            byte[] rgba = new byte[4 * n];
            Arrays.fill(rgba, (byte) -1);
            cloud.addPoints(xyz, 0, xyz.length, rgba, 0);
            host.add(cloud);
            double[] frames = new double[FRAMES];
            int[] argb = new int[W * H];
            for (int i = 0; i < FRAMES; i++) {
                long start = System.nanoTime();
                host.renderToArray(argb);
                frames[i] = (System.nanoTime() - start) / 1e6;
            }
            SceneView view = new SceneView(host);
            JFrame[] frame = new JFrame[1];
            SwingUtilities.invokeAndWait(() -> {
                frame[0] = new JFrame("SceneViewPaintBench");
                frame[0].add(view);
                frame[0].pack();
                frame[0].setVisible(true);
            });
            // The view's first frames, before the paints are timed.
            Thread.sleep(3 * (long) Stats.median(frames) + 500);
            BufferedImage into = new BufferedImage(W, H, BufferedImage.TYPE_INT_ARGB);
            double[] paints = new double[PAINTS];
            for (int i = 0; i < PAINTS; i++) {
                int round = i;
                SwingUtilities.invokeAndWait(() -> {
                    Graphics g = into.createGraphics();
                    long start = System.nanoTime();
                    view.paint(g);
                    paints[round] = (System.nanoTime() - start) / 1e6;
                    g.dispose();
                });
                Thread.sleep(5);
            }
            SwingUtilities.invokeAndWait(frame[0]::dispose);
            view.awaitClosed();
            System.out.println(String.format(Locale.ROOT, "| %d | %.2f ms (%s) | %.3f ms (%s) | %.3fx |",
                    n, Stats.median(frames), Stats.spread(frames, "%.2f"), Stats.median(paints),
                    Stats.spread(paints, "%.3f"), Stats.median(paints) / Stats.median(frames)));
        }
    }
}

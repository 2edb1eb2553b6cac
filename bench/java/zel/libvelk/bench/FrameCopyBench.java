package zel.libvelk.bench;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.util.Locale;
import zel.libvelk.features.PointCloud3D;
import zel.libvelk.scenehost.SceneHost;

/**
 * What a frame costs on its way into Java, side by side in one run: the glReadPixels of the
 * frame (timed by the host after the draw has finished) against the copy of the same frame into
 * an int[] and into a BufferedImage's own array (flipped top row first and turned into ARGB).
 * Prints the figures and their ratio; it asserts nothing.
 *
 * <p>Arguments: width height rounds (default 640 480 200).
 */
public final class FrameCopyBench {
    private FrameCopyBench() {}

    public static void main(String[] args) {
        int width = args.length > 0 ? Integer.parseInt(args[0]) : 640;
        int height = args.length > 1 ? Integer.parseInt(args[1]) : 480;
        int rounds = args.length > 2 ? Integer.parseInt(args[2]) : 200;
        try (SceneHost host = new SceneHost(width, height); PointCloud3D cloud = new PointCloud3D()) {
            float[] xyz = new float[3 * 10_000];
            byte[] rgba = new byte[4 * 10_000];
            java.util.Random random = new java.util.Random(1);
            for (int i = 0; i < xyz.length; i++) xyz[i] = random.nextFloat() * 10f - 5f;
            random.nextBytes(rgba);
            cloud.addPoints(xyz, 0, xyz.length, rgba, 0);
            cloud.setPointSize(3);
            host.add(cloud);
            int[] argb = new int[width * height];
            BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
            int[] imageArgb = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
            for (int i = 0; i < 20; i++) host.renderToArray(argb); // warm up
            double[] read = new double[rounds];
            double[] copy = new double[rounds];
            double[] copyImage = new double[rounds];
            for (int i = 0; i < rounds; i++) {
                host.render();
                read[i] = host.lastReadSeconds();
                long start = System.nanoTime();
                host.lastFrameToArray(argb);
                copy[i] = (System.nanoTime() - start) * 1e-9;
                start = System.nanoTime();
                host.lastFrameToArray(imageArgb);
                copyImage[i] = (System.nanoTime() - start) * 1e-9;
            }
            double r = Stats.median(read);
            double c = Stats.median(copy);
            double ci = Stats.median(copyImage);
            System.out.printf(Locale.ROOT, "FrameCopyBench %dx%d, %d rounds (medians, ms; spread min-max)%n",
                    width, height, rounds);
            System.out.printf(Locale.ROOT, "  glReadPixels of the frame      %8.3f  (%s)%n", r * 1e3,
                    Stats.spread(scale(read), "%.3f"));
            System.out.printf(Locale.ROOT, "  copy into an int[]             %8.3f  (%s)  %.2fx the read%n",
                    c * 1e3, Stats.spread(scale(copy), "%.3f"), Stats.median(Stats.quotients(copy, read)));
            System.out.printf(Locale.ROOT, "  copy into a BufferedImage      %8.3f  (%s)  %.2fx the read%n",
                    ci * 1e3, Stats.spread(scale(copyImage), "%.3f"),
                    Stats.median(Stats.quotients(copyImage, read)));
        }
    }

    private static double[] scale(double[] seconds) {
        double[] ms = new double[seconds.length];
        for (int i = 0; i < ms.length; i++) ms[i] = seconds[i] * 1e3;
        return ms;
    }
}

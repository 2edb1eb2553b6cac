import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import javax.imageio.ImageIO;
import zel.libvelk.features.Feature;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointCloud3D;
import zel.libvelk.scenehost.SceneHost;

/**
 * The README's first Java program, a window on a point, with a point cloud along x beside it so
 * that a turn of the scene shows in what lies under a pixel. It prints "shown" once the window is
 * up, "pick KIND INDEX" for each click that the listener reports, answers "probe X Y" lines on
 * its input with "probe X Y KIND INDEX" (or "none") through pick(x, y), "shot FILE" with "shot
 * FILE" once the window's next frame is written there as a PNG, and prints "closed" when the
 * window has been closed.
 */
public final class ViewerProgram {
    private ViewerProgram() {}

    static String describe(Feature feature, int index) {
        return feature == null ? "none" : feature.getClass().getSimpleName() + " " + index;
    }

    public static void main(String[] args) throws Exception {
        try (SceneHost host = new SceneHost(640, 480); Point3D point = new Point3D();
                PointCloud3D cloud = new PointCloud3D()) {
            // 40 points from x = -1 to 1, none at the origin, where the point is.
            float[] xyz = new float[40 * 3];
            byte[] rgba = new byte[40 * 4];
            for (int i = 0; i < 40; i++) {
                xyz[3 * i] = (i < 20 ? i - 20 : i - 19) / 20f;
                rgba[4 * i] = (byte) 255;
                rgba[4 * i + 3] = (byte) 255;
            }
            cloud.addPoints(xyz, 0, xyz.length, rgba, 0);
            cloud.setPointSize(5f);
            host.add(point);
            host.add(cloud);
            host.setPickListener(pick -> System.out.println("pick " + describe(pick.feature(), pick.index())));
            host.show();
            System.out.println("shown");
            Thread probes = new Thread(() -> {
                try (BufferedReader in = new BufferedReader(
                        new InputStreamReader(System.in, StandardCharsets.UTF_8))) {
                    for (String line; (line = in.readLine()) != null; ) {
                        String[] words = line.trim().split(" ");
                        if (words.length == 2 && words[0].equals("shot")) {
                            SceneHost.WindowImage frame = host.captureWindow();
                            if (frame != null) {
                                ImageIO.write(frame.image(), "png", new File(words[1]));
                            }
                            System.out.println("shot " + words[1]);
                        } else if (words.length == 3 && words[0].equals("probe")) {
                            int x = Integer.parseInt(words[1]);
                            int y = Integer.parseInt(words[2]);
                            SceneHost.Pick pick = host.pick(x, y);
                            System.out.println("probe " + x + " " + y + " "
                                    + (pick == null ? "none" : describe(pick.feature(), pick.index())));
                        }
                    }
                } catch (IOException | IllegalStateException e) {
                    // The input or the host went away: nothing more to answer.
                }
            });
            probes.setDaemon(true);
            probes.start();
            host.awaitClosed();
            System.out.println("closed");
        }
    }
}

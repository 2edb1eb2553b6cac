package zel.libvelk.render;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Random;
import java.util.concurrent.TimeUnit;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.scenehost.SceneHost;

/**
 * Child of {@link DisplayLossTest}, whose X server the test stops. Its first argument says when:
 * <ul>
 *   <li>{@code between}: draws a point, waits for a line on standard input (sent once the server
 *       is gone), then tries to draw again, changes the feature, saves the scene to the file its
 *       second argument names;
 *   <li>{@code window THREADING_MODEL}: shows a window on a scene heavy enough that the window is
 *       nearly always inside a frame, says "drawing" once it has drawn, and waits for the window
 *       to end, then tries to draw offscreen;
 *   <li>{@code offscreen}: draws offscreen frames of such a scene every 20 ms on a thread, says
 *       "drawing" after the first, until a frame is refused, then tries to draw once more.
 * </ul>
 * It prints what became of each step, and "closed" once the host and features are closed.
 */
public final class DisplayLossChild {
    private DisplayLossChild() {}

    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "between" -> between(Path.of(args[1]));
            case "window" -> window(SceneHost.ThreadingModel.valueOf(args[1]));
            case "offscreen" -> offscreen();
            default -> throw new IllegalArgumentException(args[0]);
        }
        System.out.println("closed");
    }

    private static void between(Path scene) throws Exception {
        try (SceneHost host = new SceneHost(32, 32); PointSet3D set = new PointSet3D()) {
            set.addPoints(new float[] {0f, 0f, 0f}, 0, 3);
            set.setPointSize(5);
            set.setColor(1f, 0f, 0f, 1f);
            host.add(set);
            int[] argb = host.renderToArray();
            int red = 0;
            for (int pixel : argb) {
                red += pixel == 0xFFFF0000 ? 1 : 0;
            }
            System.out.println("drew " + red + " red pixels");
            System.out.flush();
            new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8)).readLine();
            for (int attempt = 1; attempt <= 2; attempt++) {
                refuse(host, "refused " + attempt);
            }
            set.setColor(0f, 1f, 0f, 1f);
            set.addPoints(new float[] {1f, 0f, 0f}, 0, 3);
            System.out.println("the set holds " + set.getNumPoints() + " points");
            host.writeScene(scene.toString());
            System.out.println("saved " + Files.size(scene) + " bytes");
        }
    }

    /** Many large points: each frame takes Mesa's software rasterizer a while. */
    private static PointSet3D heavyScene() {
        float[] xyz = new float[3 * 400_000];
        Random random = new Random(7);
        for (int i = 0; i < xyz.length; i++) {
            xyz[i] = random.nextFloat();
        }
        PointSet3D set = new PointSet3D();
        set.addPoints(xyz, 0, xyz.length);
        set.setPointSize(4);
        return set;
    }

    private static void window(SceneHost.ThreadingModel model) throws Exception {
        try (SceneHost host = new SceneHost(64, 64); PointSet3D set = heavyScene()) {
            host.add(set);
            host.setThreadingModel(model);
            host.show(640, 480);
            if (host.captureWindow() != null) {
                System.out.println("drawing");
                System.out.flush();
            }
            // The window ends by itself once its server has gone.
            if (!host.awaitClosed(60, TimeUnit.SECONDS)) {
                System.out.println("the window did not end");
                return;
            }
            System.out.println("window ended");
            refuse(host, "refused after");
        }
    }

    private static void offscreen() throws Exception {
        try (SceneHost host = new SceneHost(400, 300); PointSet3D set = heavyScene()) {
            host.add(set);
            host.render();
            System.out.println("drawing");
            System.out.flush();
            Thread frames = new Thread(() -> {
                try {
                    for (;;) {
                        host.render();
                        Thread.sleep(20);
                    }
                } catch (IllegalStateException e) {
                    System.out.println("refused frame: " + e.getMessage());
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            });
            frames.start();
            frames.join();
            refuse(host, "refused after");
        }
    }

    /** Tries to draw, printing what happened after the label. */
    private static void refuse(SceneHost host, String label) {
        try {
            host.render();
            System.out.println("drew again");
        } catch (IllegalStateException e) {
            System.out.println(label + ": " + e.getMessage());
        }
    }
}

package zel.libvelk.render;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.scenehost.SceneHost;

/**
 * Child of {@link DisplayLossTest}: draws a point, waits for a line on standard input (sent once
 * the X server is gone), then tries to draw again, changes the feature, saves the scene to the
 * file its argument names, and prints what became of each step.
 */
public final class DisplayLossChild {
    private DisplayLossChild() {}

    public static void main(String[] args) throws Exception {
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
                try {
                    host.render();
                    System.out.println("drew again");
                } catch (IllegalStateException e) {
                    System.out.println("refused " + attempt + ": " + e.getMessage());
                }
            }
            set.setColor(0f, 1f, 0f, 1f);
            set.addPoints(new float[] {1f, 0f, 0f}, 0, 3);
            System.out.println("the set holds " + set.getNumPoints() + " points");
            Path scene = Path.of(args[0]);
            host.writeScene(scene.toString());
            System.out.println("saved " + Files.size(scene) + " bytes");
        }
        System.out.println("closed");
    }
}

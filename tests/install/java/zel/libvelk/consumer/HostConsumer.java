package zel.libvelk.consumer;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import zel.libvelk.features.Point3D;
import zel.libvelk.scenehost.SceneHost;

/** A Java program of a user that draws a feature: only the two jars beside it, no flags. */
public final class HostConsumer {
    private HostConsumer() {}

    public static void main(String[] args) throws IOException {
        try (SceneHost host = new SceneHost(32, 32); Point3D point = new Point3D()) {
            point.setColor(1f, 1f, 1f, 1f);
            host.add(point);
            host.setPointSize(5f);
            host.render();
            int[] middle = host.pixel(16, 16);
            int[] corner = host.pixel(0, 0);
            if (middle[0] < 200 || corner[0] > 50) {
                throw new AssertionError("the point was not drawn: middle " + middle[0]
                        + ", corner " + corner[0]);
            }
            System.out.println("host consumer: the installed scene host drew the point");
        }
        // Which files the JVM mapped, for the caller to check that they are the ones expected.
        Files.readAllLines(Path.of("/proc/self/maps")).stream()
                .filter(line -> line.matches(".*/lib(velkfeatures|velkscenehost)\\.so.*"))
                .map(line -> line.substring(line.indexOf('/')))
                .distinct()
                .forEach(file -> System.out.println("host consumer: loaded " + file));
    }
}

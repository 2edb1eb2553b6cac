package zel.libvelk.consumer;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import zel.libvelk.features.Feature;
import zel.libvelk.features.Features;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.features.Text;

/** A Java program of a user: only velkfeatures' jar beside it, no flags. */
public final class Consumer {
    private Consumer() {}

    public static void main(String[] args) throws IOException {
        String expected = args.length > 0 ? args[0] : null;
        try (Point3D point = new Point3D(); PointSet3D set = new PointSet3D(); Text label = new Text()) {
            point.setPosition(1f, 2f, 3f);
            set.addPoint(4f, 5f, 6f);
            label.setText("installed");
            for (Feature f : new Feature[] {point, set, label}) {
                if (f.handle() == 0) {
                    throw new AssertionError("no native node behind " + f);
                }
            }
            String version = Features.version();
            if (expected != null && !expected.equals(version)) {
                throw new AssertionError("version " + version + ", expected " + expected);
            }
            Module module = Features.class.getModule();
            System.out.println("consumer: 3 features from velkfeatures " + version + " in "
                    + (module.isNamed() ? "module " + module.getName() : "the unnamed module"));
        }
        // Which file the JVM mapped, for the caller to check that it is the one expected.
        Files.readAllLines(Path.of("/proc/self/maps")).stream()
                .filter(line -> line.contains("/libvelkfeatures.so"))
                .map(line -> line.substring(line.indexOf('/')))
                .distinct()
                .forEach(file -> System.out.println("consumer: loaded " + file));
    }
}

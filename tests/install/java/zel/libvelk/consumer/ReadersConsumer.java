package zel.libvelk.consumer;

import java.nio.file.Files;
import java.nio.file.Path;
import zel.libvelk.features.PointCloud3D;
import zel.libvelk.readers.PointCloudFiles;

/**
 * A program that uses the point-cloud files' jar with no flag: it writes a cloud, reads it back,
 * and prints the libraries it loaded.
 */
public final class ReadersConsumer {
    private ReadersConsumer() {}

    public static void main(String[] args) throws Exception {
        Path file = Files.createTempFile("readers-consumer", ".ply");
        try (PointCloud3D cloud = new PointCloud3D()) {
            cloud.addPoint(1, 2, 3, 1, 0, 0, 1);
            PointCloudFiles.write(cloud, file, PointCloudFiles.Format.PLY_BINARY);
            try (PointCloud3D read = PointCloudFiles.read(file)) {
                float[] xyz = read.getPointPosition(0);
                if (read.getNumPoints() != 1 || xyz[0] != 1 || xyz[1] != 2 || xyz[2] != 3) {
                    throw new AssertionError("read back " + read.getNumPoints() + " points");
                }
            }
        } finally {
            Files.delete(file);
        }
        Files.readAllLines(Path.of("/proc/self/maps")).stream()
                .filter(line -> line.matches(".*/lib(velkfeatures|velkreaders)\\.so.*"))
                .map(line -> line.substring(line.indexOf('/')))
                .distinct()
                .forEach(f -> System.out.println("readers consumer: loaded " + f));
    }
}

package zel.libvelk.readers;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.InterruptedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import zel.libvelk.features.PointCloud3D;

/** The Java face of the point-cloud files: reading into a cloud, writing one, and the faults. */
class PointCloudFilesTest {
    @TempDir
    Path folder;

    /** What the start of a file of each layout holds. */
    private static final java.util.Map<PointCloudFiles.Format, String> HEADS = java.util.Map.of(
            PointCloudFiles.Format.PLY_ASCII, "ply\nformat ascii 1.0\n",
            PointCloudFiles.Format.PLY_BINARY, "ply\nformat binary_little_endian 1.0\n",
            PointCloudFiles.Format.PLY_BINARY_BIG_ENDIAN, "ply\nformat binary_big_endian 1.0\n",
            PointCloudFiles.Format.PCD_ASCII, "\nDATA ascii\n",
            PointCloudFiles.Format.PCD_BINARY, "\nDATA binary\n",
            PointCloudFiles.Format.TEXT, "0 841.47095 909.2974 0 37 74 111\n");

    private static PointCloud3D cloud(int n) {
        float[] xyz = new float[3 * n];
        byte[] rgba = new byte[4 * n];
        for (int i = 0; i < xyz.length; i++) {
            xyz[i] = (float) Math.sin(i) * 1000f;
        }
        for (int i = 0; i < rgba.length; i++) {
            rgba[i] = (byte) (i * 37);
        }
        PointCloud3D c = new PointCloud3D();
        c.setPoints(xyz, 0, xyz.length, rgba, 0);
        return c;
    }

    private static void assertSamePoints(PointCloud3D expected, PointCloud3D actual, String what) {
        int n = expected.getNumPoints();
        assertEquals(n, actual.getNumPoints(), what);
        float[] a = new float[3 * n];
        float[] b = new float[3 * n];
        expected.getPoints(0, a, 0, a.length);
        actual.getPoints(0, b, 0, b.length);
        assertArrayEquals(a, b, what);
        byte[] ca = new byte[4 * n];
        byte[] cb = new byte[4 * n];
        expected.getPointColors(0, ca, 0, ca.length);
        actual.getPointColors(0, cb, 0, cb.length);
        assertArrayEquals(ca, cb, what);
    }

    @Test
    void everyFormatWritesAndReadsBackExactly() throws IOException {
        try (PointCloud3D original = cloud(5000)) {
            for (PointCloudFiles.Format format : PointCloudFiles.Format.values()) {
                Path file = folder.resolve("cloud-" + format);
                PointCloudFiles.write(original, file, format);
                // Each Java format reaches the native layout of its name.
                String head = new String(Files.readAllBytes(file), 0, 200, StandardCharsets.ISO_8859_1);
                assertTrue(head.startsWith(HEADS.get(format)) || head.contains(HEADS.get(format)),
                        format + " wrote " + head);
                try (PointCloud3D read = PointCloudFiles.read(file)) {
                    assertSamePoints(original, read, format.toString());
                }
            }
        }
    }

    @Test
    void fileWithoutColoursTakesTheCloudColour() throws IOException {
        Path file = folder.resolve("plain.xyz");
        Files.writeString(file, "1 2 3\n4 5 6\n", StandardCharsets.US_ASCII);
        try (PointCloud3D read = PointCloudFiles.read(file)) {
            assertEquals(2, read.getNumPoints());
            assertArrayEquals(new float[] {4, 5, 6}, read.getPointPosition(1));
            assertArrayEquals(read.getColor(), read.getPointColor(0), 1f / 255);
        }
    }

    @Test
    void faultsAreIOExceptionsNamingTheFile() throws Exception {
        Path missing = folder.resolve("missing.ply");
        Path truncated = folder.resolve("truncated.ply");
        Files.writeString(truncated, "ply\nformat binary_little_endian 1.0\nelement vertex 10\n"
                + "property float x\nproperty float y\nproperty float z\nend_header\n\0\0\0\0");
        Path fifo = folder.resolve("fifo.pcd");
        assertEquals(0, new ProcessBuilder("mkfifo", fifo.toString()).start().waitFor());
        Path[] files = {missing, truncated, fifo, folder};
        String[] faults = {"No such file", "need at least", "not a regular file", "is a directory"};
        for (int i = 0; i < files.length; i++) {
            Path file = files[i];
            IOException e = assertThrows(IOException.class, () -> PointCloudFiles.read(file).close());
            assertTrue(e.getMessage().startsWith(file + ": "), e.getMessage());
            assertTrue(e.getMessage().contains(faults[i]), e.getMessage());
        }
        try (PointCloud3D c = cloud(3)) {
            Path nowhere = folder.resolve("no-folder/cloud.pcd");
            IOException e = assertThrows(IOException.class,
                    () -> PointCloudFiles.write(c, nowhere, PointCloudFiles.Format.PCD_BINARY));
            assertTrue(e.getMessage().startsWith(nowhere + ": "), e.getMessage());
        }
    }

    @Test
    void progressIsReportedAndTheListenerCancels() throws IOException {
        Path file = folder.resolve("big.pcd");
        try (PointCloud3D original = cloud(200_000)) {
            PointCloudFiles.write(original, file, PointCloudFiles.Format.PCD_BINARY);
        }
        long size = Files.size(file);
        List<Long> seen = new ArrayList<>();
        try (PointCloud3D read = PointCloudFiles.read(file, (done, total) -> {
            assertEquals(size, total);
            seen.add(done);
            return true;
        })) {
            assertEquals(200_000, read.getNumPoints());
        }
        assertTrue(seen.size() >= 3, "progress reported " + seen);
        assertEquals(size, (long) seen.get(seen.size() - 1));

        InterruptedIOException cancelled = assertThrows(InterruptedIOException.class,
                () -> PointCloudFiles.read(file, (done, total) -> false).close());
        assertTrue(cancelled.getMessage().startsWith(file + ": "), cancelled.getMessage());

        IllegalStateException thrown = new IllegalStateException("stop");
        assertSame(thrown, assertThrows(IllegalStateException.class,
                () -> PointCloudFiles.read(file, (done, total) -> {
                    throw thrown;
                }).close()));
    }
}

package zel.libvelk.support;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointSet3D;

/**
 * Features made and never closed: points and one-point sets, three points to each set. The JVM
 * test of the count of native memory runs it, and so does the benchmark of the resident set,
 * which compiles this file in as well; it needs nothing but the peers.
 */
public final class UnclosedMix {
    private UnclosedMix() {}

    /**
     * Makes the points and the sets, a set after every three points, and drops each at once;
     * runs afterEach after each one.
     */
    public static void make(int points, int sets, Runnable afterEach) {
        for (int p = 0, s = 0; p < points || s < sets; ) {
            if (s < sets && (p >= points || p >= 3L * s)) {
                new PointSet3D().addPoint(s, 0, 1);
                s++;
            } else {
                new Point3D().setPosition(p, 1, 0);
                p++;
            }
            afterEach.run();
        }
    }

    /** A field of /proc/self/status in KiB. */
    public static long status(String field) throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith(field + ":")) {
                return Long.parseLong(line.substring(field.length() + 1).trim().split("\\s+")[0]);
            }
        }
        throw new IOException("no " + field + " in /proc/self/status");
    }
}

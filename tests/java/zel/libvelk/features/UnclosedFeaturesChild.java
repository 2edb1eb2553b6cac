package zel.libvelk.features;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Makes points and one-point sets, three points to each set, and never closes one; then prints
 * the most native bytes that the peers counted meanwhile, their budget, and the process's resident
 * set when the first feature existed and at its peak, in KiB from /proc/self/status:
 * {@code held-max=... budget=... rss-start=... rss-peak=...}.
 *
 * <p>Arguments: the number of points, the number of sets.
 */
final class UnclosedFeaturesChild {
    private UnclosedFeaturesChild() {}

    public static void main(String[] args) throws IOException {
        int points = Integer.parseInt(args[0]);
        int sets = Integer.parseInt(args[1]);
        new Point3D().close();
        long rssStart = status("VmRSS");
        long heldMax = 0;
        for (int p = 0, s = 0; p < points || s < sets; ) {
            if (s < sets && (p >= points || p >= 3L * s)) {
                new PointSet3D().addPoint(s, 0, 1);
                s++;
            } else {
                new Point3D().setPosition(p, 1, 0);
                p++;
            }
            heldMax = Math.max(heldMax, NativeMemory.held());
        }
        System.out.println("held-max=" + heldMax + " budget=" + NativeMemory.BUDGET + " rss-start="
                + rssStart + " rss-peak=" + status("VmHWM"));
    }

    /** A field of /proc/self/status in KiB. */
    static long status(String field) throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith(field + ":")) {
                return Long.parseLong(line.substring(field.length() + 1).trim().split("\\s+")[0]);
            }
        }
        throw new IOException("no " + field + " in /proc/self/status");
    }
}

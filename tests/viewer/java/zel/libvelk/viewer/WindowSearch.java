package zel.libvelk.viewer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.BufferedInputStream;
import java.io.DataInputStream;
import java.io.EOFException;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.function.BooleanSupplier;
import java.util.function.Predicate;
import javax.imageio.ImageIO;

/** Finds the X windows of the tests with xdotool, runs commands on them and reads them back. */
final class WindowSearch {
    private WindowSearch() {}

    /**
     * The first window that {@code xdotool search --sync} finds for the given terms. xdotool
     * gives up with BadWindow when a window of any X client goes away while it walks the
     * windows, which says nothing of the window searched for: the search is made again.
     */
    static String first(long timeoutSeconds, String... terms)
            throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of("xdotool", "search", "--sync"));
        command.addAll(List.of(terms));
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(timeoutSeconds);
        while (true) {
            Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
            assertTrue(p.waitFor(timeoutSeconds, TimeUnit.SECONDS),
                    String.join(" ", command) + " did not finish");
            String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            if (p.exitValue() == 0 && !out.isBlank()) {
                return out.trim().lines().findFirst().orElseThrow();
            }
            if (!out.contains("BadWindow") || System.nanoTime() > end) {
                throw new AssertionError(String.join(" ", command) + " failed; it printed: " + out);
            }
        }
    }

    private static final long TIMEOUT_SECONDS = 90;

    static String run(String... command) throws IOException, InterruptedException {
        Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
        assertTrue(p.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS),
                String.join(" ", command) + " did not finish");
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.exitValue(), String.join(" ", command) + " printed: " + out);
        return out.trim();
    }

    /** What the X server shows in the window, read by another X client. */
    static BufferedImage windowImage(String id) throws IOException, InterruptedException {
        Process p = new ProcessBuilder(System.getProperty("velk.windowImage"), id).start();
        BufferedImage image;
        try (DataInputStream in = new DataInputStream(new BufferedInputStream(p.getInputStream()))) {
            int width = in.readInt();
            int height = in.readInt();
            image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
            for (int y = 0; y < height; y++) {
                for (int x = 0; x < width; x++) {
                    image.setRGB(x, y, in.readInt());
                }
            }
        }
        assertTrue(p.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS), "reading the window did not end");
        assertEquals(0, p.exitValue(), "reading the window failed");
        return image;
    }

    /** Waits until the window shows what condition wants of it, and returns what it showed. */
    static BufferedImage awaitShown(String id, Predicate<BufferedImage> condition,
            String what) throws IOException, InterruptedException {
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(TIMEOUT_SECONDS);
        while (true) {
            BufferedImage shown;
            try {
                shown = windowImage(id);
            } catch (EOFException unmapped) {
                // A window not yet mapped cannot be read: it shows nothing yet.
                shown = new BufferedImage(1, 1, BufferedImage.TYPE_INT_ARGB);
            }
            if (condition.test(shown)) {
                return shown;
            }
            if (System.nanoTime() > end) {
                save(shown, "window-shown");
                throw new AssertionError("waited " + TIMEOUT_SECONDS + " s for the window to show "
                        + what);
            }
            Thread.sleep(20);
        }
    }

    static void await(BooleanSupplier condition, String what) throws InterruptedException {
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(TIMEOUT_SECONDS);
        while (!condition.getAsBoolean()) {
            if (System.nanoTime() > end) {
                throw new AssertionError("waited " + TIMEOUT_SECONDS + " s for " + what);
            }
            Thread.sleep(20);
        }
    }

    static void save(BufferedImage image, String name) throws IOException {
        Path dir = Path.of(System.getProperty("velk.screenshots", "screenshots"));
        Files.createDirectories(dir);
        ImageIO.write(image, "png", dir.resolve(name + ".png").toFile());
    }
}

package zel.libvelk.viewer;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/** Finds the X windows of the tests with xdotool. */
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
}

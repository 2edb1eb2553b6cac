package zel.libvelk.render;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import zel.libvelk.features.Feature;
import zel.libvelk.scenehost.SceneHost;

/**
 * A scene host where no OpenGL context can be made, in a child JVM whose DISPLAY names a display
 * that no X server serves: Java gets the documented IllegalStateException, saying why.
 */
class NoDisplayTest {
    /** A display number with no X server's socket or lock file. */
    private static String absentDisplay() {
        for (int n = 97; n < 1000; n++) {
            if (!Files.exists(Path.of("/tmp/.X11-unix/X" + n))
                    && !Files.exists(Path.of("/tmp/.X" + n + "-lock"))) {
                return ":" + n;
            }
        }
        throw new AssertionError("no free display number below 1000");
    }

    private static String jarOf(Class<?> c) throws Exception {
        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    @Test
    void aHostWithNoDisplayThrowsIllegalStateException() throws Exception {
        String display = absentDisplay();
        String classPath = String.join(File.pathSeparator,
                jarOf(NoDisplayChild.class), jarOf(SceneHost.class), jarOf(Feature.class));
        ProcessBuilder child = new ProcessBuilder(
                Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-D" + SceneHost.PATH_PROPERTY + "=" + System.getProperty(SceneHost.PATH_PROPERTY),
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", classPath, NoDisplayChild.class.getName());
        child.environment().put("DISPLAY", display);
        child.redirectErrorStream(true);
        Process p = child.start();
        // The child prints a few lines at most, which the pipe holds until it is read.
        assertTrue(p.waitFor(60, TimeUnit.SECONDS), "the child JVM did not finish");
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.exitValue(), "the child JVM's exit status; it printed: " + out);
        List<String> lines = out.lines()
                .filter(l -> l.startsWith("threw ") || l.startsWith("rendered "))
                .toList();
        assertEquals(1, lines.size(), "the child's outcome; it printed: " + out);
        String outcome = lines.get(0);
        assertTrue(outcome.startsWith("threw java.lang.IllegalStateException: "),
                "with DISPLAY=" + display + ": " + outcome);
        assertTrue(outcome.contains("DISPLAY=\"" + display + "\""),
                "the message names the display: " + outcome);
    }
}

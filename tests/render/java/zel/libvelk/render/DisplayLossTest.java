package zel.libvelk.render;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import zel.libvelk.features.Feature;
import zel.libvelk.scenehost.SceneHost;

/**
 * A scene host whose X server goes away, in a child JVM on an X server of this test's own that
 * the test stops between two frames: the next draws throw IllegalStateException naming the
 * display, the features and the scene are kept (changed, saved), and the JVM ends normally, where
 * Xlib would have ended it at the first request of the lost connection.
 */
class DisplayLossTest {
    private static final long TIMEOUT_SECONDS = 90;

    private static String jarOf(Class<?> c) throws Exception {
        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    @Test
    void aHostWhoseDisplayGoesAwayRefusesToDrawNamingItAndKeepsItsScene(@TempDir Path dir)
            throws Exception {
        // The server writes its display number on standard output once it accepts clients.
        Process server = new ProcessBuilder("Xvfb", "-displayfd", "1", "-screen", "0", "320x240x24",
                "+extension", "GLX", "-nolisten", "tcp")
                .redirectError(ProcessBuilder.Redirect.DISCARD).start();
        Process p = null;
        try {
            String number = new BufferedReader(new InputStreamReader(server.getInputStream(),
                    StandardCharsets.US_ASCII)).readLine();
            assertTrue(number != null && number.matches("\\d+"), "Xvfb's display: " + number);
            String display = ":" + number;
            Path scene = dir.resolve("scene.osgt");
            String classPath = String.join(File.pathSeparator, jarOf(DisplayLossChild.class),
                    jarOf(SceneHost.class), jarOf(Feature.class));
            ProcessBuilder child = new ProcessBuilder(
                    Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                    "-D" + SceneHost.PATH_PROPERTY + "=" + System.getProperty(SceneHost.PATH_PROPERTY),
                    "-Djava.library.path=" + System.getProperty("java.library.path"),
                    "-cp", classPath, DisplayLossChild.class.getName(), scene.toString());
            child.environment().put("DISPLAY", display);
            child.redirectErrorStream(true);
            p = child.start();
            BufferedReader out = new BufferedReader(
                    new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8));
            List<String> lines = new ArrayList<>();
            String line;
            while ((line = out.readLine()) != null && !line.startsWith("drew ")) {
                lines.add(line);
            }
            assertEquals("drew 25 red pixels", line, "the first frame; before it: " + lines);

            server.destroy();
            assertTrue(server.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS), "Xvfb did not stop");
            try (OutputStream in = p.getOutputStream()) {
                in.write('\n');
            }
            while ((line = out.readLine()) != null) {
                lines.add(line);
            }
            assertTrue(p.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS), "the child did not end");
            String printed = String.join("\n", lines);
            assertEquals(0, p.exitValue(), "the child's exit status; it printed:\n" + printed);
            // The display as the host names it: DISPLAY's, with the screen (":7.0").
            String refusal = "SceneHost: the X display \"" + display;
            for (int attempt = 1; attempt <= 2; attempt++) {
                String refused = "refused " + attempt + ": " + refusal;
                assertTrue(lines.stream().anyMatch(l -> l.startsWith(refused)
                                && l.contains("\" went away")),
                        "draw " + attempt + " after the server went; the child printed:\n" + printed);
            }
            assertTrue(lines.contains("the set holds 2 points"), printed);
            assertTrue(lines.stream().anyMatch(l -> l.startsWith("saved ")), printed);
            assertTrue(lines.contains("closed"), printed);
            String saved = Files.readString(scene);
            assertTrue(saved.contains("PointSet3D") || saved.contains("Geode"),
                    "the saved scene holds the feature:\n" + saved);
        } finally {
            server.destroy();
            if (p != null) {
                p.destroyForcibly();
            }
        }
    }
}

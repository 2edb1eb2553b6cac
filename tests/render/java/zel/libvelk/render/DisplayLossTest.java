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
 * A scene host whose X server goes away, in a child JVM ({@link DisplayLossChild}) on an X server
 * of this test's own that the test stops: between two frames, and while frames draw (a window,
 * offscreen frames every 20 ms). The draws after it throw IllegalStateException naming the
 * display, a window ends, the features and the scene are kept, and the JVM ends normally, where
 * Xlib would have ended it at the first request of the lost connection.
 */
class DisplayLossTest {
    private static final long TIMEOUT_SECONDS = 90;

    private static String jarOf(Class<?> c) throws Exception {
        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    /** A child JVM on an Xvfb of its own, and what it printed. */
    private static final class Child implements AutoCloseable {
        final Process server;
        final String display;
        final Process process;
        final BufferedReader out;
        final List<String> lines = new ArrayList<>();

        Child(String... args) throws Exception {
            // The server writes its display number on standard output once it accepts clients.
            server = new ProcessBuilder("Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                    "+extension", "GLX", "-nolisten", "tcp")
                    .redirectError(ProcessBuilder.Redirect.DISCARD).start();
            String number = new BufferedReader(new InputStreamReader(server.getInputStream(),
                    StandardCharsets.US_ASCII)).readLine();
            assertTrue(number != null && number.matches("\\d+"), "Xvfb's display: " + number);
            display = ":" + number;
            String classPath = String.join(File.pathSeparator, jarOf(DisplayLossChild.class),
                    jarOf(SceneHost.class), jarOf(Feature.class));
            List<String> command = new ArrayList<>(List.of(
                    Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                    "-D" + SceneHost.PATH_PROPERTY + "=" + System.getProperty(SceneHost.PATH_PROPERTY),
                    "-Djava.library.path=" + System.getProperty("java.library.path"),
                    "-cp", classPath, DisplayLossChild.class.getName()));
            command.addAll(List.of(args));
            ProcessBuilder child = new ProcessBuilder(command);
            child.environment().put("DISPLAY", display);
            child.redirectErrorStream(true);
            process = child.start();
            out = new BufferedReader(
                    new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        }

        /** Reads lines up to the first that starts with prefix, which it returns (null at the end). */
        String readUntil(String prefix) throws Exception {
            String line;
            while ((line = out.readLine()) != null && !line.startsWith(prefix)) {
                lines.add(line);
            }
            return line;
        }

        void stopServer() throws Exception {
            server.destroyForcibly();
            assertTrue(server.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS), "Xvfb did not stop");
        }

        /** Reads the rest, checks that the child ended normally, and returns what it printed. */
        String finish(String what) throws Exception {
            readUntil("\u0000");
            assertTrue(process.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS),
                    what + ": the child did not end");
            String printed = String.join("\n", lines);
            assertEquals(0, process.exitValue(),
                    what + ": the child's exit status; it printed:\n" + printed);
            assertTrue(lines.contains("closed"), printed);
            return printed;
        }

        /** Whether a line starts with label and names the display as gone. */
        boolean refused(String label) {
            // The display as the host names it: DISPLAY's, with the screen (":7.0").
            String refusal = label + ": SceneHost: the X display \"" + display;
            return lines.stream().anyMatch(l -> l.startsWith(refusal) && l.contains("\" went away"));
        }

        @Override
        public void close() {
            server.destroyForcibly();
            process.destroyForcibly();
        }
    }

    @Test
    void aHostWhoseDisplayGoesAwayRefusesToDrawNamingItAndKeepsItsScene(@TempDir Path dir)
            throws Exception {
        Path scene = dir.resolve("scene.osgt");
        try (Child child = new Child("between", scene.toString())) {
            String line = child.readUntil("drew ");
            assertEquals("drew 25 red pixels", line, "the first frame; before it: " + child.lines);
            child.stopServer();
            try (OutputStream in = child.process.getOutputStream()) {
                in.write('\n');
            }
            String printed = child.finish("between two frames");
            for (int attempt = 1; attempt <= 2; attempt++) {
                assertTrue(child.refused("refused " + attempt),
                        "draw " + attempt + " after the server went; the child printed:\n" + printed);
            }
            assertTrue(child.lines.contains("the set holds 2 points"), printed);
            assertTrue(child.lines.stream().anyMatch(l -> l.startsWith("saved ")), printed);
            String saved = Files.readString(scene);
            assertTrue(saved.contains("PointSet3D") || saved.contains("Geode"),
                    "the saved scene holds the feature:\n" + saved);
        }
    }

    /**
     * The server is killed while frames draw, after a delay that differs from round to round so
     * that it lands in different places of a frame: whichever request meets the lost connection,
     * the JVM lives on, a window ends, and every draw after it throws naming the display.
     */
    @Test
    void aDisplayThatGoesAwayWhileFramesDrawNeverEndsTheJvm() throws Exception {
        String[][] rounds = {
            {"window", "SINGLE_THREADED"}, {"offscreen"},
            {"window", "DRAW_THREAD_PER_CONTEXT"}, {"offscreen"},
            {"window", "SINGLE_THREADED"}, {"offscreen"},
            {"window", "CULL_THREAD_PER_CAMERA_DRAW_THREAD_PER_CONTEXT"}, {"offscreen"},
            {"window", "CULL_DRAW_THREAD_PER_CONTEXT"},
        };
        for (int round = 0; round < rounds.length; round++) {
            String[] args = rounds[round];
            String what = "round " + round + " " + String.join(" ", args);
            try (Child child = new Child(args)) {
                String line = child.readUntil("drawing");
                assertEquals("drawing", line, what + ": before the first frame: " + child.lines);
                Thread.sleep(20L + 37L * round);
                child.stopServer();
                String printed = child.finish(what);
                if (args[0].equals("window")) {
                    assertTrue(child.lines.contains("window ended"), what + ":\n" + printed);
                } else {
                    assertTrue(child.refused("refused frame"), what + ":\n" + printed);
                }
                assertTrue(child.refused("refused after"), what + ":\n" + printed);
            }
        }
    }
}

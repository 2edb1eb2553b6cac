package zel.libvelk.viewer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import javax.tools.ToolProvider;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import zel.libvelk.features.Feature;
import zel.libvelk.readers.PointCloudFiles;
import zel.libvelk.scenehost.SceneHost;

/**
 * The Java snippets of the README and docs/ about the scene host, compiled and run as the pages
 * show them (the build extracted them into velk.snippets): a snippet of statements is the body
 * of {@code main(String[] args) throws Exception}, its imports above the class, as the README
 * tells a reader to paste it.
 */
class SnippetsTest {
    private static final long TIMEOUT_SECONDS = 90;

    @TempDir
    Path work;

    private static Path snippet(String name) {
        Path file = Path.of(System.getProperty("velk.snippets"), name);
        assertTrue(Files.isRegularFile(file), "the pages have no snippet " + name);
        return file;
    }

    private static String classPath() throws Exception {
        return String.join(File.pathSeparator, jarOf(SceneHost.class), jarOf(Feature.class),
                jarOf(PointCloudFiles.class));
    }

    private static String jarOf(Class<?> c) throws Exception {
        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    /** Writes the statements of snippet name as the main method of class name, and compiles it. */
    private Path compileMain(String name) throws Exception {
        List<String> lines = Files.readAllLines(snippet(name + ".java"));
        String source = lines.stream().filter(l -> l.startsWith("import "))
                        .collect(Collectors.joining("\n"))
                + "\npublic final class " + name
                + " { public static void main(String[] args) throws Exception {\n"
                + lines.stream().filter(l -> !l.startsWith("import "))
                          .collect(Collectors.joining("\n"))
                + "\n} }\n";
        return compile(name, source);
    }

    private Path compile(String name, String source) throws Exception {
        Path dir = Files.createDirectories(work.resolve(name));
        Path file = dir.resolve(name + ".java");
        Files.writeString(file, source);
        int status = ToolProvider.getSystemJavaCompiler().run(null, null, null, "-Werror",
                "-cp", classPath(), "-d", dir.toString(), file.toString());
        assertEquals(0, status, "javac " + name + ".java:\n" + source);
        return dir;
    }

    /** Runs class main of dir with the program arguments args. */
    private static Process java(Path dir, String main, String... args) throws Exception {
        ProcessBuilder child = new ProcessBuilder(
                Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "--enable-native-access=ALL-UNNAMED", // as the README says, from JDK 22 on
                "-D" + SceneHost.PATH_PROPERTY + "=" + System.getProperty(SceneHost.PATH_PROPERTY),
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", classPath() + File.pathSeparator + dir, main);
        child.command().addAll(List.of(args));
        child.redirectErrorStream(true);
        return child.start();
    }

    private static String finish(Process p, String what) throws Exception {
        assertTrue(p.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS), what + " did not end");
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.exitValue(), what + " failed; it printed: " + out);
        return out;
    }

    private static String run(String... command) throws Exception {
        Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
        return finish(p, String.join(" ", command)).trim();
    }

    @Test
    void theReadmesWindowTurnsAndPicksTheCloudAndEndsWhenClosed() throws Exception {
        // The example cloud of the clone, where the README sends a reader who has no package.
        turnPickAndClose("Window", "^SceneHost$", System.getProperty("velk.exampleCloud"));
    }

    @Test
    void theReadmesSwingProgramTurnsAndPicksTheCloudAndEndsWhenClosed() throws Exception {
        turnPickAndClose("SwingView", "^A cloud$");
    }

    /**
     * Runs the snippet of a program that shows a cloud and prints the points clicked on, in the
     * window of the given title: a left drag changes the picture, a click on a lit pixel prints
     * the point there, and the window closed as a window manager's close button does ends the
     * program, which prints nothing else: a click beside the cloud first, which the window tells
     * its pick listener of too, must print nothing.
     */
    private void turnPickAndClose(String name, String title, String... args) throws Exception {
        Process p = java(compileMain(name), name, args);
        StringBuffer printed = new StringBuffer();
        Thread reader = new Thread(() -> {
            try {
                p.getInputStream().transferTo(new java.io.OutputStream() {
                    @Override
                    public void write(int b) {
                        printed.append((char) b);
                    }
                });
            } catch (java.io.IOException ended) {
                // the program ended
            }
        });
        reader.start();
        try {
            // The window mapped, not another X window of the toolkit's of the same name.
            String id = WindowSearch.first(TIMEOUT_SECONDS, "--onlyvisible", "--pid",
                    String.valueOf(p.pid()), "--name", title);
            BufferedImage before = WindowSearch.awaitShown(id, image -> lit(image) > 1000,
                    "the cloud");
            run("xdotool", "mousemove", "--window", id, "200", "200", "mousedown", "1");
            for (int step = 1; step <= 6; step++) {
                run("xdotool", "mousemove", "--window", id, String.valueOf(200 + 15 * step),
                        String.valueOf(200 + 5 * step));
            }
            run("xdotool", "mouseup", "1");
            BufferedImage turned = WindowSearch.awaitShown(id,
                    image -> lit(image) > 1000 && changed(before, image) > 1000,
                    "the cloud turned by the drag");
            // A click on a black corner, then on a lit pixel near the middle, and the cloud's point
            // there printed; the clicks reach the listener in their order.
            assertEquals(0, turned.getRGB(2, 2) & 0xFFFFFF, "the cloud covers the window's corner");
            run("xdotool", "mousemove", "--window", id, "2", "2", "click", "1");
            int[] at = litNear(turned, turned.getWidth() / 2, turned.getHeight() / 2);
            run("xdotool", "mousemove", "--window", id, String.valueOf(at[0]),
                    String.valueOf(at[1]), "click", "1");
            WindowSearch.await(() -> printed.toString().contains("picked ["),
                    "the click on (" + at[0] + ", " + at[1] + ") to print the picked point; printed: "
                            + printed);
            run(System.getProperty("velk.wmDelete"), id);
            assertTrue(p.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS), name + " did not end");
            reader.join();
            assertEquals(0, p.exitValue(), name + " failed; it printed: " + printed);
            assertTrue(printed.toString().matches("(picked \\[[-0-9.E, ]+\\]\\n)+"),
                    name + " printed more than picks: " + printed);
        } finally {
            p.destroyForcibly();
        }
    }

    /** How many pixels of the image are not black. */
    private static int lit(BufferedImage image) {
        int n = 0;
        for (int y = 0; y < image.getHeight(); y++) {
            for (int x = 0; x < image.getWidth(); x++) {
                n += (image.getRGB(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
            }
        }
        return n;
    }

    /** How many pixels differ between two images of one size. */
    private static int changed(BufferedImage a, BufferedImage b) {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) {
            return Integer.MAX_VALUE;
        }
        int n = 0;
        for (int y = 0; y < a.getHeight(); y++) {
            for (int x = 0; x < a.getWidth(); x++) {
                n += a.getRGB(x, y) != b.getRGB(x, y) ? 1 : 0;
            }
        }
        return n;
    }

    /** The lit pixel nearest (x, y) in the middle of a lit 3 x 3 square. */
    private static int[] litNear(BufferedImage image, int x, int y) {
        int[] best = null;
        double bestDistance = Double.MAX_VALUE;
        for (int j = 1; j + 1 < image.getHeight(); j++) {
            for (int i = 1; i + 1 < image.getWidth(); i++) {
                boolean square = true;
                for (int dj = -1; dj <= 1 && square; dj++) {
                    for (int di = -1; di <= 1 && square; di++) {
                        square = (image.getRGB(i + di, j + dj) & 0xFFFFFF) != 0;
                    }
                }
                double distance = Math.hypot(i - x, j - y);
                if (square && distance < bestDistance) {
                    best = new int[] {i, j};
                    bestDistance = distance;
                }
            }
        }
        assertTrue(best != null, "the window shows no point of 3 x 3 pixels");
        return best;
    }

    @Test
    void theFilesSnippetReadsTheExampleCloudAndWritesItBack() throws Exception {
        Path written = work.resolve("written.ply");
        String out = finish(java(compileMain("FilesExample"), "FilesExample",
                System.getProperty("velk.exampleCloud"), written.toString()), "FilesExample.java");
        assertTrue(out.endsWith("100%\n"), "the read's progress ends at 100%: " + out);
        String header = new String(Files.readAllBytes(written), StandardCharsets.ISO_8859_1);
        header = header.substring(0, Math.max(0, header.indexOf("end_header")));
        assertTrue(header.startsWith("ply\nformat binary_little_endian 1.0\n")
                && header.contains("\nelement vertex 4096\n"),
                "the example's 4096 points written as binary PLY: " + header);
    }

    @Test
    void theThreadsSnippetRuns() throws Exception {
        Path dir = compileMain("ThreadsExample");
        assertEquals("", finish(java(dir, "ThreadsExample"), "ThreadsExample.java"));
    }
}

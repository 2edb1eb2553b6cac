package zel.libvelk.viewer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.lang.reflect.Constructor;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import javax.swing.JComponent;
import javax.tools.ToolProvider;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import zel.libvelk.features.Feature;
import zel.libvelk.features.Point3D;
import zel.libvelk.scenehost.SceneHost;

/**
 * The Java snippets of the README and docs/ about the scene host, compiled and run as the pages
 * show them (the build extracted them into velk.snippets): a snippet of statements is the body
 * of a main method, its imports above the class, as a reader would paste it.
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
        return String.join(File.pathSeparator, jarOf(SceneHost.class), jarOf(Feature.class));
    }

    private static String jarOf(Class<?> c) throws Exception {
        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    /** Writes the statements of snippet name as the main method of class name, and compiles it. */
    private Path compileMain(String name) throws Exception {
        List<String> lines = Files.readAllLines(snippet(name + ".java"));
        String source = lines.stream().filter(l -> l.startsWith("import "))
                        .collect(Collectors.joining("\n"))
                + "\npublic final class " + name + " { public static void main(String[] args) {\n"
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

    private static Process java(Path dir, String main) throws Exception {
        ProcessBuilder child = new ProcessBuilder(
                Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "--enable-native-access=ALL-UNNAMED", // as the README says, from JDK 22 on
                "-D" + SceneHost.PATH_PROPERTY + "=" + System.getProperty(SceneHost.PATH_PROPERTY),
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", classPath() + File.pathSeparator + dir, main);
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
    void theReadmesWindowOpensAndEndsWhenClosed() throws Exception {
        Process p = java(compileMain("Window"), "Window");
        try {
            // The window of the snippet, found by its default title, closed as a window
            // manager's close button does.
            String id = WindowSearch.first(TIMEOUT_SECONDS, "--pid", String.valueOf(p.pid()),
                    "--name", "^SceneHost$");
            run(System.getProperty("velk.wmDelete"), id);
            assertEquals("", finish(p, "Window.java"), "Window.java printed");
        } finally {
            p.destroyForcibly();
        }
    }

    @Test
    void theThreadsSnippetRuns() throws Exception {
        Path dir = compileMain("ThreadsExample");
        assertEquals("", finish(java(dir, "ThreadsExample"), "ThreadsExample.java"));
    }

    @Test
    void theSwingPanelPaintsTheScene() throws Exception {
        Path dir = compile("ScenePanel", Files.readString(snippet("SwingPanel.java")));
        try (URLClassLoader loader = new URLClassLoader(new URL[] {dir.toUri().toURL()},
                     getClass().getClassLoader());
                SceneHost host = new SceneHost(80, 60); Point3D point = new Point3D()) {
            point.setColor(0, 1, 0, 1);
            point.setPointSize(9);
            host.add(point);
            Class<?> panelClass = loader.loadClass("ScenePanel");
            Constructor<?> make = panelClass.getDeclaredConstructor(SceneHost.class);
            make.setAccessible(true);
            JComponent panel = (JComponent) make.newInstance(host);
            assertEquals(80, panel.getPreferredSize().width);
            panel.setSize(80, 60);
            BufferedImage painted = new BufferedImage(80, 60, BufferedImage.TYPE_INT_ARGB);
            Graphics2D g = painted.createGraphics();
            Method paint = panelClass.getDeclaredMethod("paintComponent", java.awt.Graphics.class);
            paint.setAccessible(true);
            paint.invoke(panel, g);
            g.dispose();
            // The host frames the point in the middle of the frame.
            assertEquals(0xFF00FF00, painted.getRGB(40, 30), "the panel shows the green point");
            assertEquals(0xFF000000, painted.getRGB(2, 2), "and the black background");
        }
    }
}

package zel.libvelk.render;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.function.Consumer;
import zel.libvelk.features.Feature;
import zel.libvelk.scenehost.SceneHost;

/**
 * Child of {@link NoDisplayTest} and {@link HostVersionTest}: makes scene hosts (as many as its
 * argument says, one by default) and prints what became of each.
 */
public final class NoDisplayChild {
    private NoDisplayChild() {}

    public static void main(String[] args) {
        int hosts = args.length > 0 ? Integer.parseInt(args[0]) : 1;
        for (int i = 0; i < hosts; i++) {
            try (SceneHost host = new SceneHost(16, 16)) {
                host.render();
                System.out.println("rendered a frame");
            } catch (Throwable t) {
                System.out.println("threw " + t.getClass().getName() + ": " + t.getMessage());
            }
        }
    }

    static Path jarOf(Class<?> c) throws Exception {
        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI());
    }

    /**
     * Runs this class in a child JVM with the given scene host jar, its environment changed by
     * environment, making hosts hosts; returns its outcomes ("threw ..." or "rendered a frame"),
     * after checking that it ended well.
     */
    static List<String> run(Path hostJar, Consumer<Map<String, String>> environment, int hosts)
            throws Exception {
        String classPath = String.join(File.pathSeparator, jarOf(NoDisplayChild.class).toString(),
                hostJar.toString(), jarOf(Feature.class).toString());
        ProcessBuilder child = new ProcessBuilder(
                Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-D" + SceneHost.PATH_PROPERTY + "=" + System.getProperty(SceneHost.PATH_PROPERTY),
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", classPath, NoDisplayChild.class.getName(), Integer.toString(hosts));
        environment.accept(child.environment());
        child.redirectErrorStream(true);
        Process p = child.start();
        // The child prints a few lines at most, which the pipe holds until it is read.
        assertTrue(p.waitFor(60, TimeUnit.SECONDS), "the child JVM did not finish");
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.exitValue(), "the child JVM's exit status; it printed: " + out);
        List<String> lines = out.lines()
                .filter(l -> l.startsWith("threw ") || l.startsWith("rendered "))
                .toList();
        assertEquals(hosts, lines.size(), "the child's outcomes; it printed: " + out);
        return lines;
    }
}

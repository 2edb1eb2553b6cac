package zel.libvelk.render;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.InputStream;
import java.net.URI;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import zel.libvelk.features.Features;
import zel.libvelk.scenehost.SceneHost;

/**
 * A scene host jar beside a libvelkfeatures of another major version, or of an earlier minor one
 * (which the features jar of that version would load): a copy of the host jar with its version
 * changed, in a child JVM. Each host made throws UnsatisfiedLinkError naming both versions; the
 * copy with the jar's own version draws, so the copy alone makes no difference.
 */
class HostVersionTest {
    private static final String RESOURCE = "zel/libvelk/scenehost/velkscenehost.properties";

    @TempDir Path scratch;

    /** A copy of the host jar whose resource gives the version that change makes of its own. */
    private Path hostJarAs(String version) throws Exception {
        Path copy = scratch.resolve("velkscenehost-" + version + ".jar");
        Files.copy(NoDisplayChild.jarOf(SceneHost.class), copy);
        try (FileSystem jar = FileSystems.newFileSystem(URI.create("jar:" + copy.toUri()), Map.of())) {
            Path resource = jar.getPath(RESOURCE);
            Properties properties = new Properties();
            try (InputStream in = Files.newInputStream(resource)) {
                properties.load(in);
            }
            assertTrue(properties.getProperty("version", "").matches("[0-9]+\\.[0-9]+\\.[0-9]+"),
                    "the host jar's resource gives its version: " + properties);
            Files.writeString(resource, "version=" + version + "\nlibrary="
                    + properties.getProperty("library") + "\n");
        }
        return copy;
    }

    /** @param change how the copy's version differs from the loaded library's */
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"same", "next major", "previous major", "later minor"})
    void aHostOfAnotherMajorIsRefused(String change) throws Exception {
        String library = Features.version();
        String[] v = library.split("\\.");
        int major = Integer.parseInt(v[0]);
        int minor = Integer.parseInt(v[1]);
        String version = switch (change) {
            case "same" -> library;
            case "next major" -> (major + 1) + ".0.0";
            case "previous major" -> (major + 99) % 100 + "." + minor + ".0";
            case "later minor" -> major + "." + (minor + 1) + ".0";
            default -> throw new AssertionError(change);
        };
        List<String> lines = NoDisplayChild.run(hostJarAs(version), env -> {}, 2);
        if (change.equals("same")) {
            assertEquals(List.of("rendered a frame", "rendered a frame"), lines,
                    "the copy of the jar with its own version");
            return;
        }
        // Every host made is refused alike, not only the first.
        for (String outcome : lines) {
            assertTrue(outcome.startsWith("threw java.lang.UnsatisfiedLinkError: velkscenehost.jar "
                            + version + " cannot draw with libvelkfeatures " + library),
                    "host jar " + version + " beside libvelkfeatures " + library + ": " + outcome);
        }
    }
}

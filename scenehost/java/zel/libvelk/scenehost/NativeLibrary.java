package zel.libvelk.scenehost;

import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.CodeSource;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;
import zel.libvelk.features.Features;

/**
 * Loads the scene host's library once, as the features jar loads libvelkfeatures, trying in turn:
 *
 * <ol>
 *   <li>the file that the system property {@value SceneHost#PATH_PROPERTY} names, and nothing
 *       else when it is set;
 *   <li>the library where the build or the installation of this jar put it, as the jar's
 *       resource {@value #RESOURCE} records it: a path relative to the jar's own folder, then an
 *       absolute one;
 *   <li>{@code velkscenehost} on {@code java.library.path}.
 * </ol>
 *
 * <p>libvelkfeatures is loaded first, by the features jar: the scene host's library links it by
 * its soname, which the dynamic loader then finds already loaded, wherever it was installed.
 */
final class NativeLibrary {
    /** Resource beside this class, written by the build: the library's places. */
    static final String RESOURCE = "velkscenehost.properties";

    private static final String NAME = "velkscenehost";

    private NativeLibrary() {}

    static {
        Features.libraryPath();
        loadFirst(readResource());
    }

    /** Makes sure the library is loaded; the first call loads it. */
    static void load() {
        // Running the static initialiser is the whole work.
    }

    private static Properties readResource() {
        Properties build = new Properties();
        try (InputStream in = NativeLibrary.class.getResourceAsStream(RESOURCE)) {
            if (in != null) {
                build.load(in);
            }
        } catch (IOException e) {
            throw new UncheckedIOException("cannot read the resource " + RESOURCE, e);
        }
        return build;
    }

    private static void loadFirst(Properties build) {
        String property = System.getProperty(SceneHost.PATH_PROPERTY);
        if (property != null && !property.isEmpty()) {
            Path file = Path.of(property);
            if (!Files.isRegularFile(file) || !Files.isReadable(file)) {
                throw new UnsatisfiedLinkError("cannot load the scene host: "
                        + SceneHost.PATH_PROPERTY + "=\"" + property
                        + "\" is not a regular file that can be read");
            }
            System.load(file.toAbsolutePath().toString());
            return;
        }
        List<Path> places = new ArrayList<>();
        String relative = build.getProperty("library.relative");
        Path jarFolder = jarFolder();
        if (relative != null && jarFolder != null) {
            places.add(jarFolder.resolve(relative).normalize());
        }
        String absolute = build.getProperty("library.path");
        if (absolute != null) {
            places.add(Path.of(absolute));
        }
        List<String> tried = new ArrayList<>();
        for (Path place : places) {
            if (!Files.isRegularFile(place) || !Files.isReadable(place)) {
                tried.add(place + " (not a regular file that can be read)");
                continue;
            }
            try {
                System.load(place.toString());
                return;
            } catch (UnsatisfiedLinkError e) {
                tried.add(place + " (" + e.getMessage() + ")");
            }
        }
        try {
            System.loadLibrary(NAME);
        } catch (UnsatisfiedLinkError e) {
            tried.add("System.loadLibrary(\"" + NAME + "\") (" + e.getMessage() + ")");
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load the scene host: tried "
                    + String.join("; ", tried) + " (set " + SceneHost.PATH_PROPERTY
                    + " to the absolute path of its library to load it from elsewhere)");
            error.initCause(e);
            throw error;
        }
    }

    /** The folder of the jar that holds this class, or null when it is not a local file. */
    private static Path jarFolder() {
        CodeSource source = NativeLibrary.class.getProtectionDomain().getCodeSource();
        if (source == null || source.getLocation() == null
                || !"file".equals(source.getLocation().getProtocol())) {
            return null;
        }
        try {
            Path jar = Path.of(source.getLocation().toURI());
            // A link to the jar (a Maven repository's) counts from the jar itself.
            return Files.isRegularFile(jar) ? jar.toRealPath().getParent() : null;
        } catch (URISyntaxException | IllegalArgumentException | IOException e) {
            return null;
        }
    }
}

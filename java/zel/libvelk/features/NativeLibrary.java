package zel.libvelk.features;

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

/**
 * Loads libvelkfeatures once, trying in turn:
 *
 * <ol>
 *   <li>the file that the system property {@value #PATH_PROPERTY} names by absolute path, and
 *       nothing else when it is set;
 *   <li>the library where the build or the installation of this jar put it, as the jar's
 *       resource {@value #RESOURCE} records it: a path relative to the jar's own folder (an
 *       installation moved or unpacked elsewhere as a whole), then an absolute one;
 *   <li>{@code velkfeatures} on {@code java.library.path}.
 * </ol>
 *
 * <p>The loaded library must be of the jar's version. When nothing loads, the error names
 * everything that was tried and why it failed.
 */
final class NativeLibrary {
    /** System property naming the library file by absolute path. */
    static final String PATH_PROPERTY = "zel.libvelk.features.library";

    /** Resource beside this class, written by the build: the version and the library's places. */
    static final String RESOURCE = "velkfeatures.properties";

    private static final String NAME = "velkfeatures";

    /** The version of this jar, which the loaded library has too. */
    static final String VERSION;

    private NativeLibrary() {}

    static {
        Properties build = readResource();
        VERSION = build.getProperty("version", "");
        String loaded = loadFirst(build);
        checkVersion(loaded);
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

    /** Loads the library from the first place that works and returns a description of it. */
    private static String loadFirst(Properties build) {
        String property = System.getProperty(PATH_PROPERTY);
        if (property != null && !property.isEmpty()) {
            String tried = "System.load(\"" + property + "\") from the property " + PATH_PROPERTY;
            try {
                System.load(property);
                return property;
            } catch (UnsatisfiedLinkError e) {
                throw failure(tried + ": " + e.getMessage(), e);
            } catch (IllegalCallerException e) {
                throw refused(e);
            }
        }

        List<String> tried = new ArrayList<>();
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
        for (Path place : places) {
            if (!Files.isRegularFile(place)) {
                tried.add(place + " (no such file)");
                continue;
            }
            try {
                System.load(place.toString());
                return place.toString();
            } catch (UnsatisfiedLinkError e) {
                tried.add(place + " (" + e.getMessage() + ")");
            } catch (IllegalCallerException e) {
                throw refused(e);
            }
        }

        try {
            System.loadLibrary(NAME);
            return System.mapLibraryName(NAME) + " on java.library.path";
        } catch (UnsatisfiedLinkError e) {
            tried.add("System.loadLibrary(\"" + NAME + "\") on java.library.path=\""
                    + System.getProperty("java.library.path") + "\" (" + e.getMessage() + ")");
            throw failure(String.join("; ", tried) + " (set " + PATH_PROPERTY
                    + " to the absolute path of " + System.mapLibraryName(NAME)
                    + " to load it from elsewhere)", e);
        } catch (IllegalCallerException e) {
            throw refused(e);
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

    private static void checkVersion(String loaded) {
        int number;
        try {
            number = native_version();
        } catch (UnsatisfiedLinkError e) {
            throw failure("loaded " + loaded + ", which is not libvelkfeatures " + VERSION
                    + " (it has no version)", e);
        }
        String found = (number >>> 16) + "." + ((number >>> 8) & 0xff) + "." + (number & 0xff);
        if (!VERSION.isEmpty() && !found.equals(VERSION)) {
            throw new UnsatisfiedLinkError("libvelkfeatures " + found + " loaded from " + loaded
                    + " does not match velkfeatures.jar " + VERSION
                    + ": use the jar and the library of one build or installation");
        }
    }

    private static UnsatisfiedLinkError failure(String tried, Throwable cause) {
        UnsatisfiedLinkError error =
                new UnsatisfiedLinkError("cannot load libvelkfeatures: tried " + tried);
        error.initCause(cause);
        return error;
    }

    private static UnsatisfiedLinkError refused(IllegalCallerException cause) {
        Module module = NativeLibrary.class.getModule();
        String name = module.isNamed() ? module.getName() : "ALL-UNNAMED";
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load libvelkfeatures: the JVM"
                + " refuses native access to " + name + "; run java with --enable-native-access="
                + name + (module.isNamed() ? "" : " (or put Enable-Native-Access: ALL-UNNAMED"
                        + " into the manifest of the application's jar)")
                + ": " + cause.getMessage());
        error.initCause(cause);
        return error;
    }

    /** The loaded library's version: major, minor and patch in bits 16, 8 and 0 up. */
    private static native int native_version();
}

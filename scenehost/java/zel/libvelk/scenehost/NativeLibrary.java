package zel.libvelk.scenehost;

import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;
import java.util.Properties;
import java.util.TreeMap;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import zel.libvelk.features.Features;

/**
 * Loads the scene host's library once, trying in turn:
 *
 * <ol>
 *   <li>the file that the system property {@value SceneHost#PATH_PROPERTY} names, and nothing
 *       else when it is set;
 *   <li>the file named by the jar's resource {@value #RESOURCE} (its soname, written by the build)
 *       in the folder of libvelkfeatures, which the features jar has loaded first from wherever
 *       its build or installation put it: every build and installation puts the two libraries in
 *       one folder (a link to libvelkfeatures, as {@code jni/} holds, counts from the file it
 *       names);
 *   <li>{@code velkscenehost} on {@code java.library.path}.
 * </ol>
 *
 * <p>The scene host's library links libvelkfeatures by its soname, which the dynamic loader then
 * finds already loaded, and the serializers' library beside itself. That soname carries the
 * major version: a libvelkfeatures of another major (which the features jar of that major loads)
 * would bring a second copy of the library, with a second frame gate that keeps nothing apart
 * from the first. So the libvelkfeatures that the features jar loaded must be of this jar's major
 * version, and of its minor version or a later one, before the scene host's library is loaded;
 * and once it is, the process must map that one copy only. Else nothing loads, and every host
 * made throws {@link UnsatisfiedLinkError} naming both versions (or both copies).
 */
final class NativeLibrary {
    /** Resource beside this class, written by the build: the jar's version and library's name. */
    static final String RESOURCE = "velkscenehost.properties";

    private static final String NAME = "velkscenehost";

    /** A line of /proc/self/maps that maps a copy of libvelkfeatures: its inode and its path. */
    private static final Pattern FEATURES_MAPPING = Pattern.compile(
            "\\S+ \\S+ \\S+ \\S+ ([0-9]+) +(/.*/libvelkfeatures\\.so(\\.[0-9]+)*)( \\(deleted\\))?");

    /** Why the library cannot be used; null once it is loaded. */
    private static final Error FAILURE;

    private NativeLibrary() {}

    static {
        Error failure = null;
        try {
            Properties build = readResource();
            // The features jar chooses and checks libvelkfeatures; the scene host's library then
            // binds to that copy, whichever way it is found, when it is of this jar's major.
            Path features = Features.libraryPath();
            checkFeatures(build.getProperty("version", ""), Features.version(), features);
            String property = System.getProperty(SceneHost.PATH_PROPERTY);
            if (property != null && !property.isEmpty()) {
                Path file = Path.of(property);
                if (!Files.isRegularFile(file) || !Files.isReadable(file)) {
                    throw new UnsatisfiedLinkError("cannot load the scene host: "
                            + SceneHost.PATH_PROPERTY + "=\"" + property
                            + "\" is not a regular file that can be read");
                }
                System.load(file.toAbsolutePath().toString());
            } else {
                loadBesideFeatures(features, build.getProperty("library",
                        System.mapLibraryName(NAME)));
            }
            checkOneCopy(features);
        } catch (UnsatisfiedLinkError e) {
            failure = e;
        }
        FAILURE = failure;
    }

    /**
     * Makes sure the library is loaded; the first call loads it.
     *
     * @throws UnsatisfiedLinkError at every call if it cannot be used, with the same message,
     *     whose cause is the first failure
     */
    static void load() {
        if (FAILURE != null) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError(FAILURE.getMessage());
            error.initCause(FAILURE);
            throw error;
        }
    }

    private static Properties readResource() {
        Properties build = new Properties();
        try (InputStream in = NativeLibrary.class.getResourceAsStream(RESOURCE)) {
            if (in != null) {
                build.load(in);
            }
        } catch (IOException e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError(
                    "cannot load the scene host: cannot read the resource " + RESOURCE + ": "
                    + e.getMessage());
            error.initCause(new UncheckedIOException(e));
            throw error;
        }
        return build;
    }

    /**
     * Refuses a libvelkfeatures (and so a features jar) of another major version than this jar's,
     * or of an earlier minor one, naming both.
     */
    private static void checkFeatures(String own, String found, Path features) {
        String[] jar = own.split("\\.");
        String[] library = found.split("\\.");
        if (jar.length != 3 || library.length != 3) {
            return;
        }
        if (!(jar[0].equals(library[0])
                && Integer.parseInt(jar[1]) <= Integer.parseInt(library[1]))) {
            throw new UnsatisfiedLinkError("velkscenehost.jar " + own + " cannot draw with"
                    + " libvelkfeatures " + found + ", which velkfeatures.jar loaded from " + features
                    + ": the scene host needs velkfeatures.jar and libvelkfeatures " + jar[0] + "."
                    + jar[1] + " or a later " + jar[0] + ".x (one of another major would be a"
                    + " second copy of the library in this process); put the velkfeatures.jar of"
                    + " the scene host's major version on the class path");
        }
    }

    /**
     * Refuses a scene host library that brought a copy of libvelkfeatures of its own beside the
     * one that the features jar loaded (a host library of another major, named by the property).
     */
    private static void checkOneCopy(Path features) {
        Map<Long, String> copies = new TreeMap<>();
        try {
            for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
                Matcher m = FEATURES_MAPPING.matcher(line);
                if (m.matches()) {
                    copies.putIfAbsent(Long.parseLong(m.group(1)), m.group(2));
                }
            }
        } catch (IOException | UncheckedIOException e) {
            return; // no /proc: nothing to tell the copies apart by
        }
        if (copies.size() > 1) {
            throw new UnsatisfiedLinkError("the scene host's library brought a second copy of"
                    + " libvelkfeatures beside the one that velkfeatures.jar loaded from "
                    + features + ": the process maps " + String.join(" and ", copies.values())
                    + "; the scene host's library must be of velkfeatures.jar's major version");
        }
    }

    private static void loadBesideFeatures(Path features, String name) {
        String tried;
        try {
            Path place = features.toRealPath().resolveSibling(name);
            if (Files.isRegularFile(place) && Files.isReadable(place)) {
                System.load(place.toString());
                return;
            }
            tried = place + " (not a regular file that can be read)";
        } catch (IOException e) {
            tried = name + " beside " + features + " (" + e.getMessage() + ")";
        }
        try {
            System.loadLibrary(NAME);
        } catch (UnsatisfiedLinkError e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load the scene host: tried "
                    + tried + "; System.loadLibrary(\"" + NAME + "\") (" + e.getMessage()
                    + ") (set " + SceneHost.PATH_PROPERTY
                    + " to the absolute path of its library to load it from elsewhere)");
            error.initCause(e);
            throw error;
        }
    }
}

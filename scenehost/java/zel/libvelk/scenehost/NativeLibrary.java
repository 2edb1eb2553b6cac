package zel.libvelk.scenehost;

import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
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
 * finds already loaded, and the serializers' library beside itself.
 */
final class NativeLibrary {
    /** Resource beside this class, written by the build: the library's file name. */
    static final String RESOURCE = "velkscenehost.library";

    private static final String NAME = "velkscenehost";

    private NativeLibrary() {}

    static {
        // The features jar chooses and checks libvelkfeatures; the scene host's library then
        // binds to that copy, whichever way it is found.
        Path features = Features.libraryPath();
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
            loadBesideFeatures(features);
        }
    }

    /** Makes sure the library is loaded; the first call loads it. */
    static void load() {
        // Running the static initialiser is the whole work.
    }

    private static void loadBesideFeatures(Path features) {
        String tried;
        String name = fileName();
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

    private static String fileName() {
        try (InputStream in = NativeLibrary.class.getResourceAsStream(RESOURCE)) {
            if (in == null) {
                return System.mapLibraryName(NAME);
            }
            return new String(in.readAllBytes(), StandardCharsets.UTF_8).strip();
        } catch (IOException e) {
            throw new UncheckedIOException("cannot read the resource " + RESOURCE, e);
        }
    }
}

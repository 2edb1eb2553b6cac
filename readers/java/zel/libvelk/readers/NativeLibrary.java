package zel.libvelk.readers;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import zel.libvelk.features.Features;

/**
 * Loads the readers' library once: the file that the system property {@value #PATH_PROPERTY}
 * names when it is set; otherwise {@code libvelkreaders.so.<major>}, of the features' major
 * version, in the folder of libvelkfeatures (which the features jar loads first: every build and
 * installation puts the libraries in one folder), and failing that {@code velkreaders} on {@code
 * java.library.path}.
 */
final class NativeLibrary {
    /** The system property naming the library's absolute path. */
    static final String PATH_PROPERTY = "zel.libvelk.readers.library";

    private static final String NAME = "velkreaders";

    private NativeLibrary() {}

    static {
        Path features = Features.libraryPath();
        String property = System.getProperty(PATH_PROPERTY);
        if (property != null && !property.isEmpty()) {
            System.load(Path.of(property).toAbsolutePath().toString());
        } else {
            String tried;
            try {
                Path place = features.toRealPath().resolveSibling(System.mapLibraryName(NAME) + "." + Features.version().split("\\.")[0]);
                if (Files.isRegularFile(place)) {
                    System.load(place.toString());
                    tried = null;
                } else {
                    tried = place.toString();
                }
            } catch (IOException e) {
                tried = "beside " + features + " (" + e.getMessage() + ")";
            }
            if (tried != null) {
                try {
                    System.loadLibrary(NAME);
                } catch (UnsatisfiedLinkError e) {
                    UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load the readers: tried "
                            + tried + "; System.loadLibrary(\"" + NAME + "\") (" + e.getMessage() + ") (set "
                            + PATH_PROPERTY + " to the absolute path of its library)");
                    error.initCause(e);
                    throw error;
                }
            }
        }
    }

    /** Makes sure the library is loaded; the first call loads it. */
    static void load() {
        // Running the static initialiser is the whole work.
    }
}

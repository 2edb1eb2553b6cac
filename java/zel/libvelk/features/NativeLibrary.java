package zel.libvelk.features;

/**
 * Loads libvelkfeatures once. The system property {@value #PATH_PROPERTY} may name the library
 * file by absolute path; otherwise it is found as {@code velkfeatures} on {@code
 * java.library.path}.
 */
final class NativeLibrary {
    /** System property naming the library file by absolute path. */
    static final String PATH_PROPERTY = "zel.libvelk.features.library";

    private static final String NAME = "velkfeatures";

    private NativeLibrary() {}

    static {
        String path = System.getProperty(PATH_PROPERTY);
        if (path != null && !path.isEmpty()) {
            try {
                System.load(path);
            } catch (UnsatisfiedLinkError e) {
                throw describe(e, "System.load(\"" + path + "\") from the property " + PATH_PROPERTY);
            }
        } else {
            try {
                System.loadLibrary(NAME);
            } catch (UnsatisfiedLinkError e) {
                throw describe(e, "System.loadLibrary(\"" + NAME + "\") on java.library.path=\""
                        + System.getProperty("java.library.path") + "\" (set " + PATH_PROPERTY
                        + " to the absolute path of " + System.mapLibraryName(NAME)
                        + " to load it from elsewhere)");
            }
        }
    }

    private static UnsatisfiedLinkError describe(UnsatisfiedLinkError cause, String tried) {
        UnsatisfiedLinkError error =
                new UnsatisfiedLinkError("cannot load libvelkfeatures: tried " + tried + ": "
                        + cause.getMessage());
        error.initCause(cause);
        return error;
    }

    /** Makes sure the library is loaded; the first call loads it. */
    static void load() {
        // Running the static initialiser is the whole work.
    }
}

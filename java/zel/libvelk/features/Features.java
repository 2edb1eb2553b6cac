package zel.libvelk.features;

/** What the library as a whole answers. */
public final class Features {
    private Features() {}

    /**
     * Loads libvelkfeatures, unless a feature already has, and returns its version, which is
     * this jar's too.
     *
     * @return the version, as major.minor.patch
     * @throws UnsatisfiedLinkError if the library cannot be loaded, or is of another version
     */
    public static String version() {
        NativeLibrary.load();
        return NativeLibrary.VERSION;
    }
}

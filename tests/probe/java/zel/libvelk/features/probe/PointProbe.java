package zel.libvelk.features.probe;

/** Reads a point's native state behind its handle. */
public final class PointProbe {
    static {
        System.loadLibrary("velkfeatures_probe");
    }

    private PointProbe() {}

    /** The point's position, x, y, z. */
    public static native float[] position(long handle);

    /** The feature's colour through Feature::getColor, red, green, blue, alpha. */
    public static native float[] color(long handle);
}

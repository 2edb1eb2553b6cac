package zel.libvelk.features.probe;

/** Reads a point set's geometry behind its handle, as the renderer sees it. */
public final class PointSetProbe {
    static {
        System.loadLibrary("velkfeatures_probe");
    }

    private PointSetProbe() {}

    /** x, y, z of every vertex, in order. */
    public static native float[] points(long handle);

    /** The geometry's number of primitive sets. */
    public static native int primitiveSetCount(long handle);

    /** Mode, first and count of primitive set 0 as an osg::DrawArrays; null when it is not one. */
    public static native int[] drawArrays(long handle);

    /** Element 0 of the geometry's colour array. */
    public static native float[] drawnColor(long handle);
}

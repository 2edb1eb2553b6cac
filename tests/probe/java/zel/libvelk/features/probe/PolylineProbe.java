package zel.libvelk.features.probe;

/** Reads a line's state behind its handle, as the renderer sees it. */
public final class PolylineProbe {
    static {
        System.loadLibrary("velkfeatures_probe");
    }

    private PolylineProbe() {}

    /** The width of the osg::LineWidth on the node's own state set; 1 without one. */
    public static native float lineWidth(long handle);

    /** Whether the node's own state set turns lighting off. */
    public static native boolean unlit(long handle);
}

package zel.libvelk.features.probe;

/** Reads the colour a cloud draws in, and the point size of any point kind, behind a handle. */
public final class PointCloudProbe {
    static {
        System.loadLibrary("velkfeatures_probe");
    }

    private PointCloudProbe() {}

    /**
     * The packed colour of point 0 as floats 0 to 1; with no point, the cloud's own colour, which
     * the next point added without one takes.
     */
    public static native float[] drawnColor(long handle);

    /** The size of the osg::Point on the node's own state set, of any point kind; 1 without one. */
    public static native float pointSize(long handle);
}

package zel.libvelk.features.probe;

/** Reads a point's native state behind its handle, and changes it as native code may. */
public final class PointProbe {
    static {
        System.loadLibrary("velkfeatures_probe");
    }

    private PointProbe() {}

    /** The point's position, x, y, z. */
    public static native float[] position(long handle);

    /** The feature's colour through Feature::getColor, red, green, blue, alpha. */
    public static native float[] color(long handle);

    /** Point3D::setPosition on the point. */
    public static native void setPositionNatively(long handle, float x, float y, float z);

    /** Feature::setColor on a feature of any kind. */
    public static native void setColorNatively(long handle, float r, float g, float b, float a);

    /** Feature::setBlending on a feature of any kind. */
    public static native void setBlendingNatively(long handle, boolean blend);

    /** Whether the node's own state set blends, in the transparent bin, with no depth writes. */
    public static native boolean stateBlends(long handle);

    /** PointSet3D::changuePointPositionbyIndex on a point set. */
    public static native void movePointNatively(long handle, int index, float x, float y, float z);

    /** The size of the osg::Point on the node's own state set; 0 when it has none. */
    public static native float pointOnStateSet(long handle);

    /** Puts a new osg::Point of that size on the node's own state set, in place of any other. */
    public static native void replacePointNatively(long handle, float size);
}

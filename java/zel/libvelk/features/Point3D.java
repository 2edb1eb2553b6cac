package zel.libvelk.features;

/** A single unlit point, at first opaque yellow at the origin. */
public final class Point3D extends Feature {
    /**
     * Creates a point.
     *
     * @throws OutOfMemoryError if the native node cannot be built
     */
    public Point3D() {
        super(native_createPoint3D(), NativeMemory.POINT3D_BYTES);
    }

    /**
     * Moves the point.
     *
     * @param x the new x, in scene units
     * @param y the new y
     * @param z the new z
     * @throws IllegalStateException if the point is closed
     */
    public void setPosition(float x, float y, float z) {
        long h = enter();
        try {
            native_setPosition(h, x, y, z);
        } finally {
            leave();
        }
    }

    private static native long native_createPoint3D();

    private static native void native_setPosition(long handle, float x, float y, float z);
}

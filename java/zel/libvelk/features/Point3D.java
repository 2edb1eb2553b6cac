package zel.libvelk.features;

/** A single unlit point, at first opaque yellow at the origin. */
public final class Point3D extends Feature {
    /**
     * Native bytes that one point holds, by estimate, counted against the native-memory budget:
     * 3040, as the allocator counts them (mallinfo2, chunk headers included) with OpenSceneGraph's
     * default of 32 graphics contexts; with one context it is about 600 bytes less. The memory
     * benchmark (bench/native/memory_bench.cpp) prints what a live feature holds.
     */
    static final long NATIVE_BYTES = 3040;

    /**
     * Creates a point.
     *
     * @throws OutOfMemoryError if the native node cannot be built
     * @throws IllegalArgumentException if the system property {@value NativeMemory#BUDGET_PROPERTY}
     *     names no usable budget (see {@link Feature})
     */
    public Point3D() {
        super(Point3D::native_createPoint3D, NATIVE_BYTES);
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

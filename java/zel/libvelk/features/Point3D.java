package zel.libvelk.features;

import java.util.Objects;

/**
 * A single unlit point, at first opaque yellow at the origin, drawn one pixel wide until a point
 * size is set.
 */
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

    /**
     * Copies the point's position into {@code xyz}, x, y and z from {@code xyz[offset]} on. It is
     * read from the node, so a move that native code made shows too.
     *
     * @param xyz the array to write
     * @param offset the index in {@code xyz} of x
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if {@code offset} is negative or {@code offset + 3} is
     *     greater than {@code xyz.length}
     * @throws IllegalStateException if the point is closed
     */
    public void getPosition(float[] xyz, int offset) {
        Objects.checkFromIndexSize(offset, 3, xyz.length);
        long h = enter();
        try {
            native_getPosition(h, xyz, offset);
        } finally {
            leave();
        }
    }

    /**
     * Returns the point's position, as {@link #getPosition(float[], int)} reads it.
     *
     * @return a new array: x, y, z
     * @throws IllegalStateException if the point is closed
     */
    public float[] getPosition() {
        float[] xyz = new float[3];
        getPosition(xyz, 0);
        return xyz;
    }

    /**
     * Sets the size at which the point draws, as the side of a square of pixels.
     *
     * @param pixels the size, finite and above 0
     * @throws IllegalArgumentException if {@code pixels} is 0 or less, NaN or infinite
     * @throws IllegalStateException if the point is closed
     */
    public void setPointSize(float pixels) {
        SizeAttribute.set(this, "point size", pixels, Point3D::native_setPointSize);
    }

    /**
     * Returns the size at which the point draws, read from the node.
     *
     * @return the size in pixels: 1, OpenGL's default, until a size is set
     * @throws IllegalStateException if the point is closed
     */
    public float getPointSize() {
        return SizeAttribute.get(this, Point3D::native_getPointSize);
    }

    /**
     * Draws the points as discs of their size, or as squares of their size (false, the default).
     * Takes effect in the next frame. The discs are OpenGL's smooth points, drawn with blending
     * after the opaque features: a driver that smooths them blends their rim's partly covered
     * pixels over what is behind; Mesa's software drivers (llvmpipe, softpipe) draw them with a
     * hard edge, each pixel in the point's colour or left as it was.
     *
     * @param round true for discs, false for squares
     * @throws IllegalStateException if the feature is closed
     */
    public void setRoundPoints(boolean round) {
        SizeAttribute.setFlag(this, round, Point3D::native_setRoundPoints);
    }

    /**
     * Returns whether the points draw as discs, read from the node.
     *
     * @return true for discs, false (until set) for squares
     * @throws IllegalStateException if the feature is closed
     */
    public boolean getRoundPoints() {
        return SizeAttribute.getFlag(this, Point3D::native_getRoundPoints);
    }

    private static native long native_createPoint3D();

    private static native void native_setPosition(long handle, float x, float y, float z);

    private static native void native_getPosition(long handle, float[] xyz, int offset);

    private static native void native_setPointSize(long handle, float pixels);

    private static native float native_getPointSize(long handle);

    private static native void native_setRoundPoints(long handle, boolean round);

    private static native boolean native_getRoundPoints(long handle);
}

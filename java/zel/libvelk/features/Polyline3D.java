package zel.libvelk.features;

import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.nio.ReadOnlyBufferException;
import java.util.Objects;

/**
 * An ordered, growable list of vertices drawn as one connected line, from the first vertex to the
 * last, in one colour, unlit; at first empty and opaque yellow, one pixel wide until a line width
 * is set. A line of fewer than two vertices draws nothing. A vertex's index is its place in the
 * line: 0 is the oldest vertex still present, and removing a vertex joins its neighbours and
 * moves every later one down by one. The single-vertex setters ignore an index with no vertex.
 *
 * <p>The bulk operations move many vertices in one call, each named a point: floats x, y, z of
 * each vertex in turn, from a {@code float[]} with an offset and a
 * length in floats, as {@link System#arraycopy} takes them, or from a {@link FloatBuffer} between
 * its position and its limit, after the call at its limit. A length that is not a multiple of 3
 * is an {@link IllegalArgumentException}; a range of floats outside the array, or a run of
 * vertices outside the line, is an {@link IndexOutOfBoundsException}. A call that throws changes
 * nothing. A buffer is either direct, in {@linkplain ByteOrder#nativeOrder() native byte order},
 * or backed by an accessible array. The memory of a direct buffer must stay valid for the length
 * of the call.
 *
 * <p>The line keeps its number of vertices on the Java side too, to check runs before any native
 * call: a line that Java holds is changed through this object only.
 */
public final class Polyline3D extends Feature {
    /**
     * Native bytes that an empty line holds, by estimate, counted against the native-memory
     * budget: 2927, as the allocator counts them (mallinfo2, chunk headers included) with
     * OpenSceneGraph's default of 32 graphics contexts; with one context it is about 600 bytes
     * less. The memory benchmark (bench/native/memory_bench.cpp) prints what a live one holds.
     */
    static final long NATIVE_BYTES = 2927;

    /** Native bytes per vertex of the vertex array's capacity: three floats. */
    static final long BYTES_PER_POINT = 12;

    /** Vertices that the estimate of an empty line already covers. */
    private static final int POINTS_IN_EMPTY_LINE = 64;

    /** The number of points; changed only between enter() and leave(). */
    private int size;
    /** Points of vertex array capacity counted as held, beyond those of an empty line. */
    private int countedCapacity = POINTS_IN_EMPTY_LINE;

    /**
     * Creates an empty line.
     *
     * @throws OutOfMemoryError if the native node cannot be built
     * @throws IllegalArgumentException if the system property {@value NativeMemory#BUDGET_PROPERTY}
     *     names no usable budget (see {@link Feature})
     */
    public Polyline3D() {
        super(Polyline3D::native_createPolyline3D, NATIVE_BYTES);
    }

    /**
     * Appends a vertex at the end of the line.
     *
     * @param x the point's x, in scene units
     * @param y the point's y
     * @param z the point's z
     * @throws OutOfMemoryError if native memory runs out; the line is then unchanged
     */
    public void addPoint(float x, float y, float z) {
        long h = enter();
        try {
            native_addPoint(h, x, y, z);
            resized(size + 1);
        } finally {
            leave();
        }
    }

    /**
     * Removes the vertex at index, joining its neighbours; does nothing when there is none.
     *
     * @param index the vertex's place in the line, 0 for the oldest
     * @throws OutOfMemoryError if native memory runs out; the line is then unchanged
     */
    public void removePoint(int index) {
        long h = enter();
        try {
            native_removePoint(h, index);
            if (index >= 0 && index < size) resized(size - 1);
        } finally {
            leave();
        }
    }

    /**
     * Moves the vertex at index; does nothing when there is none.
     *
     * @param index the vertex's place in the line, 0 for the oldest
     * @param x the new x, in scene units
     * @param y the new y
     * @param z the new z
     */
    public void setPointPosition(int index, float x, float y, float z) {
        long h = enter();
        try {
            native_setPointPosition(h, index, x, y, z);
        } finally {
            leave();
        }
    }

    /**
     * Copies the position of the vertex at {@code index} into {@code xyz}, x, y and z from {@code
     * xyz[offset]} on, as {@link #getPoints(int, float[], int, int)} reads one point.
     *
     * @param index the vertex's place in the line, 0 for the oldest
     * @param xyz the array to write
     * @param offset the index in {@code xyz} of x
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if the line has no vertex {@code index}, {@code offset} is
     *     negative or {@code offset + 3} is greater than {@code xyz.length}
     * @throws IllegalStateException if the line is closed
     */
    public void getPointPosition(int index, float[] xyz, int offset) {
        getPoints(index, xyz, offset, 3);
    }

    /**
     * Returns the position of the vertex at {@code index}.
     *
     * @param index the vertex's place in the line, 0 for the oldest
     * @return a new array: x, y, z
     * @throws IndexOutOfBoundsException if the line has no vertex {@code index}
     * @throws IllegalStateException if the line is closed
     */
    public float[] getPointPosition(int index) {
        float[] xyz = new float[3];
        getPoints(index, xyz, 0, 3);
        return xyz;
    }

    /**
     * Sets the width at which the line draws, in pixels.
     *
     * @param pixels the width, finite and above 0
     * @throws IllegalArgumentException if {@code pixels} is 0 or less, NaN or infinite
     * @throws IllegalStateException if the line is closed
     */
    public void setLineWidth(float pixels) {
        if (!(pixels > 0) || pixels == Float.POSITIVE_INFINITY) {
            throw new IllegalArgumentException(
                    "line width " + pixels + " is not a finite number of pixels above 0");
        }
        long h = enter();
        try {
            native_setLineWidth(h, pixels);
        } finally {
            leave();
        }
    }

    /**
     * Returns the width at which the line draws, read from the node.
     *
     * @return the width in pixels: 1, OpenGL's default, until a width is set
     * @throws IllegalStateException if the line is closed
     */
    public float getLineWidth() {
        long h = enter();
        try {
            return native_getLineWidth(h);
        } finally {
            leave();
        }
    }

    /**
     * Returns the number of vertices in the line.
     *
     * @return the number of vertices
     * @throws IllegalStateException if the line is closed
     */
    public int getNumPoints() {
        long h = enter();
        try {
            return native_getNumPoints(h);
        } finally {
            leave();
        }
    }

    /**
     * Appends {@code length / 3} points, in order, from {@code xyz[offset]} to {@code
     * xyz[offset + length - 1]}.
     *
     * @param xyz the floats of the points, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first point's x
     * @param length the number of floats, 3 for each point
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if {@code offset} or {@code length} is negative, or {@code
     *     offset + length} is greater than {@code xyz.length}
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the line is closed
     * @throws OutOfMemoryError if native memory runs out; the line is then unchanged
     */
    public void addPoints(float[] xyz, int offset, int length) {
        int count = points(xyz, offset, length);
        long h = enter();
        try {
            native_addPoints(h, xyz, offset, count);
            resized(size + count);
        } finally {
            leave();
        }
    }

    /**
     * Appends {@code xyz.remaining() / 3} points, in order, from the floats between the buffer's
     * position and its limit; the position then stands at the limit.
     *
     * @param xyz the floats of the points, x, y, z of each point in turn
     * @throws NullPointerException if {@code xyz} is null
     * @throws IllegalArgumentException if {@code xyz.remaining()} is not a multiple of 3, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the line is closed
     * @throws OutOfMemoryError if native memory runs out; the line and the buffer are then
     *     unchanged
     */
    public void addPoints(FloatBuffer xyz) {
        int count = points(xyz, false);
        int position = xyz.position();
        long h = enter();
        try {
            if (xyz.isDirect()) {
                native_addPointsBuffer(h, xyz, position, count);
            } else {
                native_addPoints(h, xyz.array(), xyz.arrayOffset() + position, count);
            }
            resized(size + count);
        } finally {
            leave();
        }
        xyz.position(xyz.limit());
    }

    /**
     * Replaces every vertex of the line by the {@code length / 3} points from {@code xyz[offset]}
     * to {@code xyz[offset + length - 1]}; the line then holds exactly those.
     *
     * @param xyz the floats of the points, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first point's x
     * @param length the number of floats, 3 for each point
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if {@code offset} or {@code length} is negative, or {@code
     *     offset + length} is greater than {@code xyz.length}
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the line is closed
     * @throws OutOfMemoryError if native memory runs out; the line is then unchanged
     */
    public void setPoints(float[] xyz, int offset, int length) {
        int count = points(xyz, offset, length);
        long h = enter();
        try {
            native_setPoints(h, xyz, offset, count);
            resized(count);
        } finally {
            leave();
        }
    }

    /**
     * Replaces every vertex of the line by the {@code xyz.remaining() / 3} points between the
     * buffer's position and its limit; the position then stands at the limit.
     *
     * @param xyz the floats of the points, x, y, z of each point in turn
     * @throws NullPointerException if {@code xyz} is null
     * @throws IllegalArgumentException if {@code xyz.remaining()} is not a multiple of 3, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the line is closed
     * @throws OutOfMemoryError if native memory runs out; the line and the buffer are then
     *     unchanged
     */
    public void setPoints(FloatBuffer xyz) {
        int count = points(xyz, false);
        int position = xyz.position();
        long h = enter();
        try {
            if (xyz.isDirect()) {
                native_setPointsBuffer(h, xyz, position, count);
            } else {
                native_setPoints(h, xyz.array(), xyz.arrayOffset() + position, count);
            }
            resized(count);
        } finally {
            leave();
        }
        xyz.position(xyz.limit());
    }

    /**
     * Moves the {@code length / 3} points from {@code index} on to the positions from {@code
     * xyz[offset]} to {@code xyz[offset + length - 1]}.
     *
     * @param index the index of the first point moved
     * @param xyz the floats of the new positions, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first position's x
     * @param length the number of floats, 3 for each point moved
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if {@code offset} or {@code length} is negative, {@code
     *     offset + length} is greater than {@code xyz.length}, or the line has no vertexs {@code
     *     index} to {@code index + length / 3 - 1}
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the line is closed
     */
    public void setPointPositions(int index, float[] xyz, int offset, int length) {
        int count = points(xyz, offset, length);
        long h = enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            inSet(native_setPointPositions(h, index, xyz, offset, count));
        } finally {
            leave();
        }
    }

    /**
     * Moves the {@code xyz.remaining() / 3} points from {@code index} on to the positions between
     * the buffer's position and its limit; the position then stands at the limit.
     *
     * @param index the index of the first point moved
     * @param xyz the floats of the new positions, x, y, z of each point in turn
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if the line has no vertexs {@code index} to {@code index +
     *     xyz.remaining() / 3 - 1}; the buffer is then unchanged
     * @throws IllegalArgumentException if {@code xyz.remaining()} is not a multiple of 3, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the line is closed
     */
    public void setPointPositions(int index, FloatBuffer xyz) {
        int count = points(xyz, false);
        int position = xyz.position();
        long h = enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            inSet(xyz.isDirect()
                    ? native_setPointPositionsBuffer(h, index, xyz, position, count)
                    : native_setPointPositions(
                            h, index, xyz.array(), xyz.arrayOffset() + position, count));
        } finally {
            leave();
        }
        xyz.position(xyz.limit());
    }

    /**
     * Removes the {@code count} points from {@code index} on; every later point moves down by
     * {@code count}.
     *
     * @param index the index of the first point removed
     * @param count the number of points removed
     * @throws IndexOutOfBoundsException if {@code count} is negative or the line has no vertexs
     *     {@code index} to {@code index + count - 1}
     * @throws IllegalStateException if the line is closed
     * @throws OutOfMemoryError if native memory runs out; the line is then unchanged
     */
    public void removePoints(int index, int count) {
        long h = enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            inSet(native_removePoints(h, index, count));
            resized(size - count);
        } finally {
            leave();
        }
    }

    /**
     * Copies the {@code length / 3} points from {@code index} on into {@code xyz[offset]} to
     * {@code xyz[offset + length - 1]}, x, y, z of each point in turn.
     *
     * @param index the index of the first point read
     * @param xyz the array that receives the floats, x, y, z of each point in turn
     * @param offset the index in {@code xyz} that receives the first point's x
     * @param length the number of floats, 3 for each point read
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if {@code offset} or {@code length} is negative, {@code
     *     offset + length} is greater than {@code xyz.length}, or the line has no vertexs {@code
     *     index} to {@code index + length / 3 - 1}; the array is then unchanged
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the line is closed
     */
    public void getPoints(int index, float[] xyz, int offset, int length) {
        int count = points(xyz, offset, length);
        long h = enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            inSet(native_getPoints(h, index, xyz, offset, count));
        } finally {
            leave();
        }
    }

    /**
     * Copies the {@code xyz.remaining() / 3} points from {@code index} on into the buffer, from
     * its position to its limit, x, y, z of each point in turn; the position then stands at the
     * limit.
     *
     * @param index the index of the first point read
     * @param xyz the buffer that receives the floats, x, y, z of each point in turn
     * @throws NullPointerException if {@code xyz} is null
     * @throws ReadOnlyBufferException if the buffer is read-only
     * @throws IndexOutOfBoundsException if the line has no vertexs {@code index} to {@code index +
     *     xyz.remaining() / 3 - 1}; the buffer is then unchanged
     * @throws IllegalArgumentException if {@code xyz.remaining()} is not a multiple of 3, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the line is closed
     */
    public void getPoints(int index, FloatBuffer xyz) {
        int count = points(xyz, true);
        int position = xyz.position();
        long h = enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            inSet(xyz.isDirect()
                    ? native_getPointsBuffer(h, index, xyz, position, count)
                    : native_getPoints(
                            h, index, xyz.array(), xyz.arrayOffset() + position, count));
        } finally {
            leave();
        }
        xyz.position(xyz.limit());
    }

    /**
     * Picks a vertex: among the vertices within {@code maxDistance} of the ray from the origin along
     * the direction, and not behind the origin, returns the index of the one nearest the origin
     * (by straight-line distance from the origin), the lowest index among equally near ones. The
     * direction need not be of unit length.
     *
     * @param ox the ray's origin, x
     * @param oy the ray's origin, y
     * @param oz the ray's origin, z
     * @param dx the ray's direction, x
     * @param dy the ray's direction, y
     * @param dz the ray's direction, z
     * @param maxDistance the greatest distance of a point from the ray, in scene units; infinite
     *     for any distance
     * @return the point's index, or -1 when no point qualifies
     * @throws IllegalArgumentException if the direction is zero or not finite, or {@code
     *     maxDistance} is negative or NaN
     * @throws IllegalStateException if the line is closed
     */
    public int nearestPoint(
            float ox, float oy, float oz, float dx, float dy, float dz, float maxDistance) {
        checkRay(dx, dy, dz, maxDistance);
        long h = enter();
        try {
            return native_nearestPoint(h, ox, oy, oz, dx, dy, dz, maxDistance);
        } finally {
            leave();
        }
    }

    /** Refuses a pick whose direction is zero or not finite, or whose distance is negative or NaN. */
    private static void checkRay(float dx, float dy, float dz, float maxDistance) {
        if (!(Float.isFinite(dx) && Float.isFinite(dy) && Float.isFinite(dz))
                || (dx == 0 && dy == 0 && dz == 0)) {
            throw new IllegalArgumentException(
                    "direction (" + dx + ", " + dy + ", " + dz + ") is zero or not finite");
        }
        if (!(maxDistance >= 0)) {
            throw new IllegalArgumentException("maxDistance " + maxDistance + " is negative or NaN");
        }
    }

    /** The number of vertices in {@code xyz[offset]} to {@code xyz[offset + length - 1]}. */
    private static int points(float[] xyz, int offset, int length) {
        Objects.checkFromIndexSize(offset, length, Objects.requireNonNull(xyz, "xyz").length);
        if (length % 3 != 0) {
            throw new IllegalArgumentException(
                    "length " + length + " is not a whole number of points (x, y, z each)");
        }
        return length / 3;
    }

    /**
     * The number of points between the buffer's position and its limit, once the buffer is one
     * that the natives can reach: direct in native order, or backed by an accessible array.
     */
    private static int points(FloatBuffer xyz, boolean written) {
        Objects.requireNonNull(xyz, "xyz");
        if (written && xyz.isReadOnly()) {
            throw new ReadOnlyBufferException();
        }
        if (xyz.isDirect() ? xyz.order() != ByteOrder.nativeOrder() : !xyz.hasArray()) {
            throw new IllegalArgumentException(xyz.isDirect()
                    ? "a direct buffer in " + xyz.order() + " byte order; the vertices need "
                            + ByteOrder.nativeOrder()
                            + " (ByteBuffer.order(ByteOrder.nativeOrder()))"
                    : "a heap buffer without an accessible array (read-only or a view); the "
                            + "points need a direct buffer or one backed by a float[]");
        }
        int length = xyz.remaining();
        if (length % 3 != 0) {
            throw new IllegalArgumentException(
                    "remaining " + length + " is not a whole number of points (x, y, z each)");
        }
        return length / 3;
    }

    /**
     * Takes the answer of a native that checks the run against the line once more, as native
     * callers need: it refuses only a run that the check against size let through, which would
     * mean that size had lost track of the line.
     */
    private static void inSet(boolean done) {
        if (!done) {
            throw new IllegalStateException("the vertex count kept in Java differs from the line's");
        }
    }

    /**
     * Records the number of points after a change, between enter() and leave(). The vertex array
     * grows by doubling and never shrinks, so its capacity is counted as it doubles: a large set
     * reaches the accounting once per doubling, a small one never.
     */
    private void resized(int newSize) {
        size = newSize;
        if (newSize > countedCapacity) {
            int capacity = Integer.highestOneBit(newSize - 1) << 1;
            if (capacity <= 0) capacity = Integer.MAX_VALUE;
            holdMore((capacity - (long) countedCapacity) * BYTES_PER_POINT);
            countedCapacity = capacity;
        }
    }

    private static native long native_createPolyline3D();

    private static native void native_addPoint(long handle, float x, float y, float z);

    private static native void native_removePoint(long handle, int index);

    private static native void native_setPointPosition(
            long handle, int index, float x, float y, float z);

    private static native int native_getNumPoints(long handle);

    private static native void native_setLineWidth(long handle, float pixels);

    private static native float native_getLineWidth(long handle);

    private static native void native_addPoints(long handle, float[] xyz, int offset, int count);

    private static native void native_addPointsBuffer(
            long handle, FloatBuffer xyz, int offset, int count);

    private static native void native_setPoints(long handle, float[] xyz, int offset, int count);

    private static native void native_setPointsBuffer(
            long handle, FloatBuffer xyz, int offset, int count);

    private static native boolean native_setPointPositions(
            long handle, int index, float[] xyz, int offset, int count);

    private static native boolean native_setPointPositionsBuffer(
            long handle, int index, FloatBuffer xyz, int offset, int count);

    private static native boolean native_removePoints(long handle, int index, int count);

    private static native boolean native_getPoints(
            long handle, int index, float[] xyz, int offset, int count);

    private static native boolean native_getPointsBuffer(
            long handle, int index, FloatBuffer xyz, int offset, int count);

    private static native int native_nearestPoint(long handle, float ox, float oy, float oz,
            float dx, float dy, float dz, float maxDistance);
}

package zel.libvelk.features;

import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.nio.ReadOnlyBufferException;

/**
 * An ordered, growable set of points drawn in one colour, at first empty and opaque yellow, one
 * pixel wide until a point size is set. A point's index is its place in the set: 0 is the oldest
 * point still present, and removing a point moves every later one down by one. The single-point
 * setters ignore an index with no point.
 *
 * <p>The bulk operations move many points in one call. They take points as floats x, y, z of each
 * point in turn, from a {@code float[]} with an offset and a length in floats, as {@link
 * System#arraycopy} does, or from a {@link FloatBuffer} between its position and its limit, as
 * the bulk operations of {@code java.nio} do. A length that is not a multiple of 3 is an {@link
 * IllegalArgumentException}; a range of floats outside the array, or a run of points outside the
 * set, is an {@link IndexOutOfBoundsException}. A call that throws changes nothing. A buffer is
 * either direct, in {@linkplain ByteOrder#nativeOrder() native byte order}, or backed by an
 * accessible array; the floats go straight between it and the native set, without a copy on the
 * Java heap. A direct buffer may start at any byte: a float view of a {@link
 * java.nio.ByteBuffer} at an offset that is not a multiple of 4 is taken as well, its bytes
 * copied as they are ({@code memcpy}) through a native array of the same size, since misaligned
 * floats cannot be read in place; such a call costs one more copy of its floats and that room
 * for them, where an aligned buffer costs neither. While the floats of an array are copied, the
 * array is pinned, as the JDK's own zip classes pin theirs: the garbage collector may have to
 * wait for that copy, about a millisecond for a million points. The memory of a direct buffer
 * must stay valid for the length of the call.
 *
 * <p>The set keeps its number of points on the Java side too, to check runs before any native
 * call: a set that Java holds is changed through this object only, not by native code that was
 * handed its node (that would make later bulk calls refuse runs that the set holds).
 */
public final class PointSet3D extends Feature {
    /**
     * Native bytes that an empty set holds, by estimate, counted against the native-memory budget:
     * 2415 (2447 with one point), as the allocator counts them (mallinfo2, chunk headers included)
     * with OpenSceneGraph's default of 32 graphics contexts; with one context it is about 600 bytes
     * less. The memory benchmark (bench/native/memory_bench.cpp) prints what a live feature holds.
     */
    static final long NATIVE_BYTES = 2415;

    /**
     * Native bytes per point of the vertex array's capacity: 12.6 bytes per point for 10^6 points,
     * that is 12 bytes for each of the 2^20 points that the array has room for.
     */
    static final long BYTES_PER_POINT = 12;

    /** The set's natives that fill it, as the run calls them; the set has one colour. */
    private static final VertexRun.Fill FILL_ADD =
            (h, xyz, offset, rgba, rgbaOffset, bytes, count) -> native_addPoints(h, xyz, offset, count);
    private static final VertexRun.Fill FILL_SET =
            (h, xyz, offset, rgba, rgbaOffset, bytes, count) -> native_setPoints(h, xyz, offset, count);

    /** The points as this side keeps them. */
    private final VertexRun run = new VertexRun(this, BYTES_PER_POINT);

    /**
     * Creates an empty point set.
     *
     * @throws OutOfMemoryError if the native node cannot be built
     * @throws IllegalArgumentException if the system property {@value NativeMemory#BUDGET_PROPERTY}
     *     names no usable budget (see {@link Feature})
     */
    public PointSet3D() {
        super(PointSet3D::native_createPointSet3D, NATIVE_BYTES);
    }

    /**
     * Appends a point at the end of the set.
     *
     * @param x the point's x, in scene units
     * @param y the point's y
     * @param z the point's z
     * @throws OutOfMemoryError if native memory runs out; the set is then unchanged
     */
    public void addPoint(float x, float y, float z) {
        long h = enter();
        try {
            native_addPoint(h, x, y, z);
            run.resized(run.size() + 1);
        } finally {
            leave();
        }
    }

    /**
     * Removes the point at index; does nothing when there is none.
     *
     * @param index the point's place in the set, 0 for the oldest
     * @throws OutOfMemoryError if native memory runs out; the set is then unchanged
     */
    public void removePoint(int index) {
        long h = enter();
        try {
            native_removePoint(h, index);
            if (index >= 0 && index < run.size()) run.resized(run.size() - 1);
        } finally {
            leave();
        }
    }

    /**
     * Moves the point at index; does nothing when there is none.
     *
     * @param index the point's place in the set, 0 for the oldest
     * @param x the new x, in scene units
     * @param y the new y
     * @param z the new z
     */
    public void setPointPosition(int index, float x, float y, float z) {
        long h = enter();
        try {
            native_changuePointPositionbyIndex(h, x, y, z, index);
        } finally {
            leave();
        }
    }

    /**
     * Copies the position of the point at {@code index} into {@code xyz}, x, y and z from {@code
     * xyz[offset]} on, as {@link #getPoints(int, float[], int, int)} reads one point.
     *
     * @param index the point's place in the set, 0 for the oldest
     * @param xyz the array to write
     * @param offset the index in {@code xyz} of x
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if the set has no point {@code index}, {@code offset} is
     *     negative or {@code offset + 3} is greater than {@code xyz.length}
     * @throws IllegalStateException if the set is closed
     */
    public void getPointPosition(int index, float[] xyz, int offset) {
        getPoints(index, xyz, offset, 3);
    }

    /**
     * Returns the position of the point at {@code index}.
     *
     * @param index the point's place in the set, 0 for the oldest
     * @return a new array: x, y, z
     * @throws IndexOutOfBoundsException if the set has no point {@code index}
     * @throws IllegalStateException if the set is closed
     */
    public float[] getPointPosition(int index) {
        float[] xyz = new float[3];
        getPoints(index, xyz, 0, 3);
        return xyz;
    }

    /**
     * Sets a point budget: while the set holds more than {@code points} points, a frame draws
     * only {@code points} of them, chosen to spread over the whole set (a spatially stratified
     * order, built at the next frame that needs it, 4 bytes a point), and each following frame
     * whose view is unchanged draws {@code points} more, until every point is drawn: a set of
     * {@code m} points is whole within {@code ceil(m / points)} frames of the camera resting. A
     * frame with another view draws the budget again. The budget limits only what a frame draws:
     * picks, {@code nearestPoint}, the getters and saved scenes see every point. A budget of 0,
     * the default, draws every point in every frame.
     *
     * @param points the most points a frame draws before the view rests, or 0 for no budget
     * @throws IllegalArgumentException if {@code points} is below 0
     * @throws IllegalStateException if the set is closed
     */
    public void setPointBudget(long points) {
        SizeAttribute.setCount(this, "point budget", points, PointSet3D::native_setPointBudget);
    }

    /**
     * Returns the point budget, read from the node.
     *
     * @return the budget last set, or 0 (no budget) before any
     * @throws IllegalStateException if the set is closed
     */
    public long getPointBudget() {
        return SizeAttribute.getCount(this, PointSet3D::native_getPointBudget);
    }

    /**
     * Sets the size at which every point draws, as the side of a square of pixels.
     *
     * @param pixels the size, finite and above 0
     * @throws IllegalArgumentException if {@code pixels} is 0 or less, NaN or infinite
     * @throws IllegalStateException if the set is closed
     */
    public void setPointSize(float pixels) {
        SizeAttribute.set(this, "point size", pixels, PointSet3D::native_setPointSize);
    }

    /**
     * Returns the size at which every point draws, read from the node.
     *
     * @return the size in pixels: 1, OpenGL's default, until a size is set
     * @throws IllegalStateException if the set is closed
     */
    public float getPointSize() {
        return SizeAttribute.get(this, PointSet3D::native_getPointSize);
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
        SizeAttribute.setFlag(this, round, PointSet3D::native_setRoundPoints);
    }

    /**
     * Returns whether the points draw as discs, read from the node.
     *
     * @return true for discs, false (until set) for squares
     * @throws IllegalStateException if the feature is closed
     */
    public boolean getRoundPoints() {
        return SizeAttribute.getFlag(this, PointSet3D::native_getRoundPoints);
    }

    /**
     * Returns the number of points in the set.
     *
     * @return the number of points
     * @throws IllegalStateException if the set is closed
     */
    public int getNumPoints() {
        return run.read(PointSet3D::native_getNumPoints);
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
     * @throws IllegalStateException if the set is closed
     * @throws OutOfMemoryError if native memory runs out; the set is then unchanged
     */
    public void addPoints(float[] xyz, int offset, int length) {
        int count = VertexRun.pointCount(xyz, offset, length);
        run.append(xyz, offset, null, 0, false, count, FILL_ADD);
    }

    /**
     * Appends {@code xyz.remaining() / 3} points, in order, from the floats between the buffer's
     * position and its limit; the position then stands at the limit.
     *
     * @param xyz the floats of the points, x, y, z of each point in turn
     * @throws NullPointerException if {@code xyz} is null
     * @throws IllegalArgumentException if {@code xyz.remaining()} is not a multiple of 3, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the set is closed
     * @throws OutOfMemoryError if native memory runs out; the set and the buffer are then
     *     unchanged
     */
    public void addPoints(FloatBuffer xyz) {
        run.append(xyz, FILL_ADD);
    }

    /**
     * Replaces every point of the set by the {@code length / 3} points from {@code xyz[offset]}
     * to {@code xyz[offset + length - 1]}; the set then holds exactly those.
     *
     * @param xyz the floats of the points, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first point's x
     * @param length the number of floats, 3 for each point
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if {@code offset} or {@code length} is negative, or {@code
     *     offset + length} is greater than {@code xyz.length}
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the set is closed
     * @throws OutOfMemoryError if native memory runs out; the set is then unchanged
     */
    public void setPoints(float[] xyz, int offset, int length) {
        int count = VertexRun.pointCount(xyz, offset, length);
        run.replace(xyz, offset, null, 0, false, count, FILL_SET);
    }

    /**
     * Replaces every point of the set by the {@code xyz.remaining() / 3} points between the
     * buffer's position and its limit; the position then stands at the limit.
     *
     * @param xyz the floats of the points, x, y, z of each point in turn
     * @throws NullPointerException if {@code xyz} is null
     * @throws IllegalArgumentException if {@code xyz.remaining()} is not a multiple of 3, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the set is closed
     * @throws OutOfMemoryError if native memory runs out; the set and the buffer are then
     *     unchanged
     */
    public void setPoints(FloatBuffer xyz) {
        run.replace(xyz, FILL_SET);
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
     *     offset + length} is greater than {@code xyz.length}, or the set has no points {@code
     *     index} to {@code index + length / 3 - 1}
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the set is closed
     */
    public void setPointPositions(int index, float[] xyz, int offset, int length) {
        run.onPositions(index, xyz, offset, length, PointSet3D::native_setPointPositions);
    }

    /**
     * Moves the {@code xyz.remaining() / 3} points from {@code index} on to the positions between
     * the buffer's position and its limit; the position then stands at the limit.
     *
     * @param index the index of the first point moved
     * @param xyz the floats of the new positions, x, y, z of each point in turn
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if the set has no points {@code index} to {@code index +
     *     xyz.remaining() / 3 - 1}; the buffer is then unchanged
     * @throws IllegalArgumentException if {@code xyz.remaining()} is not a multiple of 3, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the set is closed
     */
    public void setPointPositions(int index, FloatBuffer xyz) {
        run.onPositions(index, xyz, false, PointSet3D::native_setPointPositions);
    }

    /**
     * Removes the {@code count} points from {@code index} on; every later point moves down by
     * {@code count}.
     *
     * @param index the index of the first point removed
     * @param count the number of points removed
     * @throws IndexOutOfBoundsException if {@code count} is negative or the set has no points
     *     {@code index} to {@code index + count - 1}
     * @throws IllegalStateException if the set is closed
     * @throws OutOfMemoryError if native memory runs out; the set is then unchanged
     */
    public void removePoints(int index, int count) {
        run.remove(index, count, PointSet3D::native_removePoints);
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
     *     offset + length} is greater than {@code xyz.length}, or the set has no points {@code
     *     index} to {@code index + length / 3 - 1}; the array is then unchanged
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the set is closed
     */
    public void getPoints(int index, float[] xyz, int offset, int length) {
        run.onPositions(index, xyz, offset, length, PointSet3D::native_getPoints);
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
     * @throws IndexOutOfBoundsException if the set has no points {@code index} to {@code index +
     *     xyz.remaining() / 3 - 1}; the buffer is then unchanged
     * @throws IllegalArgumentException if {@code xyz.remaining()} is not a multiple of 3, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the set is closed
     */
    public void getPoints(int index, FloatBuffer xyz) {
        run.onPositions(index, xyz, true, PointSet3D::native_getPoints);
    }

    /**
     * Picks a point: among the points within {@code maxDistance} of the ray from the origin along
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
     * @throws IllegalStateException if the set is closed
     */
    public int nearestPoint(
            float ox, float oy, float oz, float dx, float dy, float dz, float maxDistance) {
        return run.nearest(ox, oy, oz, dx, dy, dz, maxDistance, PointSet3D::native_nearestPoint);
    }

    private static native long native_createPointSet3D();

    private static native void native_addPoint(long handle, float x, float y, float z);

    private static native void native_removePoint(long handle, int index);

    private static native void native_changuePointPositionbyIndex(
            long handle, float x, float y, float z, int index);

    private static native int native_getNumPoints(long handle);

    private static native void native_setPointBudget(long handle, long points);

    private static native long native_getPointBudget(long handle);

    private static native void native_setPointSize(long handle, float pixels);

    private static native float native_getPointSize(long handle);

    private static native void native_setRoundPoints(long handle, boolean round);

    private static native boolean native_getRoundPoints(long handle);

    // Each Object is a float[] or a direct FloatBuffer; offsets are in its floats.
    private static native void native_addPoints(long handle, Object xyz, int offset, int count);

    private static native void native_setPoints(long handle, Object xyz, int offset, int count);

    private static native boolean native_setPointPositions(
            long handle, int index, Object xyz, int offset, int count);

    private static native boolean native_removePoints(long handle, int index, int count);

    private static native boolean native_getPoints(
            long handle, int index, Object xyz, int offset, int count);

    private static native int native_nearestPoint(long handle, float ox, float oy, float oz,
            float dx, float dy, float dz, float maxDistance);
}

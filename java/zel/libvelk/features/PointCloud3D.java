package zel.libvelk.features;

import java.nio.Buffer;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.nio.ReadOnlyBufferException;
import java.util.Objects;

/**
 * An ordered, growable set of points, each drawn in its own colour, unlit; at first empty. A
 * point's index is its place in the cloud: 0 is the oldest point still present, and removing
 * points moves every later one down. A point's colour stays with it when points move or are
 * removed.
 *
 * <p>The cloud also has one colour of its own, at first opaque yellow: {@link #setColor} recolours
 * every point present and makes that the colour of points added later without one.
 *
 * <p>Positions are floats x, y, z of each point in turn. Colours are red, green, blue, alpha of
 * each point in turn, either as floats 0 to 1 or as packed bytes 0 to 255 (a {@code byte} read as
 * unsigned, so {@code (byte) 255} is full intensity). The cloud keeps four bytes a colour: a float
 * below 0 is stored as 0, one above 1 as 1, NaN as 0, and the others rounded to the nearest
 * multiple of 1/255; colours read back as floats are those stored values. Alpha is kept but, by
 * default, ignored in drawing: every point draws opaque. After {@link #setBlending
 * setBlending(true)} each point draws blended over what lies behind by its own alpha.
 *
 * <p>The bulk operations follow the conventions of {@link PointSet3D}: an array comes with an
 * offset and a length in its elements, as {@link System#arraycopy} takes them, a buffer with the
 * elements between its position and its limit (after the call the position stands at the limit).
 * A length that is not a whole number of points (3 floats) or colours (4 floats or bytes), or
 * positions and colours for different numbers of points, is an {@link IllegalArgumentException};
 * a range outside an array, or a run of points outside the cloud, is an {@link
 * IndexOutOfBoundsException}. A call that throws changes nothing; when native memory runs out
 * the cloud is left unchanged and the call throws {@link OutOfMemoryError}. A {@link FloatBuffer}
 * is either direct, in {@linkplain ByteOrder#nativeOrder() native byte order}, or backed by an
 * accessible array; a {@link ByteBuffer} of colours is direct or backed by an accessible array.
 * The memory of a direct buffer must stay valid for the length of the call.
 *
 * <p>As for a {@link PointSet3D}, the number of points is kept on the Java side too: a cloud that
 * Java holds is changed through this object only.
 */
public final class PointCloud3D extends Feature {
    /**
     * Native bytes that an empty cloud holds, by estimate, counted against the native-memory
     * budget: 2703, as the allocator counts them (mallinfo2, chunk headers included) with
     * OpenSceneGraph's default of 32 graphics contexts, as the memory benchmark
     * (bench/native/memory_bench.cpp) measures a live one.
     */
    static final long NATIVE_BYTES = 2703;

    /** Native bytes per point of the arrays' capacity: 12 for the position, 4 for the colour. */
    static final long BYTES_PER_POINT = 16;

    /** The cloud's natives that fill it, as the run calls them. */
    private static final VertexRun.Fill FILL_ADD = PointCloud3D::native_addPoints;
    private static final VertexRun.Fill FILL_SET = PointCloud3D::native_setPoints;

    /** The cloud's natives over a run of colours, floats or bytes as the overload decides. */
    private static final VertexRun.OnRun RECOLOR_FLOATS =
            (h, index, rgba, offset, count) -> native_setPointColors(h, index, rgba, offset, false, count);
    private static final VertexRun.OnRun RECOLOR_BYTES =
            (h, index, rgba, offset, count) -> native_setPointColors(h, index, rgba, offset, true, count);
    private static final VertexRun.OnRun READ_COLORS_FLOATS =
            (h, index, rgba, offset, count) -> native_getPointColors(h, index, rgba, offset, false, count);
    private static final VertexRun.OnRun READ_COLORS_BYTES =
            (h, index, rgba, offset, count) -> native_getPointColors(h, index, rgba, offset, true, count);

    /** The points and their colours as this side keeps them. */
    private final VertexRun run = new VertexRun(this, BYTES_PER_POINT);

    /**
     * Creates an empty cloud.
     *
     * @throws OutOfMemoryError if the native node cannot be built
     */
    public PointCloud3D() {
        super(PointCloud3D::native_createPointCloud3D, NATIVE_BYTES);
    }

    /**
     * Appends a point in the cloud's colour.
     *
     * @param x the point's x, in scene units
     * @param y the point's y
     * @param z the point's z
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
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
     * Appends a point in its own colour, clamped as the class description says.
     *
     * @param x the point's x, in scene units
     * @param y the point's y
     * @param z the point's z
     * @param red the red component, 0 to 1
     * @param green the green component, 0 to 1
     * @param blue the blue component, 0 to 1
     * @param alpha the opacity, 1 for opaque; drawn only while the cloud blends ({@link
     *     #setBlending})
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void addPoint(float x, float y, float z, float red, float green, float blue, float alpha) {
        long h = enter();
        try {
            native_addColoredPoint(h, x, y, z, red, green, blue, alpha);
            run.resized(run.size() + 1);
        } finally {
            leave();
        }
    }

    /**
     * Recolours the point at index, clamped as the class description says; does nothing when
     * there is none, as {@link PointSet3D#setPointPosition} does.
     *
     * @param index the point's place in the cloud, 0 for the oldest
     * @param red the red component, 0 to 1
     * @param green the green component, 0 to 1
     * @param blue the blue component, 0 to 1
     * @param alpha the opacity, 1 for opaque; drawn only while the cloud blends ({@link
     *     #setBlending})
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointColor(int index, float red, float green, float blue, float alpha) {
        long h = enter();
        try {
            native_setPointColor(h, index, red, green, blue, alpha);
        } finally {
            leave();
        }
    }

    /**
     * Copies the position of the point at {@code index} into {@code xyz}, x, y and z from {@code
     * xyz[offset]} on, as {@link #getPoints(int, float[], int, int)} reads one point.
     *
     * @param index the point's place in the cloud, 0 for the oldest
     * @param xyz the array to write
     * @param offset the index in {@code xyz} of x
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if the cloud has no point {@code index}, {@code offset} is
     *     negative or {@code offset + 3} is greater than {@code xyz.length}
     * @throws IllegalStateException if the cloud is closed
     */
    public void getPointPosition(int index, float[] xyz, int offset) {
        getPoints(index, xyz, offset, 3);
    }

    /**
     * Returns the position of the point at {@code index}.
     *
     * @param index the point's place in the cloud, 0 for the oldest
     * @return a new array: x, y, z
     * @throws IndexOutOfBoundsException if the cloud has no point {@code index}
     * @throws IllegalStateException if the cloud is closed
     */
    public float[] getPointPosition(int index) {
        float[] xyz = new float[3];
        getPoints(index, xyz, 0, 3);
        return xyz;
    }

    /**
     * Copies the colour of the point at {@code index}, as stored, into {@code rgba}, red, green,
     * blue and alpha from {@code rgba[offset]} on, as floats 0 to 1.
     *
     * @param index the point's place in the cloud, 0 for the oldest
     * @param rgba the array to write
     * @param offset the index in {@code rgba} of red
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if the cloud has no point {@code index}, {@code offset} is
     *     negative or {@code offset + 4} is greater than {@code rgba.length}
     * @throws IllegalStateException if the cloud is closed
     */
    public void getPointColor(int index, float[] rgba, int offset) {
        getPointColors(index, rgba, offset, 4);
    }

    /**
     * Returns the colour of the point at {@code index}, as stored, as floats 0 to 1.
     *
     * @param index the point's place in the cloud, 0 for the oldest
     * @return a new array: red, green, blue, alpha
     * @throws IndexOutOfBoundsException if the cloud has no point {@code index}
     * @throws IllegalStateException if the cloud is closed
     */
    public float[] getPointColor(int index) {
        float[] rgba = new float[4];
        getPointColors(index, rgba, 0, 4);
        return rgba;
    }

    /**
     * Returns the number of points in the cloud.
     *
     * @return the number of points
     * @throws IllegalStateException if the cloud is closed
     */
    public int getNumPoints() {
        return run.read(PointCloud3D::native_getNumPoints);
    }

    /**
     * Appends {@code length / 3} points in the cloud's colour, from {@code xyz[offset]} to {@code
     * xyz[offset + length - 1]}.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first point's x
     * @param length the number of floats, 3 for each point
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if the range lies outside {@code xyz}
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void addPoints(float[] xyz, int offset, int length) {
        run.append(xyz, offset, null, 0, false, VertexRun.pointCount(xyz, offset, length), FILL_ADD);
    }

    /**
     * Appends {@code length / 3} points from {@code xyz[offset]} on, point {@code i} in the colour
     * at {@code rgba[rgbaOffset + 4 * i]} to {@code rgba[rgbaOffset + 4 * i + 3]}.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first point's x
     * @param length the number of floats of positions, 3 for each point
     * @param rgba the colours as floats 0 to 1, red, green, blue, alpha of each point in turn
     *     (alpha drawn only while the cloud blends, see {@link #setBlending})
     * @param rgbaOffset the index in {@code rgba} of the first point's red
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IndexOutOfBoundsException if a range lies outside its array
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void addPoints(float[] xyz, int offset, int length, float[] rgba, int rgbaOffset) {
        int count = VertexRun.pointCount(xyz, offset, length);
        VertexRun.checkColorsFit(Objects.requireNonNull(rgba, "rgba").length, rgbaOffset, count);
        run.append(xyz, offset, rgba, rgbaOffset, false, count, FILL_ADD);
    }

    /**
     * Appends {@code length / 3} points from {@code xyz[offset]} on, point {@code i} in the packed
     * colour at {@code rgba[rgbaOffset + 4 * i]} to {@code rgba[rgbaOffset + 4 * i + 3]}.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first point's x
     * @param length the number of floats of positions, 3 for each point
     * @param rgba the colours as bytes, red, green, blue, alpha of each point in turn
     *     (alpha drawn only while the cloud blends, see {@link #setBlending})
     * @param rgbaOffset the index in {@code rgba} of the first point's red
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IndexOutOfBoundsException if a range lies outside its array
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void addPoints(float[] xyz, int offset, int length, byte[] rgba, int rgbaOffset) {
        int count = VertexRun.pointCount(xyz, offset, length);
        VertexRun.checkColorsFit(Objects.requireNonNull(rgba, "rgba").length, rgbaOffset, count);
        run.append(xyz, offset, rgba, rgbaOffset, true, count, FILL_ADD);
    }

    /**
     * Appends the points between the buffer's position and its limit, in the cloud's colour.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @throws NullPointerException if {@code xyz} is null
     * @throws IllegalArgumentException if {@code xyz.remaining()} is not a multiple of 3, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud and the buffer are then
     *     unchanged
     */
    public void addPoints(FloatBuffer xyz) {
        run.append(xyz, FILL_ADD);
    }

    /**
     * Appends the points between the position and limit of {@code xyz}, in the colours between
     * the position and limit of {@code rgba}, as floats 0 to 1.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param rgba the colours, red, green, blue, alpha of each point in turn
     *     (alpha drawn only while the cloud blends, see {@link #setBlending})
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IllegalArgumentException if the buffers do not hold whole points and colours for
     *     the same number of points, or one is neither direct in native byte order nor backed by
     *     an accessible array
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud and the buffers are then
     *     unchanged
     */
    public void addPoints(FloatBuffer xyz, FloatBuffer rgba) {
        run.append(xyz, rgba, false, FILL_ADD);
    }

    /**
     * Appends the points between the position and limit of {@code xyz}, in the packed colours
     * between the position and limit of {@code rgba}.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param rgba the colours as bytes, red, green, blue, alpha of each point in turn
     *     (alpha drawn only while the cloud blends, see {@link #setBlending})
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IllegalArgumentException if the buffers do not hold whole points and colours for
     *     the same number of points, or one is neither direct (in native byte order, for the
     *     positions) nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud and the buffers are then
     *     unchanged
     */
    public void addPoints(FloatBuffer xyz, ByteBuffer rgba) {
        run.append(xyz, rgba, true, FILL_ADD);
    }

    /**
     * Replaces every point by the {@code length / 3} points from {@code xyz[offset]} on, in the
     * cloud's colour.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first point's x
     * @param length the number of floats, 3 for each point
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if the range lies outside {@code xyz}
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void setPoints(float[] xyz, int offset, int length) {
        run.replace(xyz, offset, null, 0, false, VertexRun.pointCount(xyz, offset, length), FILL_SET);
    }

    /**
     * Replaces every point by the {@code length / 3} points from {@code xyz[offset]} on, point
     * {@code i} in the colour at {@code rgba[rgbaOffset + 4 * i]} to {@code rgba[rgbaOffset + 4 *
     * i + 3]}.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first point's x
     * @param length the number of floats of positions, 3 for each point
     * @param rgba the colours as floats 0 to 1, red, green, blue, alpha of each point in turn
     *     (alpha drawn only while the cloud blends, see {@link #setBlending})
     * @param rgbaOffset the index in {@code rgba} of the first point's red
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IndexOutOfBoundsException if a range lies outside its array
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void setPoints(float[] xyz, int offset, int length, float[] rgba, int rgbaOffset) {
        int count = VertexRun.pointCount(xyz, offset, length);
        VertexRun.checkColorsFit(Objects.requireNonNull(rgba, "rgba").length, rgbaOffset, count);
        run.replace(xyz, offset, rgba, rgbaOffset, false, count, FILL_SET);
    }

    /**
     * Replaces every point by the {@code length / 3} points from {@code xyz[offset]} on, point
     * {@code i} in the packed colour at {@code rgba[rgbaOffset + 4 * i]} to {@code rgba[rgbaOffset
     * + 4 * i + 3]}.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first point's x
     * @param length the number of floats of positions, 3 for each point
     * @param rgba the colours as bytes, red, green, blue, alpha of each point in turn
     *     (alpha drawn only while the cloud blends, see {@link #setBlending})
     * @param rgbaOffset the index in {@code rgba} of the first point's red
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IndexOutOfBoundsException if a range lies outside its array
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void setPoints(float[] xyz, int offset, int length, byte[] rgba, int rgbaOffset) {
        int count = VertexRun.pointCount(xyz, offset, length);
        VertexRun.checkColorsFit(Objects.requireNonNull(rgba, "rgba").length, rgbaOffset, count);
        run.replace(xyz, offset, rgba, rgbaOffset, true, count, FILL_SET);
    }

    /**
     * Replaces every point by the points between the buffer's position and its limit, in the
     * cloud's colour.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @throws NullPointerException if {@code xyz} is null
     * @throws IllegalArgumentException if {@code xyz.remaining()} is not a multiple of 3, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud and the buffer are then
     *     unchanged
     */
    public void setPoints(FloatBuffer xyz) {
        run.replace(xyz, FILL_SET);
    }

    /**
     * Replaces every point by the points between the position and limit of {@code xyz}, in the
     * colours between the position and limit of {@code rgba}, as floats 0 to 1.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param rgba the colours, red, green, blue, alpha of each point in turn
     *     (alpha drawn only while the cloud blends, see {@link #setBlending})
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IllegalArgumentException if the buffers do not hold whole points and colours for
     *     the same number of points, or one is neither direct in native byte order nor backed by
     *     an accessible array
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud and the buffers are then
     *     unchanged
     */
    public void setPoints(FloatBuffer xyz, FloatBuffer rgba) {
        run.replace(xyz, rgba, false, FILL_SET);
    }

    /**
     * Replaces every point by the points between the position and limit of {@code xyz}, in the
     * packed colours between the position and limit of {@code rgba}.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param rgba the colours as bytes, red, green, blue, alpha of each point in turn
     *     (alpha drawn only while the cloud blends, see {@link #setBlending})
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IllegalArgumentException if the buffers do not hold whole points and colours for
     *     the same number of points, or one is neither direct (in native byte order, for the
     *     positions) nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud and the buffers are then
     *     unchanged
     */
    public void setPoints(FloatBuffer xyz, ByteBuffer rgba) {
        run.replace(xyz, rgba, true, FILL_SET);
    }

    /**
     * Moves the {@code length / 3} points from {@code index} on to the positions from {@code
     * xyz[offset]} on; their colours stay.
     *
     * @param index the index of the first point moved
     * @param xyz the new positions, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first position's x
     * @param length the number of floats, 3 for each point moved
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if the range lies outside {@code xyz}, or the cloud has no
     *     points {@code index} to {@code index + length / 3 - 1}
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointPositions(int index, float[] xyz, int offset, int length) {
        run.onPositions(index, xyz, offset, length, PointCloud3D::native_setPointPositions);
    }

    /**
     * Moves the points from {@code index} on to the positions between the buffer's position and
     * its limit; their colours stay.
     *
     * @param index the index of the first point moved
     * @param xyz the new positions, x, y, z of each point in turn
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if the cloud has no such run of points; the buffer is then
     *     unchanged
     * @throws IllegalArgumentException if {@code xyz.remaining()} is not a multiple of 3, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointPositions(int index, FloatBuffer xyz) {
        run.onPositions(index, xyz, false, PointCloud3D::native_setPointPositions);
    }

    /**
     * Recolours the {@code length / 4} points from {@code index} on with the colours from {@code
     * rgba[offset]} on, as floats 0 to 1.
     *
     * @param index the index of the first point recoloured
     * @param rgba the colours, red, green, blue, alpha of each point in turn
     *     (alpha drawn only while the cloud blends, see {@link #setBlending})
     * @param offset the index in {@code rgba} of the first colour's red
     * @param length the number of floats, 4 for each point
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if the range lies outside {@code rgba}, or the cloud has
     *     no such run of points
     * @throws IllegalArgumentException if {@code length} is not a multiple of 4
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointColors(int index, float[] rgba, int offset, int length) {
        int count = VertexRun.colorCount(offset, length, Objects.requireNonNull(rgba, "rgba").length);
        run.onRun(index, rgba, offset, count, RECOLOR_FLOATS);
    }

    /**
     * Recolours the {@code length / 4} points from {@code index} on with the packed colours from
     * {@code rgba[offset]} on.
     *
     * @param index the index of the first point recoloured
     * @param rgba the colours as bytes, red, green, blue, alpha of each point in turn
     *     (alpha drawn only while the cloud blends, see {@link #setBlending})
     * @param offset the index in {@code rgba} of the first colour's red
     * @param length the number of bytes, 4 for each point
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if the range lies outside {@code rgba}, or the cloud has
     *     no such run of points
     * @throws IllegalArgumentException if {@code length} is not a multiple of 4
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointColors(int index, byte[] rgba, int offset, int length) {
        int count = VertexRun.colorCount(offset, length, Objects.requireNonNull(rgba, "rgba").length);
        run.onRun(index, rgba, offset, count, RECOLOR_BYTES);
    }

    /**
     * Recolours the points from {@code index} on with the colours between the buffer's position
     * and its limit, as floats 0 to 1.
     *
     * @param index the index of the first point recoloured
     * @param rgba the colours, red, green, blue, alpha of each point in turn
     *     (alpha drawn only while the cloud blends, see {@link #setBlending})
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if the cloud has no such run of points; the buffer is then
     *     unchanged
     * @throws IllegalArgumentException if {@code rgba.remaining()} is not a multiple of 4, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointColors(int index, FloatBuffer rgba) {
        int count = VertexRun.colorCount(rgba, false);
        run.onRun(index, VertexRun.target(rgba), VertexRun.start(rgba), count, RECOLOR_FLOATS);
        VertexRun.done(rgba);
    }

    /**
     * Recolours the points from {@code index} on with the packed colours between the buffer's
     * position and its limit.
     *
     * @param index the index of the first point recoloured
     * @param rgba the colours as bytes, red, green, blue, alpha of each point in turn
     *     (alpha drawn only while the cloud blends, see {@link #setBlending})
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if the cloud has no such run of points; the buffer is then
     *     unchanged
     * @throws IllegalArgumentException if {@code rgba.remaining()} is not a multiple of 4, or the
     *     buffer is neither direct nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointColors(int index, ByteBuffer rgba) {
        int count = VertexRun.colorCount(rgba, false);
        run.onRun(index, VertexRun.target(rgba), VertexRun.start(rgba), count, RECOLOR_BYTES);
        VertexRun.done(rgba);
    }

    /**
     * Removes the {@code count} points from {@code index} on, with their colours; every later
     * point moves down by {@code count}.
     *
     * @param index the index of the first point removed
     * @param count the number of points removed
     * @throws IndexOutOfBoundsException if {@code count} is negative or the cloud has no points
     *     {@code index} to {@code index + count - 1}
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void removePoints(int index, int count) {
        run.remove(index, count, PointCloud3D::native_removePoints);
    }

    /**
     * Copies the positions of the {@code length / 3} points from {@code index} on into {@code
     * xyz[offset]} to {@code xyz[offset + length - 1]}.
     *
     * @param index the index of the first point read
     * @param xyz the array that receives x, y, z of each point in turn
     * @param offset the index in {@code xyz} that receives the first point's x
     * @param length the number of floats, 3 for each point read
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if the range lies outside {@code xyz}, or the cloud has no
     *     such run of points; the array is then unchanged
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the cloud is closed
     */
    public void getPoints(int index, float[] xyz, int offset, int length) {
        run.onPositions(index, xyz, offset, length, PointCloud3D::native_getPoints);
    }

    /**
     * Copies the positions of the points from {@code index} on into the buffer, from its position
     * to its limit.
     *
     * @param index the index of the first point read
     * @param xyz the buffer that receives x, y, z of each point in turn
     * @throws NullPointerException if {@code xyz} is null
     * @throws ReadOnlyBufferException if the buffer is read-only
     * @throws IndexOutOfBoundsException if the cloud has no such run of points; the buffer is then
     *     unchanged
     * @throws IllegalArgumentException if {@code xyz.remaining()} is not a multiple of 3, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     */
    public void getPoints(int index, FloatBuffer xyz) {
        run.onPositions(index, xyz, true, PointCloud3D::native_getPoints);
    }

    /**
     * Copies the colours of the {@code length / 4} points from {@code index} on into {@code
     * rgba[offset]} on, as floats 0 to 1 (the stored bytes divided by 255).
     *
     * @param index the index of the first point read
     * @param rgba the array that receives red, green, blue, alpha of each point in turn
     * @param offset the index in {@code rgba} that receives the first colour's red
     * @param length the number of floats, 4 for each point read
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if the range lies outside {@code rgba}, or the cloud has
     *     no such run of points; the array is then unchanged
     * @throws IllegalArgumentException if {@code length} is not a multiple of 4
     * @throws IllegalStateException if the cloud is closed
     */
    public void getPointColors(int index, float[] rgba, int offset, int length) {
        int count = VertexRun.colorCount(offset, length, Objects.requireNonNull(rgba, "rgba").length);
        run.onRun(index, rgba, offset, count, READ_COLORS_FLOATS);
    }

    /**
     * Copies the packed colours of the {@code length / 4} points from {@code index} on into {@code
     * rgba[offset]} on.
     *
     * @param index the index of the first point read
     * @param rgba the array that receives red, green, blue, alpha of each point in turn
     * @param offset the index in {@code rgba} that receives the first colour's red
     * @param length the number of bytes, 4 for each point read
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if the range lies outside {@code rgba}, or the cloud has
     *     no such run of points; the array is then unchanged
     * @throws IllegalArgumentException if {@code length} is not a multiple of 4
     * @throws IllegalStateException if the cloud is closed
     */
    public void getPointColors(int index, byte[] rgba, int offset, int length) {
        int count = VertexRun.colorCount(offset, length, Objects.requireNonNull(rgba, "rgba").length);
        run.onRun(index, rgba, offset, count, READ_COLORS_BYTES);
    }

    /**
     * Copies the colours of the points from {@code index} on into the buffer, from its position to
     * its limit, as floats 0 to 1.
     *
     * @param index the index of the first point read
     * @param rgba the buffer that receives red, green, blue, alpha of each point in turn
     * @throws NullPointerException if {@code rgba} is null
     * @throws ReadOnlyBufferException if the buffer is read-only
     * @throws IndexOutOfBoundsException if the cloud has no such run of points; the buffer is then
     *     unchanged
     * @throws IllegalArgumentException if {@code rgba.remaining()} is not a multiple of 4, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     */
    public void getPointColors(int index, FloatBuffer rgba) {
        int count = VertexRun.colorCount(rgba, true);
        run.onRun(index, VertexRun.target(rgba), VertexRun.start(rgba), count, READ_COLORS_FLOATS);
        VertexRun.done(rgba);
    }

    /**
     * Copies the packed colours of the points from {@code index} on into the buffer, from its
     * position to its limit.
     *
     * @param index the index of the first point read
     * @param rgba the buffer that receives red, green, blue, alpha of each point in turn
     * @throws NullPointerException if {@code rgba} is null
     * @throws ReadOnlyBufferException if the buffer is read-only
     * @throws IndexOutOfBoundsException if the cloud has no such run of points; the buffer is then
     *     unchanged
     * @throws IllegalArgumentException if {@code rgba.remaining()} is not a multiple of 4, or the
     *     buffer is neither direct nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     */
    public void getPointColors(int index, ByteBuffer rgba) {
        int count = VertexRun.colorCount(rgba, true);
        run.onRun(index, VertexRun.target(rgba), VertexRun.start(rgba), count, READ_COLORS_BYTES);
        VertexRun.done(rgba);
    }

    /**
     * Sets a point budget: while the cloud holds more than {@code points} points, a frame draws
     * only {@code points} of them, chosen to spread over the whole cloud (a spatially stratified
     * order, built at the next frame that needs it, 4 bytes a point), and each following frame
     * whose view is unchanged draws {@code points} more, until every point is drawn: a cloud of
     * {@code m} points is whole within {@code ceil(m / points)} frames of the camera resting. A
     * frame with another view draws the budget again. The budget limits only what a frame draws:
     * picks, {@code nearestPoint}, the getters and saved scenes see every point. A budget of 0,
     * the default, draws every point in every frame.
     *
     * @param points the most points a frame draws before the view rests, or 0 for no budget
     * @throws IllegalArgumentException if {@code points} is below 0
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointBudget(long points) {
        SizeAttribute.setCount(this, "point budget", points, PointCloud3D::native_setPointBudget);
    }

    /**
     * Returns the point budget, read from the node.
     *
     * @return the budget last set, or 0 (no budget) before any
     * @throws IllegalStateException if the cloud is closed
     */
    public long getPointBudget() {
        return SizeAttribute.getCount(this, PointCloud3D::native_getPointBudget);
    }

    /**
     * Draws every point with the given size, in pixels. A new cloud draws at OpenGL's default
     * size, 1.
     *
     * @param pixels the size, positive and finite
     * @throws IllegalArgumentException if {@code pixels} is zero, negative, NaN or infinite
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointSize(float pixels) {
        SizeAttribute.set(this, "point size", pixels, PointCloud3D::native_setPointSize);
    }

    /**
     * Returns the size at which points draw, in pixels.
     *
     * @return the size last set, or 1 before any
     * @throws IllegalStateException if the cloud is closed
     */
    public float getPointSize() {
        return SizeAttribute.get(this, PointCloud3D::native_getPointSize);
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
        SizeAttribute.setFlag(this, round, PointCloud3D::native_setRoundPoints);
    }

    /**
     * Returns whether the points draw as discs, read from the node.
     *
     * @return true for discs, false (until set) for squares
     * @throws IllegalStateException if the feature is closed
     */
    public boolean getRoundPoints() {
        return SizeAttribute.getFlag(this, PointCloud3D::native_getRoundPoints);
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
     * @throws IllegalStateException if the cloud is closed
     */
    public int nearestPoint(
            float ox, float oy, float oz, float dx, float dy, float dz, float maxDistance) {
        return run.nearest(ox, oy, oz, dx, dy, dz, maxDistance, PointCloud3D::native_nearestPoint);
    }

    private static native long native_createPointCloud3D();

    private static native void native_addPoint(long handle, float x, float y, float z);

    private static native void native_addColoredPoint(
            long handle, float x, float y, float z, float r, float g, float b, float a);

    private static native boolean native_setPointColor(
            long handle, int index, float r, float g, float b, float a);

    private static native int native_getNumPoints(long handle);

    // Each Object is a float[] (or a byte[] for packed colours) or a direct buffer of that element
    // type; offsets are in its elements. Colours are none when rgba is null.
    private static native void native_addPoints(long handle, Object xyz, int xyzOffset,
            Object rgba, int rgbaOffset, boolean bytes, int count);

    private static native void native_setPoints(long handle, Object xyz, int xyzOffset,
            Object rgba, int rgbaOffset, boolean bytes, int count);

    private static native boolean native_setPointPositions(
            long handle, int index, Object xyz, int offset, int count);

    private static native boolean native_setPointColors(
            long handle, int index, Object rgba, int offset, boolean bytes, int count);

    private static native boolean native_removePoints(long handle, int index, int count);

    private static native boolean native_getPoints(
            long handle, int index, Object xyz, int offset, int count);

    private static native boolean native_getPointColors(
            long handle, int index, Object rgba, int offset, boolean bytes, int count);

    private static native void native_setPointBudget(long handle, long points);

    private static native long native_getPointBudget(long handle);

    private static native void native_setPointSize(long handle, float pixels);

    private static native float native_getPointSize(long handle);

    private static native void native_setRoundPoints(long handle, boolean round);

    private static native boolean native_getRoundPoints(long handle);

    private static native int native_nearestPoint(long handle, float ox, float oy, float oz,
            float dx, float dy, float dz, float maxDistance);
}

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
 * multiple of 1/255; colours read back as floats are those stored values.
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

    /** Points that the estimate of an empty cloud already covers. */
    private static final int POINTS_IN_EMPTY_CLOUD = 64;

    /** The number of points; changed only between enter() and leave(). */
    private int size;
    /** Points of array capacity counted as held, beyond those of an empty cloud. */
    private int countedCapacity = POINTS_IN_EMPTY_CLOUD;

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
            resized(size + 1);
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
     * @param alpha the opacity, 1 for opaque
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void addPoint(float x, float y, float z, float red, float green, float blue, float alpha) {
        long h = enter();
        try {
            native_addColoredPoint(h, x, y, z, red, green, blue, alpha);
            resized(size + 1);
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
     * @param alpha the opacity, 1 for opaque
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
        long h = enter();
        try {
            return native_getNumPoints(h);
        } finally {
            leave();
        }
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
        add(xyz, offset, points(xyz, offset, length), null, 0, false);
    }

    /**
     * Appends {@code length / 3} points from {@code xyz[offset]} on, point {@code i} in the colour
     * at {@code rgba[rgbaOffset + 4 * i]} to {@code rgba[rgbaOffset + 4 * i + 3]}.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first point's x
     * @param length the number of floats of positions, 3 for each point
     * @param rgba the colours as floats 0 to 1, red, green, blue, alpha of each point in turn
     * @param rgbaOffset the index in {@code rgba} of the first point's red
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IndexOutOfBoundsException if a range lies outside its array
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void addPoints(float[] xyz, int offset, int length, float[] rgba, int rgbaOffset) {
        int count = points(xyz, offset, length);
        add(xyz, offset, count, rgba, colorsAt(rgba, rgbaOffset, count), false);
    }

    /**
     * Appends {@code length / 3} points from {@code xyz[offset]} on, point {@code i} in the packed
     * colour at {@code rgba[rgbaOffset + 4 * i]} to {@code rgba[rgbaOffset + 4 * i + 3]}.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param offset the index in {@code xyz} of the first point's x
     * @param length the number of floats of positions, 3 for each point
     * @param rgba the colours as bytes, red, green, blue, alpha of each point in turn
     * @param rgbaOffset the index in {@code rgba} of the first point's red
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IndexOutOfBoundsException if a range lies outside its array
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void addPoints(float[] xyz, int offset, int length, byte[] rgba, int rgbaOffset) {
        int count = points(xyz, offset, length);
        add(xyz, offset, count, rgba, colorsAt(rgba, rgbaOffset, count), true);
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
        int count = points(xyz, false);
        add(target(xyz), start(xyz), count, null, 0, false);
        done(xyz);
    }

    /**
     * Appends the points between the position and limit of {@code xyz}, in the colours between
     * the position and limit of {@code rgba}, as floats 0 to 1.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param rgba the colours, red, green, blue, alpha of each point in turn
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IllegalArgumentException if the buffers do not hold whole points and colours for
     *     the same number of points, or one is neither direct in native byte order nor backed by
     *     an accessible array
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud and the buffers are then
     *     unchanged
     */
    public void addPoints(FloatBuffer xyz, FloatBuffer rgba) {
        int count = pointsWithColors(xyz, colors(rgba, false));
        add(target(xyz), start(xyz), count, target(rgba), start(rgba), false);
        done(xyz);
        done(rgba);
    }

    /**
     * Appends the points between the position and limit of {@code xyz}, in the packed colours
     * between the position and limit of {@code rgba}.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param rgba the colours as bytes, red, green, blue, alpha of each point in turn
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IllegalArgumentException if the buffers do not hold whole points and colours for
     *     the same number of points, or one is neither direct (in native byte order, for the
     *     positions) nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud and the buffers are then
     *     unchanged
     */
    public void addPoints(FloatBuffer xyz, ByteBuffer rgba) {
        int count = pointsWithColors(xyz, colors(rgba, false));
        add(target(xyz), start(xyz), count, target(rgba), start(rgba), true);
        done(xyz);
        done(rgba);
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
        replace(xyz, offset, points(xyz, offset, length), null, 0, false);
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
     * @param rgbaOffset the index in {@code rgba} of the first point's red
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IndexOutOfBoundsException if a range lies outside its array
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void setPoints(float[] xyz, int offset, int length, float[] rgba, int rgbaOffset) {
        int count = points(xyz, offset, length);
        replace(xyz, offset, count, rgba, colorsAt(rgba, rgbaOffset, count), false);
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
     * @param rgbaOffset the index in {@code rgba} of the first point's red
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IndexOutOfBoundsException if a range lies outside its array
     * @throws IllegalArgumentException if {@code length} is not a multiple of 3
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud is then unchanged
     */
    public void setPoints(float[] xyz, int offset, int length, byte[] rgba, int rgbaOffset) {
        int count = points(xyz, offset, length);
        replace(xyz, offset, count, rgba, colorsAt(rgba, rgbaOffset, count), true);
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
        int count = points(xyz, false);
        replace(target(xyz), start(xyz), count, null, 0, false);
        done(xyz);
    }

    /**
     * Replaces every point by the points between the position and limit of {@code xyz}, in the
     * colours between the position and limit of {@code rgba}, as floats 0 to 1.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param rgba the colours, red, green, blue, alpha of each point in turn
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IllegalArgumentException if the buffers do not hold whole points and colours for
     *     the same number of points, or one is neither direct in native byte order nor backed by
     *     an accessible array
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud and the buffers are then
     *     unchanged
     */
    public void setPoints(FloatBuffer xyz, FloatBuffer rgba) {
        int count = pointsWithColors(xyz, colors(rgba, false));
        replace(target(xyz), start(xyz), count, target(rgba), start(rgba), false);
        done(xyz);
        done(rgba);
    }

    /**
     * Replaces every point by the points between the position and limit of {@code xyz}, in the
     * packed colours between the position and limit of {@code rgba}.
     *
     * @param xyz the positions, x, y, z of each point in turn
     * @param rgba the colours as bytes, red, green, blue, alpha of each point in turn
     * @throws NullPointerException if {@code xyz} or {@code rgba} is null
     * @throws IllegalArgumentException if the buffers do not hold whole points and colours for
     *     the same number of points, or one is neither direct (in native byte order, for the
     *     positions) nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     * @throws OutOfMemoryError if native memory runs out; the cloud and the buffers are then
     *     unchanged
     */
    public void setPoints(FloatBuffer xyz, ByteBuffer rgba) {
        int count = pointsWithColors(xyz, colors(rgba, false));
        replace(target(xyz), start(xyz), count, target(rgba), start(rgba), true);
        done(xyz);
        done(rgba);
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
        int count = points(xyz, offset, length);
        long h = enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            inCloud(native_setPointPositions(h, index, xyz, offset, count));
        } finally {
            leave();
        }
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
        int count = points(xyz, false);
        long h = enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            inCloud(native_setPointPositions(h, index, target(xyz), start(xyz), count));
        } finally {
            leave();
        }
        done(xyz);
    }

    /**
     * Recolours the {@code length / 4} points from {@code index} on with the colours from {@code
     * rgba[offset]} on, as floats 0 to 1.
     *
     * @param index the index of the first point recoloured
     * @param rgba the colours, red, green, blue, alpha of each point in turn
     * @param offset the index in {@code rgba} of the first colour's red
     * @param length the number of floats, 4 for each point
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if the range lies outside {@code rgba}, or the cloud has
     *     no such run of points
     * @throws IllegalArgumentException if {@code length} is not a multiple of 4
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointColors(int index, float[] rgba, int offset, int length) {
        Objects.requireNonNull(rgba, "rgba");
        recolor(index, rgba, offset, colors(offset, length, rgba.length), false);
    }

    /**
     * Recolours the {@code length / 4} points from {@code index} on with the packed colours from
     * {@code rgba[offset]} on.
     *
     * @param index the index of the first point recoloured
     * @param rgba the colours as bytes, red, green, blue, alpha of each point in turn
     * @param offset the index in {@code rgba} of the first colour's red
     * @param length the number of bytes, 4 for each point
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if the range lies outside {@code rgba}, or the cloud has
     *     no such run of points
     * @throws IllegalArgumentException if {@code length} is not a multiple of 4
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointColors(int index, byte[] rgba, int offset, int length) {
        Objects.requireNonNull(rgba, "rgba");
        recolor(index, rgba, offset, colors(offset, length, rgba.length), true);
    }

    /**
     * Recolours the points from {@code index} on with the colours between the buffer's position
     * and its limit, as floats 0 to 1.
     *
     * @param index the index of the first point recoloured
     * @param rgba the colours, red, green, blue, alpha of each point in turn
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if the cloud has no such run of points; the buffer is then
     *     unchanged
     * @throws IllegalArgumentException if {@code rgba.remaining()} is not a multiple of 4, or the
     *     buffer is neither direct in native byte order nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointColors(int index, FloatBuffer rgba) {
        recolor(index, target(rgba), start(rgba), colors(rgba, false), false);
        done(rgba);
    }

    /**
     * Recolours the points from {@code index} on with the packed colours between the buffer's
     * position and its limit.
     *
     * @param index the index of the first point recoloured
     * @param rgba the colours as bytes, red, green, blue, alpha of each point in turn
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if the cloud has no such run of points; the buffer is then
     *     unchanged
     * @throws IllegalArgumentException if {@code rgba.remaining()} is not a multiple of 4, or the
     *     buffer is neither direct nor backed by an accessible array
     * @throws IllegalStateException if the cloud is closed
     */
    public void setPointColors(int index, ByteBuffer rgba) {
        recolor(index, target(rgba), start(rgba), colors(rgba, false), true);
        done(rgba);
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
        long h = enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            inCloud(native_removePoints(h, index, count));
            resized(size - count);
        } finally {
            leave();
        }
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
        int count = points(xyz, offset, length);
        long h = enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            inCloud(native_getPoints(h, index, xyz, offset, count));
        } finally {
            leave();
        }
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
        int count = points(xyz, true);
        long h = enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            inCloud(native_getPoints(h, index, target(xyz), start(xyz), count));
        } finally {
            leave();
        }
        done(xyz);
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
        Objects.requireNonNull(rgba, "rgba");
        readColors(index, rgba, offset, colors(offset, length, rgba.length), false);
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
        Objects.requireNonNull(rgba, "rgba");
        readColors(index, rgba, offset, colors(offset, length, rgba.length), true);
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
        readColors(index, target(rgba), start(rgba), colors(rgba, true), false);
        done(rgba);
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
        readColors(index, target(rgba), start(rgba), colors(rgba, true), true);
        done(rgba);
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
        PointSize.check(pixels);
        long h = enter();
        try {
            native_setPointSize(h, pixels);
        } finally {
            leave();
        }
    }

    /**
     * Returns the size at which points draw, in pixels.
     *
     * @return the size last set, or 1 before any
     * @throws IllegalStateException if the cloud is closed
     */
    public float getPointSize() {
        long h = enter();
        try {
            return native_getPointSize(h);
        } finally {
            leave();
        }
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
        PointSet3D.checkRay(dx, dy, dz, maxDistance);
        long h = enter();
        try {
            return native_nearestPoint(h, ox, oy, oz, dx, dy, dz, maxDistance);
        } finally {
            leave();
        }
    }

    private void add(Object xyz, int offset, int count, Object rgba, int rgbaOffset, boolean bytes) {
        long h = enter();
        try {
            native_addPoints(h, xyz, offset, rgba, rgbaOffset, bytes, count);
            resized(size + count);
        } finally {
            leave();
        }
    }

    private void replace(
            Object xyz, int offset, int count, Object rgba, int rgbaOffset, boolean bytes) {
        long h = enter();
        try {
            native_setPoints(h, xyz, offset, rgba, rgbaOffset, bytes, count);
            resized(count);
        } finally {
            leave();
        }
    }

    private void recolor(int index, Object rgba, int offset, int count, boolean bytes) {
        long h = enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            inCloud(native_setPointColors(h, index, rgba, offset, bytes, count));
        } finally {
            leave();
        }
    }

    private void readColors(int index, Object rgba, int offset, int count, boolean bytes) {
        long h = enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            inCloud(native_getPointColors(h, index, rgba, offset, bytes, count));
        } finally {
            leave();
        }
    }

    private static int points(float[] xyz, int offset, int length) {
        return PointSet3D.points(xyz, offset, length);
    }

    /** The number of colours in {@code length} elements from {@code offset} of an array. */
    private static int colors(int offset, int length, int arrayLength) {
        Objects.checkFromIndexSize(offset, length, arrayLength);
        if (length % 4 != 0) {
            throw new IllegalArgumentException(
                    "length " + length + " is not a whole number of colours (r, g, b, a each)");
        }
        return length / 4;
    }

    /** Checks that count colours lie in rgba from rgbaOffset on; returns rgbaOffset. */
    private static int colorsAt(Object rgba, int rgbaOffset, int count) {
        Objects.requireNonNull(rgba, "rgba");
        int length = rgba instanceof float[] f ? f.length : ((byte[]) rgba).length;
        Objects.checkFromIndexSize((long) rgbaOffset, 4L * count, length);
        return rgbaOffset;
    }

    /** The number of points between the buffer's position and its limit, once it is usable. */
    private static int points(FloatBuffer xyz, boolean written) {
        int length = usable(Objects.requireNonNull(xyz, "xyz"), written, true);
        if (length % 3 != 0) {
            throw new IllegalArgumentException(
                    "remaining " + length + " is not a whole number of points (x, y, z each)");
        }
        return length / 3;
    }

    /** The number of colours between the buffer's position and its limit, once it is usable. */
    private static int colors(Buffer rgba, boolean written) {
        int length = usable(Objects.requireNonNull(rgba, "rgba"), written, rgba instanceof FloatBuffer);
        if (length % 4 != 0) {
            throw new IllegalArgumentException(
                    "remaining " + length + " is not a whole number of colours (r, g, b, a each)");
        }
        return length / 4;
    }

    /** The points of xyz, once they match the number of colours. */
    private static int pointsWithColors(FloatBuffer xyz, int colors) {
        int count = points(xyz, false);
        if (count != colors) {
            throw new IllegalArgumentException(
                    count + " positions but " + colors + " colours: one colour for each point");
        }
        return count;
    }

    /**
     * The remaining elements of a buffer that the natives can reach: direct (in native order when
     * ordered matters), or backed by an accessible array.
     */
    private static int usable(Buffer b, boolean written, boolean ordered) {
        if (written && b.isReadOnly()) {
            throw new ReadOnlyBufferException();
        }
        if (b.isDirect()) {
            ByteOrder order = b instanceof FloatBuffer f ? f.order() : ByteOrder.nativeOrder();
            if (ordered && order != ByteOrder.nativeOrder()) {
                throw new IllegalArgumentException("a direct buffer in " + order
                        + " byte order; the floats need " + ByteOrder.nativeOrder()
                        + " (ByteBuffer.order(ByteOrder.nativeOrder()))");
            }
        } else if (!b.hasArray()) {
            throw new IllegalArgumentException("a heap buffer without an accessible array "
                    + "(read-only or a view); the values need a direct buffer or one backed by an array");
        }
        return b.remaining();
    }

    /** What a native reads or writes for a usable buffer: the buffer itself, or its array. */
    private static Object target(Buffer b) {
        return b.isDirect() ? b : b.array();
    }

    /** The index of a usable buffer's position in what {@link #target} gives. */
    private static int start(Buffer b) {
        return b.isDirect() ? b.position() : b.arrayOffset() + b.position();
    }

    /** Moves a buffer's position to its limit after a call that went through. */
    private static void done(Buffer b) {
        b.position(b.limit());
    }

    /**
     * Takes the answer of a native that checks the run against the cloud once more: it refuses only
     * a run that the check against size let through, which would mean that size had lost track.
     */
    private static void inCloud(boolean done) {
        if (!done) {
            throw new IllegalStateException("the point count kept in Java differs from the cloud's");
        }
    }

    /**
     * Records the number of points after a change, between enter() and leave(). Both arrays grow
     * by doubling, so their capacity is counted as it doubles.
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

    private static native void native_setPointSize(long handle, float pixels);

    private static native float native_getPointSize(long handle);

    private static native int native_nearestPoint(long handle, float ox, float oy, float oz,
            float dx, float dy, float dz, float maxDistance);
}

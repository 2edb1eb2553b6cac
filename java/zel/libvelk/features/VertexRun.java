package zel.libvelk.features;

import java.nio.Buffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.nio.ReadOnlyBufferException;
import java.util.Objects;

/**
 * What every kind made of a growable run of points does alike on the Java side, held by each such
 * kind: the number of points mirrored from the node, so that runs are checked before any native
 * call, the capacity counted against the native-memory budget, the checks of arrays, buffers and
 * rays, and the calls of the kind's natives between {@link Feature#enter()} and {@link
 * Feature#leave()}.
 *
 * <p>Records (positions, colours) reach the natives by one road: a primitive array, or a direct
 * buffer of the same element type, with an offset in its elements and a count of records. A heap
 * buffer goes as its array, from its array offset plus its position.
 */
final class VertexRun {
    /** A native that appends or replaces count points, with colours when rgba is not null. */
    @FunctionalInterface
    interface Fill {
        void call(long handle, Object xyz, int offset, Object rgba, int rgbaOffset, boolean bytes,
                int count);
    }

    /** A native that reads or writes count records of a run from point index on; false if the
     * node holds no such run. */
    @FunctionalInterface
    interface OnRun {
        boolean call(long handle, int index, Object values, int offset, int count);
    }

    /** A native that removes count points from index on; false if the node holds no such run. */
    @FunctionalInterface
    interface Removal {
        boolean call(long handle, int index, int count);
    }

    /** A native that picks a point on a ray. */
    @FunctionalInterface
    interface Pick {
        int call(long handle, float ox, float oy, float oz, float dx, float dy, float dz,
                float maxDistance);
    }

    /** A native that answers a number. */
    @FunctionalInterface
    interface Count {
        int call(long handle);
    }

    /** Points of array capacity that the estimate of an empty kind already covers. */
    private static final int POINTS_IN_EMPTY_ESTIMATE = 64;

    private final Feature feature;
    private final long bytesPerPoint;
    /** The number of points; changed only between enter() and leave(). */
    private int size;
    /** Points of array capacity counted as held, beyond those of an empty kind. */
    private int countedCapacity = POINTS_IN_EMPTY_ESTIMATE;

    /**
     * A run of no points for feature, whose arrays hold bytesPerPoint native bytes per point of
     * their capacity.
     */
    VertexRun(Feature feature, long bytesPerPoint) {
        this.feature = feature;
        this.bytesPerPoint = bytesPerPoint;
    }

    /** Appends count points through fill, once the records are checked. */
    void append(Object xyz, int offset, Object rgba, int rgbaOffset, boolean bytes, int count,
            Fill fill) {
        fill(true, xyz, offset, rgba, rgbaOffset, bytes, count, fill);
    }

    /** Replaces every point by count points through fill, once the records are checked. */
    void replace(Object xyz, int offset, Object rgba, int rgbaOffset, boolean bytes, int count,
            Fill fill) {
        fill(false, xyz, offset, rgba, rgbaOffset, bytes, count, fill);
    }

    /** Appends the points between the buffer's position and its limit, in the kind's colour. */
    void append(FloatBuffer xyz, Fill fill) {
        fill(true, xyz, null, false, fill);
    }

    /** Replaces every point by those between the buffer's position and its limit. */
    void replace(FloatBuffer xyz, Fill fill) {
        fill(false, xyz, null, false, fill);
    }

    /**
     * Appends the points between the position and the limit of xyz, in the colours between those
     * of rgba (packed when bytes is set).
     */
    void append(FloatBuffer xyz, Buffer rgba, boolean bytes, Fill fill) {
        fill(true, xyz, Objects.requireNonNull(rgba, "rgba"), bytes, fill);
    }

    /** Replaces every point by the points and colours of the buffers, as append() takes them. */
    void replace(FloatBuffer xyz, Buffer rgba, boolean bytes, Fill fill) {
        fill(false, xyz, Objects.requireNonNull(rgba, "rgba"), bytes, fill);
    }

    /** Appends (append) or replaces through fill, with the records of buffers; rgba may be null. */
    private void fill(boolean append, FloatBuffer xyz, Buffer rgba, boolean bytes, Fill fill) {
        int count = pointCount(xyz, false);
        if (rgba != null) matched(count, colorCount(rgba, false));
        fill(append, target(xyz), start(xyz), rgba == null ? null : target(rgba),
                rgba == null ? 0 : start(rgba), bytes, count, fill);
        done(xyz);
        if (rgba != null) done(rgba);
    }

    private void fill(boolean append, Object xyz, int offset, Object rgba, int rgbaOffset,
            boolean bytes, int count, Fill fill) {
        long h = feature.enter();
        try {
            fill.call(h, xyz, offset, rgba, rgbaOffset, bytes, count);
            resized(append ? size + count : count);
        } finally {
            feature.leave();
        }
    }

    /** Runs onRun over count records of values from offset on, for points index on. */
    void onRun(int index, Object values, int offset, int count, OnRun onRun) {
        long h = feature.enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            requireAgreed(onRun.call(h, index, values, offset, count));
        } finally {
            feature.leave();
        }
    }

    /** Runs onRun over the positions in xyz[offset] to xyz[offset + length - 1]. */
    void onPositions(int index, float[] xyz, int offset, int length, OnRun onRun) {
        onRun(index, xyz, offset, pointCount(xyz, offset, length), onRun);
    }

    /** Runs onRun over the positions between the buffer's position and its limit. */
    void onPositions(int index, FloatBuffer xyz, boolean written, OnRun onRun) {
        int count = pointCount(xyz, written);
        onRun(index, target(xyz), start(xyz), count, onRun);
        done(xyz);
    }

    /** Removes count points from index on. */
    void remove(int index, int count, Removal removal) {
        long h = feature.enter();
        try {
            Objects.checkFromIndexSize(index, count, size);
            requireAgreed(removal.call(h, index, count));
            resized(size - count);
        } finally {
            feature.leave();
        }
    }

    /** Picks a point on the ray, once it is checked. */
    int nearest(float ox, float oy, float oz, float dx, float dy, float dz, float maxDistance,
            Pick pick) {
        checkRay(dx, dy, dz, maxDistance);
        long h = feature.enter();
        try {
            return pick.call(h, ox, oy, oz, dx, dy, dz, maxDistance);
        } finally {
            feature.leave();
        }
    }

    /** The number that the native answers, read from the node. */
    int read(Count count) {
        long h = feature.enter();
        try {
            return count.call(h);
        } finally {
            feature.leave();
        }
    }

    /**
     * Records the number of points after a change, between enter() and leave(). The arrays grow
     * by doubling and never shrink, so their capacity is counted as it doubles: a large run
     * reaches the accounting once per doubling, a small one never.
     */
    void resized(int newSize) {
        size = newSize;
        if (newSize > countedCapacity) {
            int capacity = Integer.highestOneBit(newSize - 1) << 1;
            if (capacity <= 0) capacity = Integer.MAX_VALUE;
            feature.holdMore((capacity - (long) countedCapacity) * bytesPerPoint);
            countedCapacity = capacity;
        }
    }

    /** The number of points, as this side keeps it; read between enter() and leave(). */
    int size() {
        return size;
    }

    /** Refuses a pick whose direction is zero or not finite, or whose distance is negative or NaN. */
    static void checkRay(float dx, float dy, float dz, float maxDistance) {
        if (!(Float.isFinite(dx) && Float.isFinite(dy) && Float.isFinite(dz))
                || (dx == 0 && dy == 0 && dz == 0)) {
            throw new IllegalArgumentException(
                    "direction (" + dx + ", " + dy + ", " + dz + ") is zero or not finite");
        }
        if (!(maxDistance >= 0)) {
            throw new IllegalArgumentException("maxDistance " + maxDistance + " is negative or NaN");
        }
    }

    /** The number of points in {@code xyz[offset]} to {@code xyz[offset + length - 1]}. */
    static int pointCount(float[] xyz, int offset, int length) {
        Objects.checkFromIndexSize(offset, length, Objects.requireNonNull(xyz, "xyz").length);
        return whole(length, 3, "length", "points (x, y, z each)");
    }

    /** The number of points between the buffer's position and its limit, once it is usable. */
    static int pointCount(FloatBuffer xyz, boolean written) {
        return whole(usable(Objects.requireNonNull(xyz, "xyz"), written, true), 3, "remaining",
                "points (x, y, z each)");
    }

    /** The number of colours in {@code length} elements from {@code offset} of an array. */
    static int colorCount(int offset, int length, int arrayLength) {
        Objects.checkFromIndexSize(offset, length, arrayLength);
        return whole(length, 4, "length", "colours (r, g, b, a each)");
    }

    /** The number of colours between the buffer's position and its limit, once it is usable. */
    static int colorCount(Buffer rgba, boolean written) {
        Objects.requireNonNull(rgba, "rgba");
        return whole(usable(rgba, written, rgba instanceof FloatBuffer), 4, "remaining",
                "colours (r, g, b, a each)");
    }

    /** Checks that count colours, 4 elements each, lie in an array of arrayLength from offset on. */
    static void checkColorsFit(int arrayLength, int offset, int count) {
        Objects.checkFromIndexSize((long) offset, 4L * count, arrayLength);
    }

    /** The number of points, once the positions and the colours are for as many. */
    static int matched(int points, int colors) {
        if (points != colors) {
            throw new IllegalArgumentException(
                    points + " positions but " + colors + " colours: one colour for each point");
        }
        return points;
    }

    /** What a native reads or writes for a usable buffer: the buffer itself, or its array. */
    static Object target(Buffer b) {
        return b.isDirect() ? b : b.array();
    }

    /** The index of a usable buffer's position in what {@link #target} gives. */
    static int start(Buffer b) {
        return b.isDirect() ? b.position() : b.arrayOffset() + b.position();
    }

    /** Moves a buffer's position to its limit after a call that went through. */
    static void done(Buffer b) {
        b.position(b.limit());
    }

    /** length / unit, once length is a whole number of them. */
    private static int whole(int length, int unit, String what, String units) {
        if (length % unit != 0) {
            throw new IllegalArgumentException(
                    what + " " + length + " is not a whole number of " + units);
        }
        return length / unit;
    }

    /**
     * The remaining elements of a buffer that the natives can reach: direct (in native order when
     * ordered says the elements are wider than a byte), or backed by an accessible array.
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
                    + "(read-only or a view); the values need a direct buffer or one backed by an"
                    + " array");
        }
        return b.remaining();
    }

    /**
     * Takes the answer of a native that checks the run against the node once more, as native
     * callers need: it refuses only a run that the check against size let through, which would
     * mean that size had lost track of the node.
     */
    private static void requireAgreed(boolean done) {
        if (!done) {
            throw new IllegalStateException("the point count kept in Java differs from the node's");
        }
    }
}

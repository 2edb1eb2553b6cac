package zel.libvelk.features;

/**
 * An ordered, growable set of points drawn in one colour, at first empty and opaque yellow. A
 * point's index is its place in the set: 0 is the oldest point still present, and removing a
 * point moves every later one down by one. An index with no point is ignored.
 */
public final class PointSet3D extends Feature {
    /** Points that the estimate of an empty set already covers. */
    private static final int POINTS_IN_EMPTY_SET = 64;

    /** The number of points; changed only between enter() and leave(). */
    private int size;
    /** Points of vertex array capacity counted as held, beyond those of an empty set. */
    private int countedCapacity = POINTS_IN_EMPTY_SET;

    /**
     * Creates an empty point set.
     *
     * @throws OutOfMemoryError if the native node cannot be built
     */
    public PointSet3D() {
        super(native_createPointSet3D(), NativeMemory.POINTSET3D_BYTES);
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
            resized(size + 1);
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
            if (index >= 0 && index < size) resized(size - 1);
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
     * Records the number of points after a change, between enter() and leave(). The vertex array
     * grows by doubling and never shrinks, so its capacity is counted as it doubles: a large set
     * reaches the accounting once per doubling, a small one never.
     */
    private void resized(int newSize) {
        size = newSize;
        if (newSize > countedCapacity) {
            int capacity = Integer.highestOneBit(newSize - 1) << 1;
            if (capacity <= 0) capacity = Integer.MAX_VALUE;
            holdMore((capacity - (long) countedCapacity) * NativeMemory.BYTES_PER_POINT);
            countedCapacity = capacity;
        }
    }

    private static native long native_createPointSet3D();

    private static native void native_addPoint(long handle, float x, float y, float z);

    private static native void native_removePoint(long handle, int index);

    private static native void native_changuePointPositionbyIndex(
            long handle, float x, float y, float z, int index);
}

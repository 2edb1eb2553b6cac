package zel.libvelk.features;

import java.lang.ref.Reference;

/**
 * An ordered, growable set of points drawn in one colour, at first empty and opaque yellow. A
 * point's index is its place in the set: 0 is the oldest point still present, and removing a
 * point moves every later one down by one. An index with no point is ignored.
 */
public final class PointSet3D extends Feature {
    /**
     * Creates an empty point set.
     *
     * @throws OutOfMemoryError if the native node cannot be built
     */
    public PointSet3D() {
        super(native_createPointSet3D());
    }

    /**
     * Appends a point at the end of the set.
     *
     * @throws OutOfMemoryError if native memory runs out; the set is then unchanged
     */
    public void addPoint(float x, float y, float z) {
        try {
            native_addPoint(ensureOpen(), x, y, z);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * Removes the point at index; does nothing when there is none.
     *
     * @throws OutOfMemoryError if native memory runs out; the set is then unchanged
     */
    public void removePoint(int index) {
        try {
            native_removePoint(ensureOpen(), index);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Moves the point at index; does nothing when there is none. */
    public void setPointPosition(int index, float x, float y, float z) {
        try {
            native_changuePointPositionbyIndex(ensureOpen(), x, y, z, index);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    private static native long native_createPointSet3D();

    private static native void native_addPoint(long handle, float x, float y, float z);

    private static native void native_removePoint(long handle, int index);

    private static native void native_changuePointPositionbyIndex(
            long handle, float x, float y, float z, int index);
}

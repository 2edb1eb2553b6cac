package zel.libvelk.bench;

/**
 * Natives that do nothing, one for each signature of the library's natives under measurement.
 * A call to one of them costs what the JVM's native transition costs; the library's natives are
 * measured against that floor. They are package-private so that the harness can also call them
 * directly.
 */
final class Floor {
    /** System property naming the floor library by absolute path. */
    static final String PATH_PROPERTY = "zel.libvelk.bench.floor";

    private Floor() {}

    static {
        String path = System.getProperty(PATH_PROPERTY);
        if (path != null && !path.isEmpty()) {
            System.load(path);
        } else {
            System.loadLibrary("velkfeatures_benchfloor");
        }
    }

    static native long create();

    static native void dispose(long handle);

    static native void setPosition(long handle, float x, float y, float z);

    static native void setColor(long handle, float r, float g, float b, float a);

    /** The empty native inside a change of a frame gate of the floor library's own. */
    static native void gatedSetPosition(long handle, float x, float y, float z);

    /** The empty native inside a shared lock of a std::shared_mutex. */
    static native void sharedMutexSetPosition(long handle, float x, float y, float z);

    static native void addPoint(long handle, float x, float y, float z);

    static native void changuePointPositionbyIndex(
            long handle, float x, float y, float z, int index);

    static native void setText(long handle, String text);

    /** Takes the string's modified UTF-8 bytes and gives them back, nothing else. */
    static native void copyText(long handle, String text);

    /**
     * The scan that nearestPoint runs, as a plain C++ loop over the floats of xyz (x, y, z of each
     * point in turn): the floor of picking.
     */
    static native int nearestPoint(float[] xyz, float ox, float oy, float oz, float dx, float dy,
            float dz, float maxDistance);

    /** The bytes that the process's malloc has handed out and not taken back (mallinfo2). */
    static native long mallocBytes();
}

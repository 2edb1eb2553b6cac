package zel.libvelk.features.hardening;

/**
 * Reads what reached a feature's node, renders scenes offscreen and counts references and
 * destructions, through the test-only library named by the system property {@value #PROPERTY}.
 */
final class HardeningProbe {
    static final String PROPERTY = "velk.hardening.probe";

    static {
        String path = System.getProperty(PROPERTY);
        if (path == null || path.isEmpty()) {
            throw new IllegalStateException("set -D" + PROPERTY + " to the probe library's path");
        }
        System.load(path);
    }

    private HardeningProbe() {}

    /** Feature::getColor: red, green, blue, alpha. */
    static native float[] color(long feature);

    /** Point3D::getPosition: x, y, z. */
    static native float[] pointPosition(long point);

    /** A point set's vertex array, x, y, z for each point in order. */
    static native float[] pointSetVertices(long set);

    /** The count that primitive set 0 of a point set draws; -1 unless there is exactly one DrawArrays. */
    static native int pointSetDrawCount(long set);

    /** A label's string, one code point per element as osgText holds it. */
    static native int[] textCodePoints(long text);

    /**
     * A label's height, aspect ratio, maximum width, maximum height, position x y z, colour r g b
     * a, backdrop offsets horizontal and vertical, backdrop colour r g b a.
     */
    static native float[] textFloats(long text);

    /** A label's size mode, layout, alignment, axis alignment, backdrop type, auto-rotation (0/1). */
    static native int[] textInts(long text);

    /** Starts recording the file names that font loading looks for, afresh. */
    static native void spyOnFontReads();

    /** The file names looked for since {@link #spyOnFontReads()}, each as its bytes. */
    static native byte[][] fontReads();

    static native int referenceCount(long node);

    static native void ref(long node);

    static native void unref(long node);

    /** Counts the node's destruction in {@link #destroyed()}. */
    static native void watch(long node);

    /** Destructions of watched nodes so far. */
    static native long destroyed();

    /** A new osg::Group holding one reference; give it back with {@link #unref}. */
    static native long newGroup();

    static native boolean groupAdd(long group, long node);

    static native boolean groupRemove(long group, long node);

    static native int groupChildren(long group);

    /** An offscreen scene on the display, or 0 without one; use it on the creating thread only. */
    static native long newScene(int width, int height);

    static native void sceneAdd(long scene, long node);

    static native void sceneRemove(long scene, long node);

    /** Draws a frame; returns the number of frames drawn so far. */
    static native int sceneFrame(long scene);

    static native void deleteScene(long scene);
}

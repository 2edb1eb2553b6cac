package zel.libvelk.features.probe;

/** Watches nodes behind handles and changes how their geometry reaches OpenGL. */
public final class RenderProbe {
    static {
        System.loadLibrary("velkfeatures_probe");
    }

    private RenderProbe() {}

    /** Starts watching the node behind handle; returns a watch for {@link #alive}. */
    public static native long watch(long handle);

    /** True while the watched node has not been destroyed. */
    public static native boolean alive(long watch);

    /** Ends a watch. */
    public static native void unwatch(long watch);

    /** Makes the feature's geometry draw from vertex buffer objects instead of display lists. */
    public static native void useVertexBufferObjects(long handle);
}

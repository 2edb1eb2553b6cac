package zel.libvelk.features.probe;

/** Changes how a feature's geometry reaches OpenGL. */
public final class RenderProbe {
    static {
        System.loadLibrary("velkfeatures_probe");
    }

    private RenderProbe() {}

    /** Makes the feature's geometry draw from vertex buffer objects instead of display lists. */
    public static native void useVertexBufferObjects(long handle);
}

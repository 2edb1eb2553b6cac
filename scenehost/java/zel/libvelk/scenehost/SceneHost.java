package zel.libvelk.scenehost;

import java.io.IOException;
import java.util.Objects;
import zel.libvelk.features.Feature;

/**
 * An offscreen OpenSceneGraph scene that draws features into a pbuffer of a fixed size, reads the
 * frames back, writes them as PNG files and writes the scene through osgDB. It takes each feature
 * by its {@link Feature#handle()}, which the native side uses as an {@code osg::Node*}; the scene
 * holds its own reference, so a feature closed while in the scene goes on drawing until it is
 * removed.
 *
 * <p>Frames are drawn on the calling thread and are finished when {@link #render()} returns. Each
 * frame holds the library's frame gate, which every feature method waits for, so features may
 * be changed, added, removed and closed from any thread while the host draws them, with no lock
 * of the caller's: a change lands between two frames, whole. {@link #add(Feature)}, {@link
 * #remove(Feature)}, {@link #remove(long)} and {@link #removeAll()} may be called from any
 * thread too; the host's other methods, {@link #close()} among them, belong to one thread at a
 * time, since its OpenGL context belongs to it. There is no Cleaner; call {@link #close()}.
 */
public final class SceneHost implements AutoCloseable {
    /** System property naming the scene host library by absolute path. */
    public static final String PATH_PROPERTY = "zel.libvelk.scenehost.library";

    static {
        NativeLibrary.load();
    }

    private final int width;
    private final int height;
    private volatile long handle;

    /**
     * Makes a host drawing width x height pixels.
     *
     * @throws IllegalStateException if no OpenGL context can be made (no X display with GLX)
     */
    public SceneHost(int width, int height) {
        if (width <= 0 || height <= 0) {
            throw new IllegalArgumentException("frame size " + width + "x" + height);
        }
        this.width = width;
        this.height = height;
        handle = native_create(width, height);
    }

    public int width() {
        return width;
    }

    public int height() {
        return height;
    }

    /**
     * Adds a feature to the scene and returns its handle, with which {@link #remove(long)} can
     * take it out again after the feature has been closed.
     *
     * @throws IllegalStateException if the feature or this host is closed
     */
    public long add(Feature feature) {
        Objects.requireNonNull(feature, "feature");
        long host = open();
        long[] added = new long[1];
        // The feature stays open until the scene holds its reference: a close() on another
        // thread waits for it.
        feature.withHandle(node -> {
            native_add(host, node);
            added[0] = node;
        });
        return added[0];
    }

    /**
     * Adds the node behind a feature's handle to the scene, which takes a reference of its own;
     * the feature must stay open (and reachable) until this returns, as it does when this is
     * called inside {@link Feature#withHandle}.
     *
     * @return the handle, for {@link #remove(long)}
     * @throws IllegalArgumentException for the handle 0
     * @throws IllegalStateException if this host is closed
     */
    public long add(long node) {
        if (node == 0) {
            throw new IllegalArgumentException("handle 0 names no feature");
        }
        native_add(open(), node);
        return node;
    }

    /** Takes an open feature out of the scene; false when it was not there. */
    public boolean remove(Feature feature) {
        return remove(feature.handle());
    }

    /** Takes the node behind a handle that {@link #add} returned out of the scene. */
    public boolean remove(long node) {
        return native_remove(open(), node);
    }

    /** Takes every feature out of the scene. */
    public void removeAll() {
        native_removeAll(open());
    }

    /** Sets the size in pixels of the points that features draw; below 1 means 1. */
    public void setPointSize(float pixels) {
        native_setPointSize(open(), pixels);
    }

    /** Lights the scene with a white light from the viewer's side, or not (the default). */
    public void setLighting(boolean on) {
        native_setLighting(open(), on);
    }

    /** Sets the colour the frame is cleared to. */
    public void setBackground(float red, float green, float blue, float alpha) {
        native_setBackground(open(), red, green, blue, alpha);
    }

    /** Looks from the eye at the centre, with the given up, through a 30 degree perspective. */
    public void lookAt(double eyeX, double eyeY, double eyeZ, double centerX, double centerY,
            double centerZ, double upX, double upY, double upZ) {
        native_lookAt(open(), eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ);
    }

    /** Frames the scene's bound at every frame (the default), looking down -z. */
    public void frameScene() {
        native_frameScene(open());
    }

    /** Draws one frame and reads it back. */
    public void render() {
        native_render(open());
    }

    /** Draws frames without reading them back and returns the seconds they took in all. */
    public double renderFrames(int frames) {
        return native_renderFrames(open(), frames);
    }

    /** Pixel (x, y) of the last {@link #render()}, y from the bottom, as {red, green, blue, alpha}. */
    public int[] pixel(int x, int y) {
        return native_pixel(open(), x, y);
    }

    /** Where a scene point lands in the last frame, {x, y} in pixels from the bottom left. */
    public double[] project(double x, double y, double z) {
        return native_project(open(), x, y, z);
    }

    /** Draws a frame and writes it as an image, PNG for a .png path. */
    public void writeImage(String path) throws IOException {
        if (!native_writeImage(open(), Objects.requireNonNull(path, "path"))) {
            throw new IOException("cannot write the frame to " + path);
        }
    }

    /**
     * Writes the scene through osgDB, in the format its extension names (.osgt, .osgb, .osg).
     * In .osgt, .osgx and .osgb files labels keep their text whatever characters it holds, and
     * stock OpenSceneGraph tools read it back: the host installs the library's corrected
     * serializers when it is made.
     */
    public void writeScene(String path) throws IOException {
        if (!native_writeScene(open(), Objects.requireNonNull(path, "path"))) {
            throw new IOException("cannot write the scene to " + path);
        }
    }

    /**
     * Opens a window on the scene and blocks until it is closed; false, at once, when there is
     * no display.
     */
    public boolean view(int windowWidth, int windowHeight) {
        return native_view(open(), windowWidth, windowHeight);
    }

    /** Releases the scene, its references to features and the OpenGL context. */
    @Override
    public void close() {
        long h = handle;
        handle = 0;
        if (h != 0) {
            native_destroy(h);
        }
    }

    private long open() {
        if (handle == 0) {
            throw new IllegalStateException("SceneHost is closed");
        }
        return handle;
    }

    private static native long native_create(int width, int height);

    private static native void native_destroy(long host);

    private static native void native_add(long host, long node);

    private static native boolean native_remove(long host, long node);

    private static native void native_removeAll(long host);

    private static native void native_setPointSize(long host, float pixels);

    private static native void native_setLighting(long host, boolean on);

    private static native void native_setBackground(long host, float r, float g, float b, float a);

    private static native void native_lookAt(long host, double ex, double ey, double ez,
            double cx, double cy, double cz, double ux, double uy, double uz);

    private static native void native_frameScene(long host);

    private static native void native_render(long host);

    private static native double native_renderFrames(long host, int frames);

    private static native int[] native_pixel(long host, int x, int y);

    private static native double[] native_project(long host, double x, double y, double z);

    private static native boolean native_writeImage(long host, String path);

    private static native boolean native_writeScene(long host, String path);

    private static native boolean native_view(long host, int width, int height);
}

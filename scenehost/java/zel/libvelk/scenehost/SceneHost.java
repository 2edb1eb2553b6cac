package zel.libvelk.scenehost;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.io.IOException;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Objects;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import zel.libvelk.features.Feature;

/**
 * An OpenSceneGraph scene of features, drawn offscreen into a pbuffer of a fixed size (read back
 * as pixels, {@code int[]} arrays, {@link BufferedImage}s and PNG files, and written through
 * osgDB) or in a window that the mouse moves about. It takes each feature by its node, as any
 * native host would; the scene holds its own reference, so a feature closed while in the scene
 * goes on drawing until it is removed.
 *
 * <p><b>Threads.</b> Every method may be called from any thread, also while other threads call
 * others; calls on one host take turns. {@link #close()} may come at any time from any thread: a
 * call that starts after it throws {@link IllegalStateException}, a call already running
 * finishes first. Each frame holds the library's frame gate, which every feature method waits
 * for, so features may be changed, added, removed and closed from any thread while the host
 * draws them, with no lock of the caller's: a change lands between two frames, whole.
 *
 * <p><b>The window.</b> {@link #show()} opens a window and returns at once; its frames are drawn
 * continuously (at most 60 a second) on a thread of the host's own, named {@value
 * #RENDER_THREAD}, while Java threads go on changing features. The left button turns the scene
 * (osgGA's trackball), the middle button pans, the right button zooms; space or {@code f}
 * frames the whole scene; Escape, the window's close button or {@link #close()} ends the window.
 * {@link #awaitClosed()} waits for that. The window is resized as any other, its frames up to the
 * size of the screen. The {@link
 * PickListener} runs on the render thread too, between frames, holding no lock of the host's or
 * the library's: it may change features and call this host (even {@link #close()}), but while it
 * runs the window draws no frame.
 *
 * <p><b>The X display.</b> A host draws on the X display that the environment variable {@code
 * DISPLAY} names. A host made where {@code DISPLAY} is not set or empty, or names a display that
 * cannot be reached, throws {@link IllegalStateException} naming {@code DISPLAY}: no display is
 * guessed. When the X server goes away under a host, the
 * next call that draws ({@link #render()} and the calls that render, a window's next frame)
 * throws {@link IllegalStateException} naming the display, or ends the window, and the host makes
 * no request of that server again; nothing of the scene is lost: its features go on, {@link
 * #writeScene(String)} still writes it, and they may be added to another host. A frame that is
 * drawing at the moment the server goes is stopped at the first request that meets the lost
 * connection, where Xlib would end the process: the call that drew it throws as above, a window
 * ends; a lost display never ends the JVM.
 *
 * <p><b>Coordinates.</b> {@link #pick(int, int)}, {@link Pick} and the images count pixels from
 * the top left, x to the right and y down, as AWT does; {@link #pixel(int, int)} and {@link
 * #project(double, double, double)} count them from the bottom left, as OpenGL does.
 *
 * <p><b>Points.</b> The host changes nothing of how a feature draws: a point of size N is an N
 * by N square, and a point that sets no size draws 1 pixel wide, unless {@link
 * #setPointSize(float)} gives such points a size.
 *
 * <p>There is no Cleaner; call {@link #close()}.
 */
public final class SceneHost implements AutoCloseable {
    /** System property naming the scene host library by absolute path. */
    public static final String PATH_PROPERTY = "zel.libvelk.scenehost.library";

    /** The name of the thread that draws the window and calls the {@link PickListener}. */
    public static final String RENDER_THREAD = "velkscenehost-render";

    /** How the window's viewer spreads a frame over threads: osgViewer's threading models. */
    public enum ThreadingModel {
        /** Event, update, cull and draw on the render thread. */
        SINGLE_THREADED(0),
        /** Cull and draw on a thread per graphics context; frame() waits for them. */
        CULL_DRAW_THREAD_PER_CONTEXT(1),
        /** Draw on a thread per graphics context, outliving the frame that culled it. */
        DRAW_THREAD_PER_CONTEXT(2),
        /** Cull on a thread per camera, draw on a thread per graphics context. */
        CULL_THREAD_PER_CAMERA_DRAW_THREAD_PER_CONTEXT(3);

        final int nativeValue;

        ThreadingModel(int nativeValue) {
            this.nativeValue = nativeValue;
        }
    }

    /**
     * What a click or {@link #pick(int, int)} found under a pixel.
     *
     * @param feature the feature drawn there, nearest the eye (it may have been closed since it
     *     was added: the scene still draws it); null for a click on nothing, which {@link
     *     PickListener} is told of too ({@link #pick(int, int)} answers null there instead)
     * @param index for a {@code PointSet3D}, a {@code PointCloud3D} or a {@code Polyline3D}, the
     *     index of the point there, as its {@code nearestPoint} gives it along the ray through the
     *     pixel; else -1 (also on a polyline between two of its points)
     * @param x the pixel's column, from the left
     * @param y the pixel's row, from the top
     */
    public record Pick(Feature feature, int index, int x, int y) {}

    /**
     * Told of every click in the window (the left button pressed and let go in one place), on a
     * feature or on nothing: a click on nothing gives a {@link Pick} whose feature is null and
     * whose index is -1, so that a listener can, say, clear a selection.
     */
    @FunctionalInterface
    public interface PickListener {
        /**
         * Called on the render thread, between frames, for each click; may change features and
         * call the host. An exception it throws goes to the render thread's uncaught-exception
         * handler, and the window goes on.
         *
         * @param pick what was clicked: its feature is null for a click on nothing
         */
        void picked(Pick pick);
    }

    /** A frame of the window, read back: for tests and screenshots. */
    public static final class WindowImage {
        private final BufferedImage image;
        private final double[] view;
        private final double[] projection;

        WindowImage(BufferedImage image, double[] view, double[] projection) {
            this.image = image;
            this.view = view;
            this.projection = projection;
        }

        /** The frame, the top row first. */
        public BufferedImage image() {
            return image;
        }

        /** The view matrix it was drawn with: 16 values, row by row as osg::Matrixd holds them. */
        public double[] viewMatrix() {
            return view.clone();
        }

        /** The projection matrix it was drawn with, laid out as {@link #viewMatrix()}. */
        public double[] projectionMatrix() {
            return projection.clone();
        }

        /**
         * Where a scene point lands in this frame: {x, y} in pixels from the top left (the
         * centre of pixel (i, j) is (i + 0.5, j + 0.5)).
         */
        public double[] project(double x, double y, double z) {
            double[] v = {x, y, z, 1};
            v = times(times(v, view), projection);
            double nx = v[0] / v[3];
            double ny = v[1] / v[3];
            return new double[] {(nx + 1) / 2 * image.getWidth(),
                (1 - ny) / 2 * image.getHeight()};
        }

        /** Row vector v times a 4x4 matrix held row by row, as OpenSceneGraph multiplies. */
        private static double[] times(double[] v, double[] m) {
            double[] out = new double[4];
            for (int c = 0; c < 4; c++) {
                for (int r = 0; r < 4; r++) {
                    out[c] += v[r] * m[4 * r + c];
                }
            }
            return out;
        }
    }

    private volatile int width;
    private volatile int height;
    /**
     * Guards every native call, so that close() cannot free the host under one; a {@link
     * SceneView} holds it across the calls of one of its frames.
     */
    final Object lock = new Object();
    private long handle;
    private boolean closing;
    /** The features in the scene, by node, in the order added: a pick names them by it. */
    private final Map<Long, Feature> features = new LinkedHashMap<>();
    /** What setFrameSize() gives the new frame's scene again: the settings made so far. */
    private float pointSize = Float.NaN;
    private boolean lighting;
    private float[] background;
    private double[] lookAt;
    private ThreadingModel threadingModel = ThreadingModel.SINGLE_THREADED;
    private String title = "SceneHost";
    private volatile PickListener pickListener;
    private Thread renderThread;
    private CountDownLatch windowClosed;
    /** Set when close() came from the render thread: it frees the host when its loop ends. */
    private boolean destroyWhenWindowEnds;
    /** captureWindow() calls waiting for a frame, outside the lock: the host outlives them. */
    private int capturing;

    /**
     * Makes a host drawing width x height pixels offscreen.
     *
     * @throws IllegalArgumentException if a size is 0 or less
     * @throws IllegalStateException if no OpenGL context can be made (DISPLAY not set or empty,
     *     no X display with GLX): the message names the display
     * @throws UnsatisfiedLinkError at each host made if the scene host's library cannot be
     *     loaded, or if libvelkfeatures, as the features jar loaded it, is of another major version
     *     than this jar (or of an earlier minor one): the message names both versions
     */
    public SceneHost(int width, int height) {
        NativeLibrary.load();
        if (width <= 0 || height <= 0) {
            throw new IllegalArgumentException("frame size " + width + "x" + height);
        }
        this.width = width;
        this.height = height;
        handle = native_create(width, height);
    }

    /** The width of the offscreen frame in pixels. */
    public int width() {
        return width;
    }

    /** The height of the offscreen frame in pixels. */
    public int height() {
        return height;
    }

    /**
     * Changes the size of the offscreen frame, as a {@link SceneView} does when its layout
     * resizes it: the host draws into a new pbuffer of that size, with the same scene (features
     * closed since they were added included), camera, point size, lighting and background; the
     * next frame is drawn at the new size. Nothing when the size is the same.
     *
     * @throws IllegalArgumentException if a size is 0 or less
     * @throws IllegalStateException if a window is open, this host is closed, or no OpenGL
     *     context of that size can be made (the host keeps its old frame then)
     */
    public void setFrameSize(int newWidth, int newHeight) {
        if (newWidth <= 0 || newHeight <= 0) {
            throw new IllegalArgumentException("frame size " + newWidth + "x" + newHeight);
        }
        synchronized (lock) {
            long old = open();
            if (newWidth == width && newHeight == height) {
                return;
            }
            if (renderThread != null) {
                throw new IllegalStateException(
                        "SceneHost: the frame size cannot change while a window is open");
            }
            long resized = native_create(newWidth, newHeight);
            try {
                // The new scene takes its references before the old one lets them go.
                for (long node : features.keySet()) {
                    native_add(resized, node);
                }
                if (!Float.isNaN(pointSize)) {
                    native_setPointSize(resized, pointSize);
                }
                native_setLighting(resized, lighting);
                if (background != null) {
                    native_setBackground(resized, background[0], background[1], background[2],
                            background[3]);
                }
                if (lookAt != null) {
                    native_lookAt(resized, lookAt[0], lookAt[1], lookAt[2], lookAt[3],
                            lookAt[4], lookAt[5], lookAt[6], lookAt[7], lookAt[8]);
                }
            } catch (RuntimeException | Error e) {
                native_destroy(resized);
                throw e;
            }
            native_destroy(old);
            handle = resized;
            width = newWidth;
            height = newHeight;
        }
    }

    /**
     * The scene's bounding sphere as {centre x, y, z, radius}: the radius is 0 or less for a
     * scene that has no bound (empty, or only empty features).
     */
    public double[] sceneBound() {
        synchronized (lock) {
            return native_sceneBound(open());
        }
    }

    /** The listener told of clicks, for a {@link SceneView}'s clicks too. */
    PickListener pickListener() {
        return pickListener;
    }

    /**
     * Adds a feature to the scene and returns its handle, with which {@link #remove(long)} can
     * take it out again after the feature has been closed. The feature is held open until the
     * scene holds its own reference: a {@code close()} on another thread waits for it.
     *
     * @throws IllegalStateException if the feature or this host is closed
     */
    public long add(Feature feature) {
        Objects.requireNonNull(feature, "feature");
        synchronized (lock) {
            long host = open();
            long[] added = new long[1];
            feature.withHandle(node -> {
                native_add(host, node);
                added[0] = node;
            });
            features.put(added[0], feature);
            return added[0];
        }
    }

    /** Takes an open feature out of the scene; false when it was not there. */
    public boolean remove(Feature feature) {
        return remove(feature.handle());
    }

    /**
     * Takes the node behind a handle that {@link #add} returned out of the scene. Adds and removes
     * take the same time whatever the scene holds; a remove puts the scene's last feature in the
     * place of the one removed, so the order in which the scene holds them is not kept.
     */
    public boolean remove(long node) {
        synchronized (lock) {
            boolean removed = native_remove(open(), node);
            if (removed) {
                features.remove(node);
            }
            return removed;
        }
    }

    /** Takes every feature out of the scene. */
    public void removeAll() {
        synchronized (lock) {
            native_removeAll(open());
            features.clear();
        }
    }

    /**
     * Sets the size in pixels at which points that set no size of their own draw; below 1 means
     * 1. A feature's own size always wins.
     */
    public void setPointSize(float pixels) {
        synchronized (lock) {
            native_setPointSize(open(), pixels);
            pointSize = pixels;
        }
    }

    /** Lights the scene with a white light from the viewer's side, or not (the default). */
    public void setLighting(boolean on) {
        synchronized (lock) {
            native_setLighting(open(), on);
            lighting = on;
        }
    }

    /** Sets the colour the frame is cleared to; a window opened after this takes it too. */
    public void setBackground(float red, float green, float blue, float alpha) {
        synchronized (lock) {
            native_setBackground(open(), red, green, blue, alpha);
            background = new float[] {red, green, blue, alpha};
        }
    }

    /** Looks from the eye at the centre, with the given up, through a 30 degree perspective. */
    public void lookAt(double eyeX, double eyeY, double eyeZ, double centerX, double centerY,
            double centerZ, double upX, double upY, double upZ) {
        synchronized (lock) {
            native_lookAt(open(), eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ);
            lookAt = new double[] {eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ};
        }
    }

    /** Frames the scene's bound at every frame (the default), looking down -z. */
    public void frameScene() {
        synchronized (lock) {
            native_frameScene(open());
            lookAt = null;
        }
    }

    /** Draws one frame offscreen and reads it back. */
    public void render() {
        synchronized (lock) {
            native_render(open());
        }
    }

    /** Draws frames without reading them back and returns the seconds they took in all. */
    public double renderFrames(int frames) {
        synchronized (lock) {
            return native_renderFrames(open(), frames);
        }
    }

    /**
     * Draws a frame offscreen and returns its pixels: {@link #width()} x {@link #height()} ARGB
     * values ({@code 0xAARRGGBB}, opaque), the top row first, as a {@link
     * BufferedImage#TYPE_INT_ARGB} image holds them.
     */
    public int[] renderToArray() {
        synchronized (lock) {
            int[] argb = new int[width * height];
            renderToArray(argb);
            return argb;
        }
    }

    /**
     * Draws a frame offscreen into argb, which must hold {@link #width()} x {@link #height()}
     * values, laid out as {@link #renderToArray()} returns them.
     *
     * @throws IllegalArgumentException if argb is shorter
     */
    public void renderToArray(int[] argb) {
        synchronized (lock) {
            checkFrame(argb); // under the lock: setFrameSize() changes the size
            long h = open();
            native_render(h);
            native_copyArgb(h, argb);
        }
    }

    /**
     * Copies the pixels of the last frame drawn offscreen ({@link #render()}, {@link
     * #renderToArray()}) into argb, as {@link #renderToArray(int[])} lays them out, without
     * drawing; false, copying nothing, when no frame has been drawn.
     */
    public boolean lastFrameToArray(int[] argb) {
        synchronized (lock) {
            checkFrame(argb);
            return native_copyArgb(open(), argb);
        }
    }

    /** Seconds that the glReadPixels of the last offscreen frame took, its draw finished. */
    public double lastReadSeconds() {
        synchronized (lock) {
            return native_lastReadSeconds(open());
        }
    }

    private void checkFrame(int[] argb) {
        Objects.requireNonNull(argb, "argb");
        if (argb.length < width * height) {
            throw new IllegalArgumentException("argb holds " + argb.length + " values, the frame "
                    + width + "x" + height + "=" + width * height);
        }
    }

    /**
     * Draws a frame offscreen into a new opaque {@link BufferedImage#TYPE_INT_ARGB} image of
     * {@link #width()} x {@link #height()}, ready for a Swing component.
     */
    public BufferedImage renderImage() {
        synchronized (lock) {
            BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
            renderToArray(((DataBufferInt) image.getRaster().getDataBuffer()).getData());
            return image;
        }
    }

    /** Pixel (x, y) of the last {@link #render()}, y from the bottom, as {red, green, blue, alpha}. */
    public int[] pixel(int x, int y) {
        synchronized (lock) {
            return native_pixel(open(), x, y);
        }
    }

    /** Where a scene point lands in the last frame, {x, y} in pixels from the bottom left. */
    public double[] project(double x, double y, double z) {
        synchronized (lock) {
            return native_project(open(), x, y, z);
        }
    }

    /** Draws a frame and writes it as an image, PNG for a .png path. */
    public void writeImage(String path) throws IOException {
        Objects.requireNonNull(path, "path");
        boolean written;
        synchronized (lock) {
            written = native_writeImage(open(), path);
        }
        if (!written) {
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
        Objects.requireNonNull(path, "path");
        boolean written;
        synchronized (lock) {
            written = native_writeScene(open(), path);
        }
        if (!written) {
            throw new IOException("cannot write the scene to " + path);
        }
    }

    /**
     * What is drawn at pixel (x, y), counted from the top left: of the window while one is open,
     * else of the offscreen frame as the next {@link #render()} places its camera: the feature
     * nearest the eye within a few pixels of (x, y), each found by its own query (a label by its
     * box, a polyline by its line), so a pick among many points costs what a repeated {@code
     * nearestPoint} does; for a {@code PointSet3D}, a {@code PointCloud3D} or a {@code
     * Polyline3D} the pick also names the point, through its {@code nearestPoint} along the ray
     * through the pixel.
     *
     * @return what is there, or null when nothing is
     */
    public Pick pick(int x, int y) {
        synchronized (lock) {
            long[] found = native_pick(open(), x, y);
            if (found == null) {
                return null;
            }
            return new Pick(features.get(found[0]), (int) found[1], x, y);
        }
    }

    /** What a click at (x, y) tells the pick listener: the pick there, or one with no feature. */
    Pick click(int x, int y) {
        Pick pick = pick(x, y);
        return pick != null ? pick : new Pick(null, -1, x, y);
    }

    /** Sets the listener told of clicks in the window, or none (null). */
    public void setPickListener(PickListener listener) {
        pickListener = listener;
    }

    /** Sets the title of the windows that {@link #show()} opens from now on. */
    public void setWindowTitle(String title) {
        Objects.requireNonNull(title, "title");
        synchronized (lock) {
            this.title = title;
        }
    }

    /** Sets the threading model of the windows that {@link #show()} opens from now on. */
    public void setThreadingModel(ThreadingModel model) {
        Objects.requireNonNull(model, "model");
        synchronized (lock) {
            threadingModel = model;
        }
    }

    /** Opens a 1024 x 768 window on the scene: see {@link #show(int, int)}. */
    public void show() {
        show(1024, 768);
    }

    /**
     * Opens a window of the given size on the scene and returns once it is open; its frames are
     * drawn on the render thread until it is closed. The camera starts framing the whole scene.
     *
     * @throws IllegalArgumentException if a size is 0 or less
     * @throws IllegalStateException if a window is open already, this host is closed, or no
     *     window can be opened (the message names the display)
     */
    public void show(int windowWidth, int windowHeight) {
        if (windowWidth <= 0 || windowHeight <= 0) {
            throw new IllegalArgumentException("window size " + windowWidth + "x" + windowHeight);
        }
        CountDownLatch opened = new CountDownLatch(1);
        RuntimeException[] failed = new RuntimeException[1];
        synchronized (lock) {
            long h = open();
            if (renderThread != null) {
                throw new IllegalStateException("SceneHost: a window is open already");
            }
            String windowTitle = title;
            int model = threadingModel.nativeValue;
            CountDownLatch closed = new CountDownLatch(1);
            Thread thread = new Thread(() -> {
                try {
                    native_openWindow(h, windowWidth, windowHeight, windowTitle, model);
                } catch (RuntimeException e) {
                    failed[0] = e;
                    windowEnded(closed);
                    opened.countDown();
                    return;
                }
                synchronized (lock) {
                    // A close() that came while the window was opening asked a window that did
                    // not exist yet to end: ask the open one.
                    if (closing) {
                        native_requestClose(h);
                    }
                }
                opened.countDown();
                try {
                    while (native_windowFrame(h)) {
                        dispatchClicks(h);
                    }
                } finally {
                    native_closeWindow(h);
                    windowEnded(closed);
                }
            }, RENDER_THREAD);
            renderThread = thread;
            windowClosed = closed;
            thread.start();
        }
        awaitUninterruptibly(opened);
        if (failed[0] != null) {
            throw failed[0];
        }
    }

    /** On the render thread: tells the listener of each click since the last frame. */
    private void dispatchClicks(long h) {
        int[] clicks = native_takeClicks(h);
        PickListener listener = pickListener;
        if (listener == null) {
            return;
        }
        for (int i = 0; i + 1 < clicks.length; i += 2) {
            Pick pick;
            try {
                pick = click(clicks[i], clicks[i + 1]);
            } catch (IllegalStateException closed) {
                return; // the host is closing
            }
            try {
                listener.picked(pick);
            } catch (RuntimeException | Error e) {
                Thread t = Thread.currentThread();
                t.getUncaughtExceptionHandler().uncaughtException(t, e);
            }
        }
    }

    /** On the render thread, its window destroyed: lets waiters go, frees a closed host. */
    private void windowEnded(CountDownLatch closed) {
        synchronized (lock) {
            renderThread = null;
            if (destroyWhenWindowEnds && handle != 0) {
                destroy();
            }
        }
        closed.countDown();
    }

    /**
     * Waits until the window is closed, by the window, Escape or {@link #close()}; at once when
     * none is open. An interrupt does not end the wait: it is kept, and the thread's interrupt
     * status is set again when this returns ({@link #awaitClosed(long, TimeUnit)} is the
     * interruptible form).
     */
    public void awaitClosed() {
        CountDownLatch closed;
        synchronized (lock) {
            closed = windowClosed;
        }
        if (closed != null) {
            awaitUninterruptibly(closed);
        }
    }

    /**
     * Waits until the window is closed, at most timeout.
     *
     * @return true if no window is open any more
     */
    public boolean awaitClosed(long timeout, TimeUnit unit) throws InterruptedException {
        CountDownLatch closed;
        synchronized (lock) {
            closed = windowClosed;
        }
        return closed == null || closed.await(timeout, unit);
    }

    /** Whether a window is open. */
    public boolean isShowing() {
        synchronized (lock) {
            return renderThread != null;
        }
    }

    /**
     * Reads the next frame that the window draws, with the matrices it was drawn with; null
     * when no window is open or it closes first. Not on the render thread.
     */
    public WindowImage captureWindow() {
        long h;
        synchronized (lock) {
            h = open();
            if (renderThread == null) {
                return null;
            }
            if (Thread.currentThread() == renderThread) {
                throw new IllegalStateException("captureWindow() waits for the render thread");
            }
            capturing++;
        }
        // Not under the lock, which the render thread's picks take between frames; the host is
        // not freed until this has returned.
        double[] matrices = new double[32];
        int[] frame;
        try {
            frame = native_captureWindow(h, matrices);
        } finally {
            synchronized (lock) {
                capturing--;
                lock.notifyAll();
            }
        }
        if (frame == null) {
            return null;
        }
        int w = frame[0];
        int hgt = frame[1];
        BufferedImage image = new BufferedImage(w, hgt, BufferedImage.TYPE_INT_ARGB);
        System.arraycopy(frame, 2, ((DataBufferInt) image.getRaster().getDataBuffer()).getData(),
                0, w * hgt);
        double[] view = new double[16];
        double[] projection = new double[16];
        System.arraycopy(matrices, 0, view, 0, 16);
        System.arraycopy(matrices, 16, projection, 0, 16);
        return new WindowImage(image, view, projection);
    }

    /**
     * Opens a window on the scene and blocks until it is closed: {@link #show(int, int)} and
     * {@link #awaitClosed()} in one; false, at once, when there is no display.
     */
    public boolean view(int windowWidth, int windowHeight) {
        String display = System.getenv("DISPLAY");
        if (display == null || display.isEmpty()) {
            return false;
        }
        show(windowWidth, windowHeight);
        awaitClosed();
        return true;
    }

    private static void awaitUninterruptibly(CountDownLatch latch) {
        boolean interrupted = false;
        while (true) {
            try {
                latch.await();
                break;
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
    }

    /**
     * Closes the window, if one is open, and releases the scene, its references to features and
     * the OpenGL contexts. Any thread, any time; a second call does nothing. From the render
     * thread (a {@link PickListener}) it returns at once and the host is freed when the window
     * has ended; from any other thread it returns when the window has ended and the host is
     * freed.
     */
    @Override
    public void close() {
        CountDownLatch closed;
        synchronized (lock) {
            if (handle == 0 || destroyWhenWindowEnds) {
                return;
            }
            closing = true;
            features.clear();
            if (renderThread == null) {
                destroy();
                return;
            }
            native_requestClose(handle);
            if (Thread.currentThread() == renderThread) {
                destroyWhenWindowEnds = true;
                return;
            }
            closed = windowClosed;
        }
        awaitUninterruptibly(closed);
        synchronized (lock) {
            if (handle != 0 && renderThread == null) {
                destroy();
            }
        }
    }

    /** Under the lock: frees the native host once no capture uses it any more. */
    private void destroy() {
        boolean interrupted = false;
        while (capturing > 0) {
            try {
                lock.wait();
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        native_destroy(handle);
        handle = 0;
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
    }

    /** The handle, under the lock; throws once close() has begun. */
    private long open() {
        if (handle == 0 || closing) {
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

    private static native double[] native_sceneBound(long host);

    private static native void native_render(long host);

    private static native double native_renderFrames(long host, int frames);

    private static native boolean native_copyArgb(long host, int[] argb);

    private static native double native_lastReadSeconds(long host);

    private static native int[] native_pixel(long host, int x, int y);

    private static native double[] native_project(long host, double x, double y, double z);

    private static native long[] native_pick(long host, int x, int y);

    private static native boolean native_writeImage(long host, String path);

    private static native boolean native_writeScene(long host, String path);

    private static native void native_openWindow(long host, int width, int height, String title,
            int threadingModel);

    private static native boolean native_windowFrame(long host);

    private static native void native_closeWindow(long host);

    private static native void native_requestClose(long host);

    private static native int[] native_takeClicks(long host);

    private static native int[] native_captureWindow(long host, double[] matrices);
}

package zel.libvelk.scenehost;

import java.util.Objects;
import java.util.concurrent.atomic.AtomicBoolean;
import javafx.application.Platform;
import javafx.beans.value.ChangeListener;
import javafx.scene.image.ImageView;
import javafx.scene.image.PixelFormat;
import javafx.scene.image.WritableImage;
import javafx.scene.input.KeyCode;
import javafx.scene.input.MouseButton;
import javafx.scene.layout.Region;
import javafx.stage.Window;

/**
 * A JavaFX node showing a host's scene in the application's own scene graph, as {@link
 * SceneView} does in Swing, with the same mouse navigation (the primary button turns, the
 * middle one pans, the secondary one and the scroll wheel zoom), framing keys (space, {@code f})
 * and picks (the host's {@link SceneHost.PickListener}, on the node's render thread). It is a
 * {@link Region}: a layout resizes it, and the host draws at its size. Its frames are drawn on a
 * render thread of its own, named {@value SceneView#RENDER_THREAD_PREFIX}-N, while the node is
 * in a scene of a showing window, and handed to the JavaFX application thread, which never waits
 * for a frame. The host stays its owner's. Needs JavaFX ({@code javafx.graphics}) at run time;
 * {@link SceneView} and the host do not.
 *
 * <p>The host's {@link SceneHost#setThreadingModel threading model} does not apply to the node,
 * for the reason {@link SceneView} gives: it is that of the windows {@link SceneHost#show()}
 * opens, and the node's frames are drawn offscreen, single-threaded, on its render thread.
 */
public class SceneNode extends Region implements AutoCloseable {
    /** A drag shorter than this, in pixels, is still a click. */
    private static final double CLICK_SLOP = 2;

    private final ViewLoop loop;
    private final ImageView view = new ImageView();
    private final AtomicBoolean paintPending = new AtomicBoolean();
    private WritableImage image;
    private volatile boolean closed;
    private double pressX;
    private double pressY;
    private double lastX;
    private double lastY;
    private boolean moved;

    /**
     * Makes a node showing the host's scene, its preferred size that of the host's frame.
     *
     * @throws NullPointerException if host is null
     */
    public SceneNode(SceneHost host) {
        Objects.requireNonNull(host, "host");
        loop = new ViewLoop(host, SceneView.RENDER_THREAD_PREFIX, this::frameReady);
        setPrefSize(host.width(), host.height());
        setMinSize(1, 1);
        setFocusTraversable(true);
        view.setManaged(false);
        getChildren().add(view);
        setOnMousePressed(e -> {
            requestFocus();
            pressX = lastX = e.getX();
            pressY = lastY = e.getY();
            moved = false;
        });
        setOnMouseDragged(e -> {
            double dx = e.getX() - lastX;
            double dy = e.getY() - lastY;
            lastX = e.getX();
            lastY = e.getY();
            if (Math.abs(e.getX() - pressX) > CLICK_SLOP || Math.abs(e.getY() - pressY) > CLICK_SLOP) {
                moved = true;
            }
            if (e.getButton() == MouseButton.PRIMARY) {
                loop.turn(dx, dy);
            } else if (e.getButton() == MouseButton.MIDDLE) {
                loop.pan(dx, dy);
            } else if (e.getButton() == MouseButton.SECONDARY) {
                loop.zoom(-4.0 * dy / Math.max(1, getHeight()));
            }
        });
        setOnMouseReleased(e -> {
            if (e.getButton() == MouseButton.PRIMARY && !moved) {
                loop.click((int) e.getX(), (int) e.getY());
            }
        });
        setOnScroll(e -> loop.zoom(0.0025 * e.getDeltaY()));
        setOnKeyPressed(e -> {
            if (e.getCode() == KeyCode.SPACE || e.getCode() == KeyCode.F) {
                loop.frameScene();
            }
        });
        // Drawn while the node is in a scene of a showing window.
        sceneProperty().addListener((o, was, scene) -> {
            if (was != null) {
                was.windowProperty().removeListener(windowListener);
            }
            if (scene != null) {
                scene.windowProperty().addListener(windowListener);
            }
            windowListener.changed(null, was == null ? null : was.getWindow(),
                    scene == null ? null : scene.getWindow());
        });
    }

    private final ChangeListener<Boolean> showingListener = (o, was, showing) -> showingChanged();

    private final ChangeListener<Window> windowListener = (o, was, window) -> {
        if (was != null) {
            was.showingProperty().removeListener(showingListener);
        }
        if (window != null) {
            window.showingProperty().addListener(showingListener);
        }
        showingChanged();
    };

    private void showingChanged() {
        Window window = getScene() == null ? null : getScene().getWindow();
        if (window != null && window.isShowing() && !closed) {
            loop.resize((int) Math.round(getWidth()), (int) Math.round(getHeight()));
            loop.start();
        } else {
            loop.stop(false);
        }
    }

    /** The host whose scene this node shows. */
    public SceneHost host() {
        return loop.host();
    }

    @Override
    protected void layoutChildren() {
        view.relocate(0, 0);
        view.setFitWidth(getWidth());
        view.setFitHeight(getHeight());
        loop.resize((int) Math.round(getWidth()), (int) Math.round(getHeight()));
    }

    /** On the render thread: one paint on the application thread, however many frames come. */
    private void frameReady() {
        if (paintPending.compareAndSet(false, true)) {
            try {
                Platform.runLater(this::paint);
            } catch (IllegalStateException exited) {
                loop.stop(false); // JavaFX has ended: nothing paints any more
            }
        }
    }

    private void paint() {
        paintPending.set(false);
        ViewLoop.Frame frame = loop.startPainting();
        try {
            if (frame == null) {
                return;
            }
            int w = frame.width();
            int h = frame.height();
            if (image == null || (int) image.getWidth() != w || (int) image.getHeight() != h) {
                image = new WritableImage(w, h);
                view.setImage(image);
            }
            image.getPixelWriter().setPixels(0, 0, w, h, PixelFormat.getIntArgbInstance(),
                    frame.argb, 0, w);
        } finally {
            loop.donePainting();
        }
    }

    /**
     * Waits until the node's render thread has ended, after the node was shown: its window
     * hidden, the node taken out of its scene, or {@link #close()}. An interrupt ends the wait
     * early, the thread's interrupt status set again.
     */
    public void awaitClosed() {
        loop.awaitEnded();
    }

    /**
     * Stops the node for good: its render thread ends after the frame it draws, and this returns
     * once it has (at once on the render thread); the host is left open.
     */
    @Override
    public void close() {
        closed = true;
        loop.close();
    }
}

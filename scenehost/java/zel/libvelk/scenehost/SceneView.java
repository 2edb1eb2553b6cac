package zel.libvelk.scenehost;

import java.awt.Dimension;
import java.awt.Graphics;
import java.awt.event.KeyAdapter;
import java.awt.event.KeyEvent;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.awt.event.MouseWheelEvent;
import java.util.Objects;
import javax.swing.JComponent;
import javax.swing.SwingUtilities;

/**
 * A Swing component showing a host's scene in the application's own layout, moved about by the
 * mouse as the host's window is: the left button turns the scene, the middle button pans, the
 * right button and the wheel zoom; space or {@code f} frames the whole scene (the view frames it
 * until the first move). A click (the left button pressed and let go in one place) asks the
 * host's {@link SceneHost.PickListener}, which runs on the view's render thread, as {@link
 * SceneHost#pick(int, int)} answers at the click's pixel of the view; a click on nothing gives a
 * {@link SceneHost.Pick} whose feature is null, as in the host's window.
 *
 * <p><b>Threads.</b> While the component is displayable (in a window that has been packed or
 * shown), a render thread of its own, named {@value #RENDER_THREAD_PREFIX}-N, draws the host's
 * frames offscreen at the component's size (at most 60 a second; {@link
 * SceneHost#setFrameSize(int, int)}) and hands each one to the event dispatch thread, which
 * paints the newest one and never waits for a frame. Features may be changed from any Java
 * thread meanwhile, as with the host's window. When the component stops being displayable (its
 * window disposed, or it is removed from it) or {@link #close()} is called, the render thread
 * ends after its frame; a JVM whose windows are all disposed then exits.
 *
 * <p><b>Threading models.</b> The host's {@link SceneHost#setThreadingModel threading model} does
 * not apply to a view: it chooses how the viewer of a window that {@link SceneHost#show()} opens
 * spreads its frame over threads, and a view opens no window. Each of its frames is drawn by the
 * host's offscreen viewer, which draws single-threaded on the thread that asks, the render thread
 * here, and must have finished and read the frame back before it can be handed over; the drawing
 * is already off the event dispatch thread, whatever model the host was given.
 *
 * <p><b>The host</b> stays its owner's: the view never closes it, and a host closed under it
 * leaves the view on its last frame. Several views may be on one screen, each on a host of its
 * own; the hosts may hold the same features. A host shown in a view opens no window of its own
 * ({@link SceneHost#show()}) and is shown in no other view: each frame sets its size and camera.
 */
public class SceneView extends JComponent implements AutoCloseable {
    private static final long serialVersionUID = 1L;

    /** The start of the name of each view's render thread. */
    public static final String RENDER_THREAD_PREFIX = "velkscenehost-view";

    /** A drag shorter than this, in pixels, is still a click. */
    private static final int CLICK_SLOP = 2;

    private final transient ViewLoop loop;
    private volatile boolean closed;

    /**
     * Makes a view of the host's scene, its preferred size that of the host's frame.
     *
     * @throws NullPointerException if host is null
     */
    public SceneView(SceneHost host) {
        Objects.requireNonNull(host, "host");
        loop = new ViewLoop(host, RENDER_THREAD_PREFIX, this::repaint);
        setPreferredSize(new Dimension(host.width(), host.height()));
        setFocusable(true);
        setOpaque(true);
        MouseAdapter mouse = new MouseAdapter() {
            private int pressX;
            private int pressY;
            private int lastX;
            private int lastY;
            private boolean moved;

            @Override
            public void mousePressed(MouseEvent e) {
                requestFocusInWindow();
                pressX = lastX = e.getX();
                pressY = lastY = e.getY();
                moved = false;
            }

            @Override
            public void mouseDragged(MouseEvent e) {
                int dx = e.getX() - lastX;
                int dy = e.getY() - lastY;
                lastX = e.getX();
                lastY = e.getY();
                if (Math.abs(e.getX() - pressX) > CLICK_SLOP
                        || Math.abs(e.getY() - pressY) > CLICK_SLOP) {
                    moved = true;
                }
                if (SwingUtilities.isLeftMouseButton(e)) {
                    loop.turn(dx, dy);
                } else if (SwingUtilities.isMiddleMouseButton(e)) {
                    loop.pan(dx, dy);
                } else if (SwingUtilities.isRightMouseButton(e)) {
                    loop.zoom(-4.0 * dy / Math.max(1, getHeight()));
                }
            }

            @Override
            public void mouseReleased(MouseEvent e) {
                if (SwingUtilities.isLeftMouseButton(e) && !moved) {
                    loop.click(e.getX(), e.getY());
                }
            }

            @Override
            public void mouseWheelMoved(MouseWheelEvent e) {
                loop.zoom(-0.1 * e.getPreciseWheelRotation());
            }
        };
        addMouseListener(mouse);
        addMouseMotionListener(mouse);
        addMouseWheelListener(mouse);
        addKeyListener(new KeyAdapter() {
            @Override
            public void keyPressed(KeyEvent e) {
                if (e.getKeyCode() == KeyEvent.VK_SPACE || e.getKeyCode() == KeyEvent.VK_F) {
                    loop.frameScene();
                }
            }
        });
    }

    /** The host whose scene this view shows. */
    public SceneHost host() {
        return loop.host();
    }

    @Override
    public void addNotify() {
        super.addNotify();
        if (!closed) {
            loop.resize(getWidth(), getHeight());
            loop.start();
        }
    }

    @Override
    public void removeNotify() {
        loop.stop(false);
        super.removeNotify();
    }

    @Override
    public void setBounds(int x, int y, int w, int h) {
        // Every change of size comes through here: setSize, setBounds, a layout manager.
        super.setBounds(x, y, w, h);
        loop.resize(w, h);
    }

    @Override
    protected void paintComponent(Graphics g) {
        ViewLoop.Frame frame = loop.startPainting();
        try {
            if (frame == null) {
                g.setColor(getBackground() != null ? getBackground() : java.awt.Color.BLACK);
                g.fillRect(0, 0, getWidth(), getHeight());
            } else {
                // A frame of the previous size, while the next is drawn, is stretched to fit.
                g.drawImage(frame.image, 0, 0, getWidth(), getHeight(), null);
            }
        } finally {
            loop.donePainting();
        }
    }

    /**
     * Waits until the view's render thread has ended, after the view was shown: its window
     * disposed, the view removed from it, or {@link #close()}. An interrupt ends the wait early,
     * the thread's interrupt status set again.
     */
    public void awaitClosed() {
        loop.awaitEnded();
    }

    /**
     * Stops the view for good: its render thread ends after the frame it draws, and this returns
     * once it has (at once on the render thread, a pick listener); the host is left open. A
     * second call does nothing.
     */
    @Override
    public void close() {
        closed = true;
        loop.close();
    }
}

package zel.libvelk.scenehost;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.util.ArrayList;
import java.util.List;
import java.util.Queue;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.locks.LockSupport;

/**
 * The thread that draws a toolkit's view of a host: it takes the toolkit's size and input (from
 * the toolkit's thread, which never waits for it), draws frames offscreen at the view's size at
 * most 60 a second, hands each one over through three buffers (the toolkit paints one while the
 * next is drawn into another, and neither waits for the other), and tells the host's pick
 * listener of clicks. Shared by the Swing component and the JavaFX node.
 */
final class ViewLoop {
    /** One frame handed over: an opaque ARGB image, the top row first. */
    static final class Frame {
        final BufferedImage image;
        final int[] argb;

        Frame(int width, int height) {
            image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
            argb = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
        }

        int width() {
            return image.getWidth();
        }

        int height() {
            return image.getHeight();
        }
    }

    private static final long FRAME_NANOS = TimeUnit.SECONDS.toNanos(1) / 60;
    private static final AtomicInteger THREADS = new AtomicInteger();
    private static final int TURN = 0;
    private static final int PAN = 1;
    private static final int ZOOM = 2;
    private static final int FRAME = 3;
    private static final int CLICK = 4;

    private final SceneHost host;
    private final String threadPrefix;
    private final Runnable frameReady;
    private final Queue<double[]> input = new ConcurrentLinkedQueue<>();
    /** The render thread's own: no other thread touches it. */
    private final Navigation navigation = new Navigation();
    private volatile int width;
    private volatile int height;

    /** Guards the buffers' hand-over, for a few instructions at a time; nothing waits in it. */
    private final Object frames = new Object();
    private final List<Frame> buffers = new ArrayList<>();
    private Frame shown;
    private Frame painting;

    private Thread thread;
    private volatile boolean running;
    private CountDownLatch ended = new CountDownLatch(1);

    /**
     * @param frameReady called on the render thread after each frame is handed over: asks the
     *     toolkit to paint, without waiting for it
     */
    ViewLoop(SceneHost host, String threadPrefix, Runnable frameReady) {
        this.host = host;
        this.threadPrefix = threadPrefix;
        this.frameReady = frameReady;
    }

    SceneHost host() {
        return host;
    }

    /** The size the view is laid out at; frames are drawn at it from the next one on. */
    void resize(int newWidth, int newHeight) {
        width = newWidth;
        height = newHeight;
        LockSupport.unpark(thread());
    }

    void turn(double dx, double dy) {
        post(TURN, dx, dy);
    }

    void pan(double dx, double dy) {
        post(PAN, dx, dy);
    }

    void zoom(double steps) {
        post(ZOOM, steps, 0);
    }

    void frameScene() {
        post(FRAME, 0, 0);
    }

    void click(int x, int y) {
        post(CLICK, x, y);
    }

    private void post(int kind, double a, double b) {
        input.add(new double[] {kind, a, b});
        LockSupport.unpark(thread());
    }

    private synchronized Thread thread() {
        return thread;
    }

    /**
     * The newest frame, held for painting until {@link #donePainting()}; null before the first.
     * The render thread draws into another buffer meanwhile.
     */
    Frame startPainting() {
        synchronized (frames) {
            painting = shown;
            return painting;
        }
    }

    void donePainting() {
        synchronized (frames) {
            painting = null;
        }
    }

    /** Starts the render thread, unless it runs. */
    synchronized void start() {
        running = true;
        if (thread != null) {
            return; // still running, or stopping: it sees running again as it ends
        }
        if (ended.getCount() == 0) {
            ended = new CountDownLatch(1);
        }
        CountDownLatch done = ended;
        thread = new Thread(() -> {
            boolean again;
            try {
                run();
            } finally {
                synchronized (this) {
                    thread = null;
                    // Started again (a view taken out of its window and put back) while it ended.
                    again = running;
                    if (again) {
                        start();
                    }
                }
                if (!again) {
                    done.countDown();
                }
            }
        }, threadPrefix + "-" + THREADS.incrementAndGet());
        thread.start();
    }

    /**
     * Stops the render thread after the frame it draws; waits for it to end when wait is true
     * and this is not the render thread.
     */
    void stop(boolean wait) {
        Thread t;
        synchronized (this) {
            running = false;
            t = thread;
        }
        if (t == null) {
            return;
        }
        LockSupport.unpark(t);
        if (wait && t != Thread.currentThread()) {
            boolean interrupted = false;
            while (t.isAlive()) {
                try {
                    t.join();
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
            if (interrupted) {
                Thread.currentThread().interrupt();
            }
        }
    }

    /** Stops the render thread for good, as {@link #stop(boolean)} does, waiting for it. */
    void close() {
        stop(true);
        synchronized (this) {
            ended.countDown(); // for a view that was never shown
        }
    }

    /**
     * Waits until the render thread now running (or the next one started) has ended for good;
     * an interrupt ends the wait early, the interrupt status set again.
     */
    void awaitEnded() {
        CountDownLatch latch;
        synchronized (this) {
            latch = ended;
        }
        try {
            latch.await();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private void run() {
        long next = System.nanoTime();
        while (running) {
            long wait = next - System.nanoTime();
            if (wait > 0) {
                LockSupport.parkNanos(this, wait);
                if (input.isEmpty() && next - System.nanoTime() > 0 && running) {
                    continue; // woken early for nothing but a resize or a stop
                }
            }
            next = System.nanoTime() + FRAME_NANOS;
            if (!drawFrame()) {
                running = false;
                return;
            }
        }
    }

    /** Draws one frame and hands it over; false once the host is closed. */
    private boolean drawFrame() {
        int w = width;
        int h = height;
        if (w <= 0 || h <= 0) {
            return true; // not laid out yet
        }
        Frame into = takeSpare(w, h);
        List<SceneHost.Pick> picks = new ArrayList<>();
        try {
            // One frame's calls in one turn of the host's lock: no other caller changes its size
            // or camera between them.
            synchronized (host.lock) {
                host.setFrameSize(w, h);
                for (double[] event; (event = input.poll()) != null; ) {
                    apply(event, w, h, picks);
                }
                if (navigation.framing()) {
                    host.frameScene();
                } else {
                    double[] l = navigation.lookAt();
                    host.lookAt(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8]);
                }
                host.renderToArray(into.argb);
            }
        } catch (IllegalStateException closed) {
            // The host is closed (or lost its display): the view keeps its last frame.
            return false;
        }
        synchronized (frames) {
            shown = into;
        }
        frameReady.run();
        SceneHost.PickListener listener = host.pickListener();
        if (listener != null) {
            for (SceneHost.Pick pick : picks) {
                try {
                    listener.picked(pick);
                } catch (RuntimeException | Error e) {
                    Thread t = Thread.currentThread();
                    t.getUncaughtExceptionHandler().uncaughtException(t, e);
                }
            }
        }
        return true;
    }

    /**
     * A buffer of w x h that is neither shown nor painted: of three, one is always free. Buffers
     * of another size are dropped once neither shown nor painted.
     */
    private Frame takeSpare(int w, int h) {
        synchronized (frames) {
            buffers.removeIf(f -> f != shown && f != painting && (f.width() != w || f.height() != h));
            for (Frame f : buffers) {
                if (f != shown && f != painting) {
                    return f;
                }
            }
        }
        Frame f = new Frame(w, h); // outside the lock: painting never waits for it
        synchronized (frames) {
            buffers.add(f);
        }
        return f;
    }

    /** On the render thread, under the host's lock, the host at the frame's size. */
    private void apply(double[] event, int w, int h, List<SceneHost.Pick> picks) {
        int kind = (int) event[0];
        if (kind == FRAME) {
            navigation.frame();
            return;
        }
        if (kind == CLICK) {
            // The camera that drew the frame the user clicked on.
            if (!navigation.framing()) {
                double[] l = navigation.lookAt();
                host.lookAt(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8]);
            }
            picks.add(host.click((int) event[1], (int) event[2]));
            return;
        }
        navigation.leaveFraming(host.sceneBound(), w, h);
        switch (kind) {
            case TURN -> navigation.turn(event[1], event[2], w, h);
            case PAN -> navigation.pan(event[1], event[2], h);
            default -> navigation.zoom(event[1]);
        }
    }
}

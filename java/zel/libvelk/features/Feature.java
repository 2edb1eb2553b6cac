package zel.libvelk.features;

import java.lang.ref.Cleaner;
import java.lang.ref.Reference;

/**
 * A scene node owned by native code and held here through a native handle. A feature is released
 * exactly once: by {@link #close()}, or, if it is never closed, by a {@link Cleaner} once the
 * feature is unreachable. After {@code close()} every operation but {@code close()} and {@link
 * #isClosed()} throws {@link IllegalStateException}.
 *
 * <p>A scene that native code has given the node keeps it alive and drawn after {@code close()};
 * only this object's reference is gone.
 *
 * <p>A feature is not safe for concurrent use: changes to one feature, its {@code close()} and
 * the drawing of the scene that holds it must be kept apart by the caller. Different features may
 * be used on different threads.
 */
public abstract class Feature implements AutoCloseable {
    static {
        NativeLibrary.load();
    }

    private static final Cleaner CLEANER = Cleaner.create();

    private final Releaser releaser;
    private final Cleaner.Cleanable cleanable;

    Feature(long handle) {
        try {
            releaser = new Releaser(handle);
            cleanable = CLEANER.register(this, releaser);
        } catch (Throwable t) {
            // Without a Releaser registered nothing else would ever give the node back.
            native_dispose(handle);
            throw t;
        }
    }

    /**
     * Returns the native handle: the address of the node, which native code may take as an
     * {@code osg::Node*} to put it into a scene. The node stays valid while this feature is open,
     * or for as long as native code holds a reference of its own. Keep the feature reachable (a
     * variable that is used again, or {@link Reference#reachabilityFence}) until native code has
     * taken its reference: an unreachable feature may be released by the Cleaner at any time.
     *
     * @throws IllegalStateException if the feature is closed
     */
    public final long handle() {
        return ensureOpen();
    }

    /**
     * Sets the colour in which the feature draws. Components are 0 to 1 by convention; they are
     * passed on unclamped.
     */
    public final void setColor(float red, float green, float blue, float alpha) {
        try {
            native_setColor(ensureOpen(), red, green, blue, alpha);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Returns true once the feature has been closed. */
    public final boolean isClosed() {
        return releaser.handle == 0;
    }

    /** Gives the native node back. Calling it again, from any thread, does nothing. */
    @Override
    public final void close() {
        cleanable.clean();
    }

    /**
     * The handle for a native call. Callers keep this feature reachable until the call returns
     * ({@link Reference#reachabilityFence}), so that the Cleaner cannot release it meanwhile.
     */
    final long ensureOpen() {
        long handle = releaser.handle;
        if (handle == 0) {
            throw new IllegalStateException(getClass().getSimpleName() + " is closed");
        }
        return handle;
    }

    @Override
    public String toString() {
        long handle = releaser.handle;
        return getClass().getSimpleName()
                + (handle == 0 ? "[closed]" : "[0x" + Long.toHexString(handle) + "]");
    }

    /** Releases the handle; the Cleaner runs it at most once. Never refers to the feature. */
    private static final class Releaser implements Runnable {
        private volatile long handle;

        Releaser(long handle) {
            this.handle = handle;
        }

        @Override
        public void run() {
            long h = handle;
            handle = 0;
            native_dispose(h);
        }
    }

    private static native void native_dispose(long handle);

    private static native void native_setColor(long handle, float r, float g, float b, float a);
}

package zel.libvelk.features;

import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;
import java.lang.ref.Reference;
import java.util.Objects;
import java.util.concurrent.locks.LockSupport;
import java.util.function.LongConsumer;
import java.util.function.LongSupplier;

/**
 * A scene node owned by native code and held here through a native handle. A feature is released
 * exactly once: by {@link #close()}, or, if it is never closed, once the feature is unreachable.
 * After {@code close()} every operation but {@code close()}, {@link #isClosed()} and {@code
 * toString()} throws {@link IllegalStateException}.
 *
 * <p>A scene that native code has given the node keeps it alive and drawn after {@code close()};
 * only this object's reference is gone.
 *
 * <p>Any thread may close a feature, at any time, even while other threads call its methods: a
 * call that starts after {@code close()} throws {@link IllegalStateException}, a call already
 * running finishes on the live node, and the node is given back only once the last such call has
 * left. No call ever reaches a released node. Calls on one feature never run at once, but
 * calls from two threads are not ordered: which change lands last is the caller's to decide. No
 * call meets a native host's draw of the node: each waits for the library's frame gate, which
 * hosts hold while they draw, and changes the node between two frames. Different features may be
 * used on different threads.
 *
 * <p>The native memory that open features hold is counted against a budget, by default the
 * maximum heap size, or the number of bytes that the system property {@value
 * NativeMemory#BUDGET_PROPERTY} names (with an optional suffix k, m or g). When creating a feature
 * (or growing a large point set) takes the count past it, the creating thread first releases the
 * features already found unreachable, and if that is not enough, asks for a garbage collection
 * and waits briefly for the features it finds; then it goes on. So features that are never closed
 * hold a bounded amount of native memory, as direct buffers do. A bad value of the property makes
 * every creation throw {@link IllegalArgumentException}, naming the property and the value.
 *
 * <p>The nodes of unreachable features are given back on a daemon thread, {@value
 * Releaser#THREAD_NAME}, which runs only while some feature is open or waits to be released; so
 * a class loader that loaded this class can be collected once all its features are gone.
 */
public abstract class Feature implements AutoCloseable {
    private final LockWord word;

    /**
     * Builds the node with create, which returns a handle that holds one reference, takes the
     * handle over, and counts nativeBytes, the kind's estimate of what one node holds.
     *
     * @throws UnsatisfiedLinkError if the library cannot be loaded; at every try, naming why
     * @throws IllegalArgumentException if the budget property is bad; no node is built then
     */
    Feature(LongSupplier create, long nativeBytes) {
        NativeLibrary.load();
        NativeMemory.checkBudget();
        long handle = create.getAsLong();
        try {
            word = new LockWord(this, handle, nativeBytes);
        } catch (Throwable t) {
            // Without a registered word nothing else would ever give the node back.
            native_dispose(handle);
            throw t;
        }
        Releaser.hold(nativeBytes);
    }

    /**
     * Returns the native handle: the address of the node, which native code may take as an
     * {@code osg::Node*} to put it into a scene. The node stays valid while this feature is open,
     * or for as long as native code holds a reference of its own; a {@code close()} on another
     * thread, or the release of an unreachable feature, may end it as soon as this returns.
     *
     * <p>To hand the node to native code, use {@link #withHandle(LongConsumer)}, which holds the
     * feature open while native code takes its reference: a {@code close()} on another thread
     * waits for it. The value that this method returns serves to name a node that native code
     * already holds, for instance to take it out of a scene after the feature was closed.
     *
     * @return the node's address, never 0
     * @throws IllegalStateException if the feature is closed
     */
    public final long handle() {
        long h = enter();
        leave();
        return h;
    }

    /**
     * Runs an action with the native handle while the feature is held open: the node cannot be
     * released until the action returns, so native code that it calls may use the node and take
     * a reference of its own, as a scene does when the node is added to it. A {@code close()} on
     * another thread waits until the action has returned; so do other calls on this feature, and
     * the action must therefore not call this feature's own methods.
     *
     * @param action what to do with the node's address, which is never 0
     * @throws IllegalStateException if the feature is closed
     * @throws NullPointerException if action is null
     */
    public final void withHandle(LongConsumer action) {
        Objects.requireNonNull(action, "action");
        long h = enter();
        try {
            action.accept(h);
        } finally {
            leave();
        }
    }

    /**
     * Sets the colour in which the feature draws. Components are 0 to 1 by convention; they are
     * passed on unclamped. A {@link PointCloud3D} recolours every point with it, and stores each
     * point's colour packed into bytes, clamped as its class description says.
     *
     * @param red the red component
     * @param green the green component
     * @param blue the blue component
     * @param alpha the opacity, 1 for opaque
     * @throws IllegalStateException if the feature is closed
     */
    public final void setColor(float red, float green, float blue, float alpha) {
        long h = enter();
        try {
            native_setColor(h, red, green, blue, alpha);
        } finally {
            leave();
        }
    }

    /**
     * Copies the feature's colour, as {@link #setColor} last set it, into {@code rgba}, red,
     * green, blue and alpha from {@code rgba[offset]} on: the colour the feature draws in, or for
     * a {@link PointCloud3D} the colour of points added without one of their own. It is read from
     * the node, so a change that native code made shows too.
     *
     * @param rgba the array to write
     * @param offset the index in {@code rgba} of red
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if {@code offset} is negative or {@code offset + 4} is
     *     greater than {@code rgba.length}
     * @throws IllegalStateException if the feature is closed
     */
    public final void getColor(float[] rgba, int offset) {
        Objects.checkFromIndexSize(offset, 4, rgba.length);
        long h = enter();
        try {
            native_getColor(h, rgba, offset);
        } finally {
            leave();
        }
    }

    /**
     * Returns the feature's colour, as {@link #getColor(float[], int)} reads it.
     *
     * @return a new array: red, green, blue, alpha
     * @throws IllegalStateException if the feature is closed
     */
    public final float[] getColor() {
        float[] rgba = new float[4];
        getColor(rgba, 0);
        return rgba;
    }

    /**
     * Tells whether the feature has been closed.
     *
     * @return true once {@link #close()} has been called (even while it still waits for a call in
     *     flight: calls started from then on are refused), or the unreachable feature released
     */
    public final boolean isClosed() {
        return word.isClosing();
    }

    /**
     * Gives the native node back, once every call in flight on other threads has left. Calling it
     * again, from any thread, does nothing.
     */
    @Override
    public final void close() {
        word.release();
    }

    /**
     * Starts a native call: returns the handle and keeps the node from being released until
     * {@link #leave()}. Every method that reaches a native has the same shape:
     *
     * <pre>{@code
     * long h = enter();
     * try {
     *     native_op(h, ...);
     * } finally {
     *     leave();
     * }
     * }</pre>
     *
     * Calls on one feature take turns: a second thread waits here until the first has left.
     *
     * @throws IllegalStateException if the feature is closed or being closed
     */
    final long enter() {
        return word.enter(this);
    }

    /**
     * Ends the call that {@link #enter()} started. The fence keeps the feature reachable until
     * then, so that it is never found unreachable while one of its calls runs.
     */
    final void leave() {
        word.leave();
        Reference.reachabilityFence(this);
    }

    /**
     * Counts bytes more of native memory as held by this feature, from now until it is released;
     * for a feature that grows. Call it between {@link #enter()} and {@link #leave()}. Past the
     * budget, the calling thread helps to release unreachable features first.
     */
    final void holdMore(long bytes) {
        word.bytes += bytes;
        Releaser.hold(bytes);
    }

    @Override
    public String toString() {
        return getClass().getSimpleName()
                + (word.isReleased() ? "[closed]" : "[0x" + Long.toHexString(word.handle) + "]");
    }

    /**
     * The handle, a lock word that calls and the release share, and the bytes counted for the
     * node; registered with the releaser, so that an unreachable feature is released too.
     *
     * <p>The lock word is OPEN, BUSY while one call runs, or RELEASED for good. A call takes it
     * from OPEN to BUSY with one compare-and-set and gives it back with a plain release store;
     * the release takes it from OPEN to RELEASED, so it cannot happen while a call runs. A
     * release first raises a flag that calls read before they take the word, so that it waits
     * for at most the call in flight.
     */
    private static final class LockWord extends Releaser.Entry {
        private static final int OPEN = 0;
        private static final int BUSY = 1;
        private static final int RELEASED = 2;
        private static final VarHandle STATE;

        static {
            try {
                STATE = MethodHandles.lookup().findVarHandle(LockWord.class, "state", int.class);
            } catch (ReflectiveOperationException e) {
                throw new ExceptionInInitializerError(e);
            }
        }

        final long handle;
        /** Counted native bytes; changed only by the thread that holds the lock word. */
        long bytes;

        private volatile int state;
        /** Set by a release before it waits for the call in flight; later calls give way to it. */
        private volatile boolean releasing;

        LockWord(Feature feature, long handle, long bytes) {
            super(feature);
            this.handle = handle;
            this.bytes = bytes;
        }

        boolean isReleased() {
            return state == RELEASED;
        }

        /** Whether a release has begun: calls from now on are refused. */
        boolean isClosing() {
            return releasing || state == RELEASED;
        }

        long enter(Feature feature) {
            // A waiting release goes first, so that a stream of calls cannot hold it off.
            if (!releasing && STATE.compareAndSet(this, OPEN, BUSY)) return handle;
            return enterContended(feature);
        }

        private long enterContended(Feature feature) {
            boolean interrupted = false;
            try {
                for (int round = 0; ; round++) {
                    int s = state;
                    if (s == RELEASED || releasing) {
                        throw new IllegalStateException(
                                feature.getClass().getSimpleName() + " is closed");
                    }
                    if (s == OPEN && STATE.compareAndSet(this, OPEN, BUSY)) return handle;
                    interrupted |= backOff(round);
                }
            } finally {
                if (interrupted) Thread.currentThread().interrupt();
            }
        }

        void leave() {
            STATE.setRelease(this, OPEN);
        }

        /** Releases the handle once, after the call in flight (if any) has left. */
        @Override
        void release() {
            if (state == RELEASED) return;
            releasing = true;
            boolean interrupted = false;
            try {
                for (int round = 0; ; round++) {
                    int s = state;
                    if (s == RELEASED) return;
                    if (s == OPEN && STATE.compareAndSet(this, OPEN, RELEASED)) break;
                    interrupted |= backOff(round);
                }
            } finally {
                if (interrupted) Thread.currentThread().interrupt();
            }
            unlink();
            try {
                native_dispose(handle);
            } finally {
                NativeMemory.release(bytes);
            }
        }

        /**
         * Waits a little, longer the longer a turn takes: spinning first, then yielding, then
         * parking. A wait is not interruptible: an interrupt would make parking return at once and
         * the wait spin, so it is taken and reported, for the caller to set again once done.
         */
        private static boolean backOff(int round) {
            if (round < 64) {
                Thread.onSpinWait();
            } else if (round < 128) {
                Thread.yield();
            } else {
                LockSupport.parkNanos(1000L << Math.min(round - 128, 10)); // 1 us up to about 1 ms
                return Thread.interrupted();
            }
            return false;
        }
    }

    private static native void native_dispose(long handle);

    private static native void native_setColor(long handle, float r, float g, float b, float a);

    private static native void native_getColor(long handle, float[] rgba, int offset);
}

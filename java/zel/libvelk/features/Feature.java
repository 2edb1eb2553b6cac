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
 * calls from two threads are not ordered: which change lands last is the caller's to decide.
 * Calls that wait for one another take turns in the order they came, so a thread calling in a
 * loop never keeps another thread's call out for more than the calls ahead of it in line. No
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
     * another thread waits until the action has returned; so do other calls on this feature from
     * other threads.
     *
     * <p>The action must not use this same feature: a call of its own thread on it ({@link
     * #handle()}, a getter or setter, a nested {@code withHandle}, {@code close()}) would wait for
     * the action, that is for itself, so it throws {@link IllegalStateException} at once instead,
     * and changes nothing; an action that lets the exception through ends the call, and the
     * feature is open and usable afterwards. {@link #isClosed()} and {@code toString()} may be
     * called. Other features may be used freely.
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
     * <p>By default alpha is kept but ignored in drawing: the feature draws opaque. To draw it
     * blended over what lies behind, call {@link #setBlending(boolean) setBlending(true)}. A
     * {@link Text} label is the exception: osgText draws its glyphs blended by this alpha either
     * way, as its class description says.
     *
     * @param red the red component
     * @param green the green component
     * @param blue the blue component
     * @param alpha the opacity, 1 for opaque; drawn only while the feature blends (a label's
     *     always)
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
     * Sets whether the feature draws the alpha of its colours blended over what lies behind it:
     * a colour of alpha 0.3 shows 30 % of its own colour and 70 % of what is behind. A blending
     * feature is drawn after the opaque ones (in OpenSceneGraph's transparent bin, back to front)
     * and writes no depth, so it hides nothing drawn after it; opaque features in front of it
     * still hide it. Off, the default, every colour draws opaque, its alpha ignored. The setting
     * is the node's state, so a saved scene keeps it. Round points stay round, their soft edges
     * blend either way, and while the feature blends their inside shows its colour's alpha too
     * (they are drawn as point sprites with a small shader then). A {@link Text} label's glyphs blend by their colour's alpha either way (osgText draws
     * them so); for a label, blending adds the transparent bin and no depth writes, and its
     * backdrop draws opaque either way.
     *
     * @param blend true to blend by alpha, false to draw opaque
     * @throws IllegalStateException if the feature is closed
     */
    public final void setBlending(boolean blend) {
        SizeAttribute.setFlag(this, blend, Feature::native_setBlending);
    }

    /**
     * Tells whether the feature draws its colours' alpha blended, as {@link #setBlending} set it.
     * It is read from the node, so a scene file read back, or a change that native code made,
     * shows too.
     *
     * @return true while the feature blends by alpha; false by default
     * @throws IllegalStateException if the feature is closed
     */
    public final boolean isBlending() {
        return SizeAttribute.getFlag(this, Feature::native_getBlending);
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
     *
     * @throws IllegalStateException if called from inside a {@link #withHandle} action of this
     *     same feature, which holds the feature until it returns; the feature stays open then
     */
    @Override
    public final void close() {
        word.close(this);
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
     * Calls on one feature take turns: a second thread waits here until the first has left, and
     * threads that wait get in in the order they came, each after a bounded wait.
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
     * A cache line of room ahead of a lock word's own fields (the JVM lays a superclass's fields
     * out first). Every call writes its feature's lock word; the words of features made one after
     * another would otherwise share a line, and threads calling different features would take
     * that line from each other on every call.
     */
    @SuppressWarnings("unused")
    private abstract static class Padding extends Releaser.Entry {
        private long p0, p1, p2, p3, p4, p5, p6, p7;

        Padding(Object feature) {
            super(feature);
        }
    }

    /**
     * The handle, a lock word that calls and the release share, and the bytes counted for the
     * node; registered with the releaser, so that an unreachable feature is released too.
     *
     * <p>The lock word is OPEN, BUSY while one call runs, or RELEASED for good. An uncontended
     * call takes it from OPEN to BUSY with one compare-and-set and gives it back with a plain
     * release store; the release takes it from OPEN to RELEASED, so it cannot happen while a call
     * runs.
     *
     * <p>Calls that find the word taken wait in line: each draws a turn, and only the call whose
     * turn has come may take the word. While any call waits, a new call does not try the fast
     * path but draws a turn too, so a thread that calls again and again cannot keep another out:
     * each waiting call gets in after the calls ahead of it in line. The call whose turn has come
     * parks where the leaving call wakes it. A release raises a flag that every call reads before
     * it takes the word; calls waiting then give up at once, so that the release waits for the
     * call in flight only.
     *
     * <p>The thread that holds the word is recorded, so that a call of that same thread, which
     * can come only from inside a {@code withHandle} action, is refused at once rather than left
     * waiting for itself.
     */
    private static final class LockWord extends Padding {
        private static final int OPEN = 0;
        private static final int BUSY = 1;
        private static final int RELEASED = 2;
        /** In {@link #line}: a release has begun; the bits below it count the waiting calls. */
        private static final int CLOSING = 1 << 30;
        private static final VarHandle STATE;
        private static final VarHandle LINE;
        private static final VarHandle TURNS;

        static {
            try {
                MethodHandles.Lookup lookup = MethodHandles.lookup();
                STATE = lookup.findVarHandle(LockWord.class, "state", int.class);
                LINE = lookup.findVarHandle(LockWord.class, "line", int.class);
                TURNS = lookup.findVarHandle(LockWord.class, "turns", long.class);
            } catch (ReflectiveOperationException e) {
                throw new ExceptionInInitializerError(e);
            }
        }

        final long handle;
        /** Counted native bytes; changed only by the thread that holds the lock word. */
        long bytes;

        private volatile int state;
        /** The calls waiting in line, plus CLOSING once a release has begun; the fast path is
         *  taken only while it is 0. */
        private volatile int line;
        /** Turns drawn so far by waiting calls. */
        private volatile long turns;
        /** The turn that may take the word next; advanced by the call that takes it. */
        private volatile long serving;
        /** The waiting call whose turn has come, when it parks: the leaving call wakes it. */
        private volatile Thread next;
        /** The thread whose call holds the word; written only by that thread, so a thread reads
         *  itself here only while it holds the word. */
        private Thread owner;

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
            return (line & CLOSING) != 0 || state == RELEASED;
        }

        long enter(Feature feature) {
            // Waiting calls and a waiting release go first, so that a stream of calls cannot hold
            // them off.
            if (line == 0 && STATE.compareAndSet(this, OPEN, BUSY)) {
                owner = Thread.currentThread();
                return handle;
            }
            return enterContended(feature);
        }

        private long enterContended(Feature feature) {
            Thread self = Thread.currentThread();
            if (owner == self) throw calledFromOwnAction(feature, "a call");
            if (isClosing()) throw closed(feature);
            LINE.getAndAdd(this, 1);
            long turn = (long) TURNS.getAndAdd(this, 1L);
            boolean interrupted = false;
            try {
                for (int round = 0; ; round++) {
                    if (isClosing()) throw closed(feature);
                    if (serving == turn) {
                        next = self;
                        if (STATE.compareAndSet(this, OPEN, BUSY)) {
                            owner = self;
                            next = null;
                            serving = turn + 1;
                            return handle;
                        }
                    }
                    interrupted |= backOff(round);
                }
            } finally {
                LINE.getAndAdd(this, -1);
                if (interrupted) self.interrupt();
            }
        }

        void leave() {
            owner = null;
            STATE.setRelease(this, OPEN);
            if (line != 0) {
                Thread waiting = next;
                if (waiting != null) LockSupport.unpark(waiting);
            }
        }

        /**
         * The feature's close(): the release, unless the calling thread's own call holds the word
         * (a withHandle action closing its feature), which would wait for itself.
         */
        void close(Feature feature) {
            if (owner == Thread.currentThread()) throw calledFromOwnAction(feature, "close()");
            release();
        }

        /** Releases the handle once, after the call in flight (if any) has left. */
        @Override
        void release() {
            if (state == RELEASED) return;
            LINE.getAndBitwiseOr(this, CLOSING);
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

        private static IllegalStateException closed(Feature feature) {
            return new IllegalStateException(feature.getClass().getSimpleName() + " is closed");
        }

        private static IllegalStateException calledFromOwnAction(Feature feature, String what) {
            String kind = feature.getClass().getSimpleName();
            return new IllegalStateException(what + " on a " + kind + " from inside a withHandle"
                    + " action of that same " + kind + ": the action holds the feature until it"
                    + " returns, so the call would wait for itself");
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

    private static native void native_setBlending(long handle, boolean blend);

    private static native boolean native_getBlending(long handle);
}

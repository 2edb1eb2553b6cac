package zel.libvelk.features;

import java.lang.ref.PhantomReference;
import java.lang.ref.Reference;
import java.lang.ref.ReferenceQueue;
import java.lang.ref.WeakReference;
import java.util.concurrent.TimeUnit;

/**
 * Gives back the nodes of features that become unreachable unclosed, and keeps the native memory
 * that features hold within its budget.
 *
 * <p>Each feature registers an {@link Entry}, a phantom reference to it that stays in a list of
 * live entries until its release runs. The garbage collector queues the entries of unreachable
 * features; a daemon thread, {@value #THREAD_NAME}, releases them. The thread runs only while
 * some entry is live: it ends once the list has been empty for a moment, and the next
 * registration starts it again, so that when no feature of this class loader is open or pending
 * nothing of the library keeps the loader reachable.
 *
 * <p>When a creation takes the count of native memory past its limit, the creating thread helps,
 * as direct buffers do: it releases the features already found unreachable, and if the count is
 * still over the budget, asks for a garbage collection and waits briefly for the features it
 * finds (one thread collects at a time; the others wait for it, for a bounded time). No release
 * runs while a lock or monitor is held that another thread's creation needs, so a release that
 * blocks in native code holds up its own thread only.
 */
final class Releaser {
    static final String THREAD_NAME = "velkfeatures-releaser";

    /** How long the thread waits for an unreachable feature before it looks whether any is live. */
    private static final long IDLE_MILLIS = 1000;

    /** Longest wait after a collection: sleeps of 1, 2, 4 ... 256 ms, as direct buffers wait. */
    private static final int MAX_SLEEPS = 9;

    /** The longest that a thread waits for another's collection before it goes on. */
    private static final long MAX_WAIT_NANOS = TimeUnit.SECONDS.toNanos(1);

    /** Where the garbage collector puts the entries of unreachable features. */
    private static final ReferenceQueue<Object> UNREACHABLE = new ReferenceQueue<>();

    /**
     * Entries not yet released, in a doubly linked list after this head, so that they stay
     * reachable until they run; the head's monitor guards the list and {@link #thread}.
     */
    private static final Entry LIVE = new Head();

    /** The thread that releases unreachable features; null while none runs. */
    private static Thread thread;

    /** Guards the three fields below; never held while a release runs. */
    private static final Object TURN = new Object();

    private static boolean collecting;
    /** Collections finished so far. */
    private static long collections;
    /** A collection that a waiter gave up on: later waiters do not wait for it again. */
    private static long abandoned = -1;

    private Releaser() {}

    /**
     * A feature's registration: a phantom reference to it, in the live list from its construction
     * until {@link #unlink()}. It never refers to the feature itself.
     */
    abstract static class Entry extends PhantomReference<Object> {
        private Entry prev;
        private Entry next;

        /** Registers an entry for the feature; starts the thread if none runs. */
        Entry(Object feature) {
            super(feature, UNREACHABLE);
            synchronized (LIVE) {
                next = LIVE.next;
                prev = LIVE;
                if (next != null) next.prev = this;
                LIVE.next = this;
                if (thread == null) startThread();
            }
        }

        /** The list head. */
        private Entry() {
            super(null, null);
        }

        /** Gives the feature's node back, once; the releaser calls it for an unreachable feature. */
        abstract void release();

        /** Leaves the live list, and the queue for good; called once, by the release that runs. */
        final void unlink() {
            synchronized (LIVE) {
                if (next != null) next.prev = prev;
                prev.next = next;
                prev = next = null;
            }
            clear();
        }
    }

    /** A list head that is never released. */
    private static final class Head extends Entry {
        @Override
        void release() {}
    }

    /**
     * Counts bytes of native memory as held; past the limit, helps to release unreachable features
     * before it returns.
     */
    static void hold(long bytes) {
        if (NativeMemory.hold(bytes)) help();
    }

    /** Releases the features found unreachable so far; true if there were any. */
    static boolean releasePending() {
        boolean any = false;
        for (Reference<?> r; (r = UNREACHABLE.poll()) != null; ) {
            releaseQuietly((Entry) r);
            any = true;
        }
        return any;
    }

    /**
     * Called with the list locked and no thread running; throws nothing, so that an entry once
     * linked is never left behind by a creation that fails.
     */
    private static void startThread() {
        try {
            // No inherited thread locals and no context class loader: nothing of the creating
            // thread is kept reachable while the releaser runs.
            Thread t = new Thread(null, Releaser::releaseWhileLive, THREAD_NAME, 0, false);
            t.setDaemon(true);
            t.setContextClassLoader(null);
            t.start();
            thread = t;
        } catch (Throwable e) {
            // No thread now (out of native threads): the next registration tries again, and
            // threads past the budget release what is queued meanwhile.
        }
    }

    private static void releaseWhileLive() {
        while (true) {
            try {
                Reference<?> r = UNREACHABLE.remove(IDLE_MILLIS);
                if (r != null) {
                    releaseQuietly((Entry) r);
                    continue;
                }
                synchronized (LIVE) {
                    if (LIVE.next == null) {
                        thread = null;
                        return;
                    }
                }
            } catch (Throwable ignored) {
                // An interrupt or a failure in one release must not stop the others.
            }
        }
    }

    private static void releaseQuietly(Entry entry) {
        try {
            entry.release();
        } catch (Throwable ignored) {
            // A failed release of an unreachable feature has no caller to tell.
        }
    }

    /**
     * Helps past the limit: releases what is queued; if that is not enough, one thread at a time
     * collects and waits, and the others wait for its outcome for at most {@link #MAX_WAIT_NANOS}.
     * A thread that waits holds no monitor, and the collecting one holds none while it releases.
     */
    private static void help() {
        if (releasePending() && NativeMemory.withinBudget()) return;
        synchronized (TURN) {
            if (collecting) {
                awaitCollection();
                return;
            }
            if (!NativeMemory.overLimit()) return;
            collecting = true;
        }
        try {
            collect();
        } finally {
            synchronized (TURN) {
                collecting = false;
                collections++;
                TURN.notifyAll();
            }
        }
    }

    /**
     * With TURN held: waits until the running collection ends, or for at most MAX_WAIT_NANOS;
     * when that runs out (the collecting thread may be held up in a release), raises the limit
     * itself and goes on, and so does every later waiter on that collection at once.
     */
    private static void awaitCollection() {
        long running = collections;
        if (running == abandoned) {
            NativeMemory.raiseLimit();
            return;
        }
        long deadline = System.nanoTime() + MAX_WAIT_NANOS;
        boolean interrupted = false;
        try {
            while (collections == running) {
                long left = deadline - System.nanoTime();
                if (left <= 0) {
                    abandoned = running;
                    NativeMemory.raiseLimit();
                    return;
                }
                try {
                    TURN.wait(Math.max(1, TimeUnit.NANOSECONDS.toMillis(left)));
                } catch (InterruptedException e) {
                    interrupted = true;
                    NativeMemory.raiseLimit();
                    return;
                }
            }
        } finally {
            if (interrupted) Thread.currentThread().interrupt();
        }
    }

    private static void collect() {
        // A collection clears this reference; when it is still set afterwards, the JVM ran none
        // (-XX:+DisableExplicitGC), and waiting for releases would only slow every creation down.
        WeakReference<Object> collected = new WeakReference<>(new Object());
        System.gc();
        boolean ran = collected.get() == null;
        boolean interrupted = false;
        for (int sleeps = ran ? 0 : MAX_SLEEPS; ; ) {
            if (releasePending()) continue;
            if (NativeMemory.withinBudget()) break;
            if (sleeps == MAX_SLEEPS) {
                NativeMemory.raiseLimit();
                break;
            }
            try {
                Thread.sleep(1L << sleeps++);
            } catch (InterruptedException e) {
                interrupted = true;
                sleeps = MAX_SLEEPS;
            }
        }
        if (interrupted) Thread.currentThread().interrupt();
    }
}

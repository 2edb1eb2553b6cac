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

    /** The longest that a thread waits for a round of collection before it goes on. */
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

    /** Whether a round of collection is in progress. */
    private static boolean collecting;
    /** Rounds finished so far. */
    private static long collections;
    /** The mark of the round in progress, kept reachable until the queue gives it back. */
    private static Sentinel sentinel;
    /** A round that a waiter gave up on: later waiters do not wait for it again. */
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
            this(feature, true);
        }

        /** An entry queued when referent becomes unreachable; in the live list if linked. */
        private Entry(Object referent, boolean linked) {
            super(referent, UNREACHABLE);
            if (!linked) return;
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
     * Helps past the limit: releases what is queued; if the count is still past the limit, joins
     * the round of collection in progress, or starts one (one thread asks for a collection at a
     * time), and waits until the releases of the releaser thread bring the count under the limit.
     * A round ends once the releases of its collection have begun to arrive (a
     * sentinel of its own comes through the queue) and nothing more is queued: if the count is
     * still past the budget then, what is held belongs to open features, and the limit is
     * raised. No thread waits once memory has been freed; a thread that waits longer than
     * {@link #MAX_WAIT_NANOS} for a round (its releases may be held up in a native) raises the
     * limit itself and goes on. A thread holds no monitor while it releases.
     */
    private static void help() {
        if (releasePending() && NativeMemory.withinBudget()) return;
        long round;
        boolean asks = false;
        synchronized (TURN) {
            if (!NativeMemory.overLimit()) return;
            if (!collecting) {
                collecting = asks = true;
                sentinel = new Sentinel();
            }
            round = collections;
        }
        if (asks) collect(round);
        awaitRoom(round);
    }

    /**
     * Asks for a collection; when the JVM runs none (-XX:+DisableExplicitGC), ends the round at
     * once, since waiting for releases would only slow every creation down.
     */
    private static void collect(long round) {
        // A collection clears this reference; when it is still set afterwards, none ran.
        WeakReference<Object> collected = new WeakReference<>(new Object());
        System.gc();
        if (collected.get() != null) endRound(round);
    }

    /** Ends the round, once: waiters look at the count again. */
    private static void endRound(long round) {
        synchronized (TURN) {
            if (collections != round || !collecting) return;
            collecting = false;
            sentinel = null;
            collections++;
        }
        NativeMemory.wakeWaiters();
    }

    /** Waits until the count is under the limit, or the round has ended; see {@link #help()}. */
    private static void awaitRoom(long round) {
        long deadline = System.nanoTime() + MAX_WAIT_NANOS;
        boolean interrupted = false;
        try {
            while (true) {
                if (!NativeMemory.overLimit()) return;
                long ended;
                long givenUp;
                synchronized (TURN) {
                    ended = collections;
                    givenUp = abandoned;
                }
                if (ended != round) {
                    // The round's releases have come and gone, and the count is still over.
                    if (!NativeMemory.withinBudget()) NativeMemory.raiseLimit();
                    return;
                }
                long left = deadline - System.nanoTime();
                if (left <= 0 || givenUp == round) {
                    synchronized (TURN) {
                        abandoned = round;
                    }
                    NativeMemory.raiseLimit();
                    return;
                }
                interrupted |= NativeMemory.awaitRelease(left);
            }
        } finally {
            if (interrupted) Thread.currentThread().interrupt();
        }
    }

    /**
     * The round's mark: a reference to an object unreachable from the start, queued by the
     * round's collection among the features it finds. Its release, by whichever thread takes it
     * from the queue, ends the round once the queue is empty behind it.
     */
    private static final class Sentinel extends Entry {
        private final long round = collections;

        Sentinel() {
            super(new Object(), false);
        }

        @Override
        void release() {
            // What the collection found arrives around the same time: let it be released first.
            releasePending();
            endRound(round);
        }
    }
}

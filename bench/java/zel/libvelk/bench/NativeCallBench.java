package zel.libvelk.bench;

import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.lang.invoke.VarHandle;
import java.lang.ref.Cleaner;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.CyclicBarrier;
import zel.libvelk.features.Feature;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.features.Text;

/**
 * Cost per call of the library's natives, each beside an empty native of the same signature
 * timed in the same run. The private natives are reached through static final method handles
 * that the JIT inlines, and the floor through the same kind of handle, so that both sides pay the
 * same way in; the public Java methods (open check and reachability fence on top) are timed too.
 *
 * <p>Each case is warmed up, then timed in several runs; in every run the floor and the subjects
 * are timed one after the other, and the ratio is taken run by run before the median.
 *
 * <p>System properties: bench.runs (timed runs, default 11), bench.runMillis (target length of a
 * run, default 40).
 */
public final class NativeCallBench {
    private static final int RUNS = Integer.getInteger("bench.runs", 11);
    private static final int RUN_MILLIS = Integer.getInteger("bench.runMillis", 40);
    private static final double GOAL = 1.3;

    private static final MethodType SET3 =
            MethodType.methodType(void.class, long.class, float.class, float.class, float.class);
    private static final MethodType SET4 = MethodType.methodType(
            void.class, long.class, float.class, float.class, float.class, float.class);
    private static final MethodType MOVE = MethodType.methodType(
            void.class, long.class, float.class, float.class, float.class, int.class);
    private static final MethodType STRING =
            MethodType.methodType(void.class, long.class, String.class);
    private static final MethodType CREATE = MethodType.methodType(long.class);
    private static final MethodType DISPOSE = MethodType.methodType(void.class, long.class);

    private static final MethodHandle SET_POSITION = find(Point3D.class, "native_setPosition", SET3);
    private static final MethodHandle SET_COLOR = find(Feature.class, "native_setColor", SET4);
    private static final MethodHandle ADD_POINT = find(PointSet3D.class, "native_addPoint", SET3);
    private static final MethodHandle MOVE_POINT =
            find(PointSet3D.class, "native_changuePointPositionbyIndex", MOVE);
    private static final MethodHandle SET_TEXT = find(Text.class, "native_setText", STRING);
    private static final MethodHandle CREATE_POINT = find(Point3D.class, "native_createPoint3D", CREATE);
    private static final MethodHandle CREATE_SET =
            find(PointSet3D.class, "native_createPointSet3D", CREATE);
    private static final MethodHandle CREATE_TEXT = find(Text.class, "native_createText", CREATE);
    private static final MethodHandle DISPOSE_FEATURE = find(Feature.class, "native_dispose", DISPOSE);

    private static final MethodHandle FLOOR_SET3 = find(Floor.class, "setPosition", SET3);
    private static final MethodHandle FLOOR_SET4 = find(Floor.class, "setColor", SET4);
    private static final MethodHandle FLOOR_GATED = find(Floor.class, "gatedSetPosition", SET3);
    private static final MethodHandle FLOOR_SHARED_MUTEX =
            find(Floor.class, "sharedMutexSetPosition", SET3);
    private static final MethodHandle FLOOR_ADD = find(Floor.class, "addPoint", SET3);
    private static final MethodHandle FLOOR_MOVE = find(Floor.class, "changuePointPositionbyIndex", MOVE);
    private static final MethodHandle FLOOR_STRING = find(Floor.class, "setText", STRING);
    private static final MethodHandle FLOOR_COPY_STRING = find(Floor.class, "copyText", STRING);
    private static final MethodHandle FLOOR_CREATE = find(Floor.class, "create", CREATE);
    private static final MethodHandle FLOOR_DISPOSE = find(Floor.class, "dispose", DISPOSE);

    /** Points in the set whose points are moved; the index runs over them. */
    private static final int MOVE_SET_SIZE = 1024;

    /** Two different strings of 16 characters, so that no call sets the string already shown. */
    private static final String[] TEXTS = {"Velk label 0001a", "Velk label 0002b"};

    private NativeCallBench() {}

    private static MethodHandle find(Class<?> owner, String name, MethodType type) {
        try {
            return MethodHandles.privateLookupIn(owner, MethodHandles.lookup())
                    .findStatic(owner, name, type);
        } catch (ReflectiveOperationException e) {
            throw new LinkageError("cannot reach " + owner.getName() + "." + name, e);
        }
    }

    /** n calls of one operation; returns the nanoseconds they took. */
    @FunctionalInterface
    interface Loop {
        long run(int n) throws Throwable;
    }

    /** Something timed: a name and its loop. */
    record Timed(String name, Loop loop) {}

    /**
     * A case: its floors first (the first one is what ratios are taken to), then subjects; with a
     * goal of at most 1.3 times the floor, or of at most addedNsGoal nanoseconds above it.
     */
    record Case(String name, List<Timed> floors, List<Timed> subjects, boolean hasGoal,
            double addedNsGoal) {
        Case(String name, List<Timed> floors, List<Timed> subjects, boolean hasGoal) {
            this(name, floors, subjects, hasGoal, 0);
        }
    }

    public static void main(String[] args) throws Throwable {
        List<Case> cases = new ArrayList<>();
        cases.add(setPosition());
        cases.add(guards());
        cases.add(frameGate(1));
        cases.add(frameGate(4));
        cases.add(setColor());
        cases.add(addPoint());
        cases.add(movePoint());
        cases.add(setText());
        cases.add(createDispose("Point3D", n -> {
            long t0 = System.nanoTime();
            for (int i = 0; i < n; i++) DISPOSE_FEATURE.invokeExact((long) CREATE_POINT.invokeExact());
            return System.nanoTime() - t0;
        }, () -> new Point3D()));
        cases.add(createWithoutAccounting());
        cases.add(createDispose("PointSet3D", n -> {
            long t0 = System.nanoTime();
            for (int i = 0; i < n; i++) DISPOSE_FEATURE.invokeExact((long) CREATE_SET.invokeExact());
            return System.nanoTime() - t0;
        }, () -> new PointSet3D()));
        cases.add(createDispose("Text", n -> {
            long t0 = System.nanoTime();
            for (int i = 0; i < n; i++) DISPOSE_FEATURE.invokeExact((long) CREATE_TEXT.invokeExact());
            return System.nanoTime() - t0;
        }, () -> new Text()));

        System.out.printf(Locale.ROOT, "JNI calls: %d timed runs of about %d ms each, after warm-up%n",
                RUNS, RUN_MILLIS);
        List<String> rows = new ArrayList<>();
        for (Case c : cases) measure(c, rows);
        for (String row : rows) System.out.println(row);
    }

    private static void measure(Case c, List<String> rows) throws Throwable {
        List<Timed> all = new ArrayList<>(c.floors());
        all.addAll(c.subjects());
        // Warm-up: enough calls of every loop for C2 to compile it, then the call count that
        // makes the slowest loop last about RUN_MILLIS.
        for (int i = 0; i < 20; i++) {
            for (Timed t : all) t.loop().run(5_000);
        }
        double slowest = 0;
        for (Timed t : all) slowest = Math.max(slowest, t.loop().run(20_000) / 20_000.0);
        int n = (int) Math.max(1_000, Math.min(4_000_000, RUN_MILLIS * 1e6 / slowest));
        for (Timed t : all) t.loop().run(n);

        double[][] nsPerCall = new double[all.size()][RUNS];
        for (int r = 0; r < RUNS; r++) {
            for (int k = 0; k < all.size(); k++) {
                nsPerCall[k][r] = all.get(k).loop().run(n) / (double) n;
            }
        }

        double[] floor = nsPerCall[0];
        String floorText = String.format(Locale.ROOT, "%.1f ns %s", Stats.median(floor),
                c.floors().get(0).name());
        for (int k = 0; k < all.size(); k++) {
            double[] ns = nsPerCall[k];
            String what = c.name() + " " + all.get(k).name();
            String figure = String.format(Locale.ROOT, "%.1f ns", Stats.median(ns));
            String spread = Stats.spread(ns, "%.1f");
            if (k == 0) {
                rows.add(Stats.row("JNI", what, figure, spread, "", "", ""));
                continue;
            }
            double[] ratio = Stats.quotients(ns, floor);
            double median = Stats.median(ratio);
            String goal = !c.hasGoal() || k < c.floors().size() ? ""
                    : median <= GOAL ? "<=1.3x met" : "<=1.3x MISSED";
            if (c.addedNsGoal() > 0 && all.get(k).name().startsWith("floor+")) {
                double[] added = new double[RUNS];
                for (int r = 0; r < RUNS; r++) added[r] = ns[r] - floor[r];
                double plus = Stats.median(added);
                goal = String.format(Locale.ROOT, "%+.1f ns %s", plus,
                        plus <= c.addedNsGoal() ? "met" : "MISSED");
            }
            rows.add(Stats.row("JNI", what, figure, spread, floorText,
                    String.format(Locale.ROOT, "%.2fx", median), goal));
        }
    }

    // The cases. Each loop passes the loop index as a coordinate, so that no call repeats the
    // previous one, and does the same work around the call for the floor and for the subject.

    private static Case setPosition() {
        Point3D point = new Point3D();
        long h = point.handle();
        return new Case("Point3D.setPosition", List.of(
                new Timed("floor MH", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) FLOOR_SET3.invokeExact(h, (float) i, 1f, 2f);
                    return System.nanoTime() - t0;
                }),
                new Timed("floor direct", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) Floor.setPosition(h, (float) i, 1f, 2f);
                    return System.nanoTime() - t0;
                })), List.of(
                new Timed("native MH", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) SET_POSITION.invokeExact(h, (float) i, 1f, 2f);
                    return System.nanoTime() - t0;
                }),
                new Timed("public", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) point.setPosition((float) i, 1f, 2f);
                    return System.nanoTime() - t0;
                })), true);
    }

    /**
     * What keeping a call safe from a concurrent close() costs by itself, around the empty native
     * so that nothing else varies: the plain open check of a volatile handle (which keeps nothing
     * safe), a monitor, an in-flight count (one atomic add in and one out), and a lock word (a read
     * of the waiting line and one compare-and-set in, a release store and a read out), which the
     * peers use. The public rows of the other cases show what it adds to a real setter.
     */
    private static Case guards() {
        Guards g = new Guards(1);
        return new Case("guard around empty native", List.of(
                new Timed("floor MH", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) FLOOR_SET3.invokeExact(g.handle, (float) i, 1f, 2f);
                    return System.nanoTime() - t0;
                })), List.of(
                new Timed("open check", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) FLOOR_SET3.invokeExact(g.checked(), (float) i, 1f, 2f);
                    return System.nanoTime() - t0;
                }),
                new Timed("synchronized", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) {
                        synchronized (g) {
                            FLOOR_SET3.invokeExact(g.checked(), (float) i, 1f, 2f);
                        }
                    }
                    return System.nanoTime() - t0;
                }),
                new Timed("in-flight count", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) {
                        long h = g.countIn();
                        try {
                            FLOOR_SET3.invokeExact(h, (float) i, 1f, 2f);
                        } finally {
                            g.countOut();
                        }
                    }
                    return System.nanoTime() - t0;
                }),
                new Timed("lock word (peers)", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) {
                        long h = g.lock();
                        try {
                            FLOOR_SET3.invokeExact(h, (float) i, 1f, 2f);
                        } finally {
                            g.unlock();
                        }
                    }
                    return System.nanoTime() - t0;
                })), false);
    }

    /**
     * What the frame gate's entry adds to a native, on one thread or on several at once, each
     * with a feature of its own: the empty native, the same inside a change of the gate (the
     * gate's own code, in the floor library), the same inside a shared lock of one plain {@code
     * std::shared_mutex}, and the library's setPosition, which takes the gate, beside them. On
     * several threads a figure is the time per call of the slowest thread. Goal, for the entries
     * around the empty native: at most 5 ns above the floor.
     */
    private static Case frameGate(int threads) {
        long[] handles = new long[threads];
        for (int t = 0; t < threads; t++) {
            Point3D point = new Point3D();
            KEPT.add(point); // the loops use the handle alone
            handles[t] = point.handle();
        }
        String name = "frame gate entry, " + threads + (threads == 1 ? " thread" : " threads");
        return new Case(name, List.of(
                new Timed("floor MH", onThreads(handles, (h, n) -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) FLOOR_SET3.invokeExact(h, (float) i, 1f, 2f);
                    return System.nanoTime() - t0;
                }))), List.of(
                new Timed("floor+gate", onThreads(handles, (h, n) -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) FLOOR_GATED.invokeExact(h, (float) i, 1f, 2f);
                    return System.nanoTime() - t0;
                })),
                new Timed("floor+shared_mutex", onThreads(handles, (h, n) -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) FLOOR_SHARED_MUTEX.invokeExact(h, (float) i, 1f, 2f);
                    return System.nanoTime() - t0;
                })),
                new Timed("setPosition MH (gated)", onThreads(handles, (h, n) -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) SET_POSITION.invokeExact(h, (float) i, 1f, 2f);
                    return System.nanoTime() - t0;
                }))), false, 5.0);
    }

    /** Features whose handles the loops use, kept open until the benchmark ends. */
    private static final List<Feature> KEPT = new ArrayList<>();

    /** n calls with one handle; returns the nanoseconds they took. */
    @FunctionalInterface
    interface HandleLoop {
        long run(long handle, int n) throws Throwable;
    }

    /**
     * A loop that runs on one thread per handle at once, started together; it takes as long as
     * its slowest thread. With one handle it runs on the calling thread.
     */
    private static Loop onThreads(long[] handles, HandleLoop loop) {
        if (handles.length == 1) return n -> loop.run(handles[0], n);
        return n -> {
            CyclicBarrier start = new CyclicBarrier(handles.length);
            long[] took = new long[handles.length];
            Throwable[] failed = new Throwable[1];
            Thread[] threads = new Thread[handles.length];
            for (int t = 0; t < handles.length; t++) {
                int me = t;
                threads[t] = new Thread(() -> {
                    try {
                        start.await();
                        took[me] = loop.run(handles[me], n);
                    } catch (Throwable e) {
                        synchronized (failed) {
                            failed[0] = e;
                        }
                    }
                });
                threads[t].start();
            }
            long slowest = 0;
            for (int t = 0; t < handles.length; t++) {
                threads[t].join();
                slowest = Math.max(slowest, took[t]);
            }
            synchronized (failed) {
                if (failed[0] != null) throw failed[0];
            }
            return slowest;
        };
    }

    /** The guards of {@link #guards()}, without the releases that they would guard. */
    static final class Guards {
        private static final VarHandle WORD;

        static {
            try {
                WORD = MethodHandles.lookup().findVarHandle(Guards.class, "word", int.class);
            } catch (ReflectiveOperationException e) {
                throw new ExceptionInInitializerError(e);
            }
        }

        final long handle;
        private volatile long open;
        private volatile int word;
        /** Calls waiting in line and a waiting close, which the fast path gives way to. */
        private volatile int line;
        private Thread owner;

        Guards(long handle) {
            this.handle = handle;
            this.open = handle;
        }

        long checked() {
            long h = open;
            if (h == 0) throw new IllegalStateException("closed");
            return h;
        }

        /** Counts a call in; the sign bit would mark a close. */
        long countIn() {
            if ((int) WORD.getAndAdd(this, 1) < 0) {
                countOut();
                throw new IllegalStateException("closed");
            }
            return handle;
        }

        void countOut() {
            WORD.getAndAdd(this, -1);
        }

        /**
         * As the peers take their word on the fast path: the line of waiting calls (and a waiting
         * close) read first, then the word, and the owning thread recorded.
         */
        long lock() {
            if (line != 0 || !WORD.compareAndSet(this, 0, 1)) throw new IllegalStateException("busy or closed");
            owner = Thread.currentThread();
            return handle;
        }

        /** As the peers give it back: the owner cleared, a release store, the line read. */
        void unlock() {
            owner = null;
            WORD.setRelease(this, 0);
            if (line != 0) throw new IllegalStateException("a call waits");
        }
    }

    private static Case setColor() {
        Point3D point = new Point3D();
        long h = point.handle();
        return new Case("Feature.setColor", List.of(
                new Timed("floor MH", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) FLOOR_SET4.invokeExact(h, (float) i, 1f, 0f, 1f);
                    return System.nanoTime() - t0;
                }),
                new Timed("floor direct", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) Floor.setColor(h, (float) i, 1f, 0f, 1f);
                    return System.nanoTime() - t0;
                })), List.of(
                new Timed("native MH", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) SET_COLOR.invokeExact(h, (float) i, 1f, 0f, 1f);
                    return System.nanoTime() - t0;
                }),
                new Timed("public", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) point.setColor((float) i, 1f, 0f, 1f);
                    return System.nanoTime() - t0;
                })), true);
    }

    /** Every run appends to a set of its own, so that no set grows across runs. */
    private static Case addPoint() {
        return new Case("PointSet3D.addPoint", List.of(
                new Timed("floor MH", n -> {
                    try (PointSet3D set = new PointSet3D()) {
                        long h = set.handle();
                        long t0 = System.nanoTime();
                        for (int i = 0; i < n; i++) FLOOR_ADD.invokeExact(h, (float) i, 1f, 2f);
                        return System.nanoTime() - t0;
                    }
                }),
                new Timed("floor direct", n -> {
                    try (PointSet3D set = new PointSet3D()) {
                        long h = set.handle();
                        long t0 = System.nanoTime();
                        for (int i = 0; i < n; i++) Floor.addPoint(h, (float) i, 1f, 2f);
                        return System.nanoTime() - t0;
                    }
                })), List.of(
                new Timed("native MH", n -> {
                    try (PointSet3D set = new PointSet3D()) {
                        long h = set.handle();
                        long t0 = System.nanoTime();
                        for (int i = 0; i < n; i++) ADD_POINT.invokeExact(h, (float) i, 1f, 2f);
                        return System.nanoTime() - t0;
                    }
                }),
                new Timed("public", n -> {
                    try (PointSet3D set = new PointSet3D()) {
                        long t0 = System.nanoTime();
                        for (int i = 0; i < n; i++) set.addPoint((float) i, 1f, 2f);
                        return System.nanoTime() - t0;
                    }
                })), true);
    }

    private static Case movePoint() {
        PointSet3D set = new PointSet3D();
        for (int i = 0; i < MOVE_SET_SIZE; i++) set.addPoint(i, 0f, 0f);
        long h = set.handle();
        int mask = MOVE_SET_SIZE - 1;
        return new Case("PointSet3D.changuePointPositionbyIndex", List.of(
                new Timed("floor MH", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) FLOOR_MOVE.invokeExact(h, (float) i, 1f, 2f, i & mask);
                    return System.nanoTime() - t0;
                }),
                new Timed("floor direct", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) Floor.changuePointPositionbyIndex(h, (float) i, 1f, 2f, i & mask);
                    return System.nanoTime() - t0;
                })), List.of(
                new Timed("native MH", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) MOVE_POINT.invokeExact(h, (float) i, 1f, 2f, i & mask);
                    return System.nanoTime() - t0;
                }),
                new Timed("public", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) set.setPointPosition(i & mask, (float) i, 1f, 2f);
                    return System.nanoTime() - t0;
                })), true);
    }

    private static Case setText() {
        Text text = new Text();
        long h = text.handle();
        return new Case("Text.setText(16 chars)", List.of(
                new Timed("floor MH", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) FLOOR_STRING.invokeExact(h, TEXTS[i & 1]);
                    return System.nanoTime() - t0;
                }),
                new Timed("floor direct", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) Floor.setText(h, TEXTS[i & 1]);
                    return System.nanoTime() - t0;
                }),
                new Timed("copy-only floor MH", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) FLOOR_COPY_STRING.invokeExact(h, TEXTS[i & 1]);
                    return System.nanoTime() - t0;
                })), List.of(
                new Timed("native MH", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) SET_TEXT.invokeExact(h, TEXTS[i & 1]);
                    return System.nanoTime() - t0;
                }),
                new Timed("public", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) text.setText(TEXTS[i & 1]);
                    return System.nanoTime() - t0;
                })), true);
    }

    private static final Cleaner CLEANER = Cleaner.create();

    /**
     * Creation without the count of native memory: the natives and a Cleaner registration of a
     * releasing action, as a peer does that counts nothing, beside the peer that counts.
     */
    private static Case createWithoutAccounting() {
        return new Case("Point3D create+close, counted or not", List.of(
                new Timed("floor MH", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) FLOOR_DISPOSE.invokeExact((long) FLOOR_CREATE.invokeExact());
                    return System.nanoTime() - t0;
                })), List.of(
                new Timed("natives+Cleaner", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) {
                        long h = (long) CREATE_POINT.invokeExact();
                        Object owner = new Object();
                        CLEANER.register(owner, () -> {
                            try {
                                DISPOSE_FEATURE.invokeExact(h);
                            } catch (Throwable e) {
                                throw new IllegalStateException(e);
                            }
                        }).clean();
                    }
                    return System.nanoTime() - t0;
                }),
                new Timed("new+close()", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) new Point3D().close();
                    return System.nanoTime() - t0;
                })), false);
    }

    @FunctionalInterface
    interface Maker {
        Feature make();
    }

    /** raw creates and disposes through the natives; maker builds the Java peer. */
    private static Case createDispose(String kind, Loop raw, Maker maker) {
        return new Case(kind + " create+dispose", List.of(
                new Timed("floor MH", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) FLOOR_DISPOSE.invokeExact((long) FLOOR_CREATE.invokeExact());
                    return System.nanoTime() - t0;
                })), List.of(
                new Timed("natives MH", raw),
                new Timed("new+close()", n -> {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; i++) maker.make().close();
                    return System.nanoTime() - t0;
                })), false);
    }
}

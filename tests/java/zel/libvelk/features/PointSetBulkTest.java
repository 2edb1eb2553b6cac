package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.nio.ReadOnlyBufferException;
import java.util.Arrays;
import java.util.function.Consumer;
import java.util.function.Function;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import zel.libvelk.features.probe.PointSetProbe;

/**
 * The bulk point operations through the public API, with float arrays and with every kind of
 * buffer, read back as the renderer sees the set; every bad argument throws and changes nothing.
 */
class PointSetBulkTest {
    /** Points 0 to 3 of a set made by {@link #fourPoints()}. */
    private static final float[] FOUR = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    private static PointSet3D fourPoints() {
        PointSet3D set = new PointSet3D();
        set.addPoints(FOUR, 0, FOUR.length);
        return set;
    }

    /** The set draws exactly these floats, with one DrawArrays over all of them. */
    private static void assertDrawn(float[] expected, PointSet3D set, String when) {
        long h = set.handle();
        float[] drawn = PointSetProbe.points(h);
        assertArrayEquals(expected, drawn, when + ": vertices " + Arrays.toString(drawn));
        assertArrayEquals(new int[] {0, 0, expected.length / 3}, PointSetProbe.drawArrays(h),
                when + ": mode, first, count of primitive set 0");
        assertEquals(expected.length / 3, set.getNumPoints(), when + ": getNumPoints");
    }

    private static float[] range(int from, int to) {
        return Arrays.copyOfRange(FOUR, from, to);
    }

    private static float[] concat(float[] a, float[] b) {
        float[] all = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }

    /**
     * A native-order float view of direct memory that starts {@code misalignment} bytes past a
     * 4-byte boundary, holding xyz between position and limit: a view of a byte buffer at any
     * offset is a valid buffer, whose floats the natives may not read as aligned ones.
     */
    private static FloatBuffer directAtByte(int misalignment, float[] xyz) {
        ByteBuffer bytes = ByteBuffer.allocateDirect(4 * (xyz.length + 2) + 3).alignedSlice(4)
                .position(misalignment).slice();
        assertEquals(misalignment, bytes.alignmentOffset(0, 4), "the view's misalignment");
        FloatBuffer b = bytes.order(ByteOrder.nativeOrder()).asFloatBuffer();
        b.position(1);
        b.put(xyz);
        return b.flip().position(1);
    }

    /** Buffers of every kind that the set reads: each holds xyz between position and limit. */
    static Stream<Arguments> buffers() {
        return Stream.of(
                Arguments.of("direct, at a byte offset of 0",
                        (Function<float[], FloatBuffer>) xyz -> directAtByte(0, xyz)),
                Arguments.of("direct, at a byte offset of 1",
                        (Function<float[], FloatBuffer>) xyz -> directAtByte(1, xyz)),
                Arguments.of("direct, at a byte offset of 2",
                        (Function<float[], FloatBuffer>) xyz -> directAtByte(2, xyz)),
                Arguments.of("direct, at a byte offset of 3",
                        (Function<float[], FloatBuffer>) xyz -> directAtByte(3, xyz)),
                Arguments.of("direct, native order", (Function<float[], FloatBuffer>) xyz -> {
                    FloatBuffer b = ByteBuffer.allocateDirect(4 * (xyz.length + 5))
                            .order(ByteOrder.nativeOrder()).asFloatBuffer();
                    b.position(2);
                    b.put(xyz);
                    return b.flip().position(2);
                }),
                Arguments.of("direct, a slice", (Function<float[], FloatBuffer>) xyz -> {
                    FloatBuffer b = ByteBuffer.allocateDirect(4 * (xyz.length + 3))
                            .order(ByteOrder.nativeOrder()).asFloatBuffer();
                    b.position(3);
                    FloatBuffer slice = b.slice();
                    slice.put(xyz).flip();
                    return slice;
                }),
                Arguments.of("direct, read-only", (Function<float[], FloatBuffer>) xyz -> {
                    FloatBuffer b = ByteBuffer.allocateDirect(4 * xyz.length)
                            .order(ByteOrder.nativeOrder()).asFloatBuffer();
                    return b.put(xyz).flip().asReadOnlyBuffer();
                }),
                Arguments.of("heap, wrapping an array", (Function<float[], FloatBuffer>) xyz -> {
                    float[] backing = new float[xyz.length + 4];
                    System.arraycopy(xyz, 0, backing, 1, xyz.length);
                    return FloatBuffer.wrap(backing, 1, xyz.length);
                }),
                Arguments.of("heap, a slice", (Function<float[], FloatBuffer>) xyz -> {
                    float[] backing = new float[xyz.length + 3];
                    System.arraycopy(xyz, 0, backing, 3, xyz.length);
                    return FloatBuffer.wrap(backing).position(3).slice();
                }));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("buffers")
    void everyBulkOperationTakesItsPointsFromABuffer(String kind,
            Function<float[], FloatBuffer> make) {
        try (PointSet3D set = new PointSet3D()) {
            FloatBuffer b = make.apply(range(0, 6));
            set.addPoints(b);
            assertEquals(b.limit(), b.position(), kind + ": position after addPoints");
            assertDrawn(range(0, 6), set, kind + ", addPoints");

            set.addPoints(make.apply(range(6, 12)));
            assertDrawn(FOUR, set, kind + ", a second addPoints");

            set.setPointPositions(1, make.apply(new float[] {-1, -2, -3, -4, -5, -6}));
            assertDrawn(new float[] {1, 2, 3, -1, -2, -3, -4, -5, -6, 10, 11, 12}, set,
                    kind + ", setPointPositions(1, ...)");

            set.setPoints(make.apply(range(3, 9)));
            assertDrawn(range(3, 9), set, kind + ", setPoints");
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("writableBuffers")
    void getPointsFillsABufferFromItsPosition(String kind, Function<float[], FloatBuffer> make) {
        try (PointSet3D set = fourPoints()) {
            FloatBuffer b = make.apply(new float[6]);
            int start = b.position();
            set.getPoints(2, b);
            assertEquals(b.limit(), b.position(), kind + ": position after getPoints");
            float[] read = new float[6];
            b.position(start).get(read);
            assertArrayEquals(range(6, 12), read, kind + ": points 2 and 3");
        }
    }

    static Stream<Arguments> writableBuffers() {
        return buffers().filter(a -> !a.get()[0].toString().contains("read-only"));
    }

    @Test
    void arrayOperationsUseOnlyTheirRange() {
        try (PointSet3D set = new PointSet3D()) {
            float[] framed = {99, 1, 2, 3, 4, 5, 6, 99};
            set.addPoints(framed, 1, 6);
            assertDrawn(range(0, 6), set, "addPoints(framed, 1, 6)");
            set.addPoints(framed, 7, 0);
            assertDrawn(range(0, 6), set, "addPoints of nothing");

            set.setPoints(FOUR, 3, 9);
            assertDrawn(range(3, 12), set, "setPoints(FOUR, 3, 9)");

            set.setPointPositions(2, framed, 1, 3);
            assertDrawn(new float[] {4, 5, 6, 7, 8, 9, 1, 2, 3}, set, "setPointPositions(2, ...)");
            set.setPointPositions(3, framed, 0, 0);
            assertDrawn(new float[] {4, 5, 6, 7, 8, 9, 1, 2, 3}, set, "moving no point at the end");

            float[] out = {-1, -1, -1, -1, -1, -1, -1, -1};
            set.getPoints(1, out, 1, 6);
            assertArrayEquals(new float[] {-1, 7, 8, 9, 1, 2, 3, -1}, out,
                    "getPoints(1, out, 1, 6)");

            set.setPoints(framed, 0, 0);
            assertDrawn(new float[0], set, "setPoints of nothing");
        }
    }

    @Test
    void removePointsMovesTheLaterOnesDown() {
        try (PointSet3D set = fourPoints()) {
            set.removePoints(1, 2);
            assertDrawn(concat(range(0, 3), range(9, 12)), set, "removePoints(1, 2)");
            set.removePoints(2, 0);
            assertDrawn(concat(range(0, 3), range(9, 12)), set, "removing nothing at the end");
            set.removePoints(0, 2);
            assertDrawn(new float[0], set, "removing the rest");
            set.addPoint(1, 2, 3);
            assertDrawn(range(0, 3), set, "an append after emptying");
        }
    }

    @Test
    void bulkAndSinglePointOperationsMeetInTheSameSet() {
        try (PointSet3D set = fourPoints()) {
            set.addPoint(13, 14, 15);
            set.removePoint(0);
            float[] out = new float[12];
            set.getPoints(0, out, 0, 12);
            assertArrayEquals(new float[] {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, out,
                    "bulk read after single-point changes");
            set.setPointPosition(3, 0, 0, 0);
            set.getPoints(3, out, 0, 3);
            assertArrayEquals(new float[] {0, 0, 0}, Arrays.copyOf(out, 3), "a single move, read");
        }
    }

    /** A call with bad arguments on a set of four points; each must throw and change nothing. */
    record Bad(String call, Class<? extends Throwable> thrown, Consumer<PointSet3D> run) {
        @Override
        public String toString() {
            return call;
        }
    }

    private static FloatBuffer bigEndianDirect(int floats) {
        return ByteBuffer.allocateDirect(4 * floats).order(ByteOrder.BIG_ENDIAN).asFloatBuffer();
    }

    static Stream<Bad> badCalls() {
        float[] six = new float[6];
        Class<NullPointerException> npe = NullPointerException.class;
        Class<IndexOutOfBoundsException> ioobe = IndexOutOfBoundsException.class;
        Class<IllegalArgumentException> iae = IllegalArgumentException.class;
        return Stream.of(
                new Bad("addPoints(null, 0, 0)", npe, s -> s.addPoints(null, 0, 0)),
                new Bad("addPoints((FloatBuffer) null)", npe, s -> s.addPoints((FloatBuffer) null)),
                new Bad("setPoints(null, 0, 0)", npe, s -> s.setPoints(null, 0, 0)),
                new Bad("setPointPositions(0, null, 0, 3)", npe,
                        s -> s.setPointPositions(0, null, 0, 3)),
                new Bad("getPoints(0, null, 0, 3)", npe, s -> s.getPoints(0, null, 0, 3)),
                new Bad("getPoints(0, (FloatBuffer) null)", npe,
                        s -> s.getPoints(0, (FloatBuffer) null)),
                new Bad("addPoints(six, -3, 3)", ioobe, s -> s.addPoints(six, -3, 3)),
                new Bad("addPoints(six, 0, -3)", ioobe, s -> s.addPoints(six, 0, -3)),
                new Bad("addPoints(six, 3, 6)", ioobe, s -> s.addPoints(six, 3, 6)),
                new Bad("addPoints(six, MAX_VALUE, 3)", ioobe,
                        s -> s.addPoints(six, Integer.MAX_VALUE, 3)),
                new Bad("setPoints(six, 6, 3)", ioobe, s -> s.setPoints(six, 6, 3)),
                new Bad("setPointPositions(0, six, 4, 3)", ioobe,
                        s -> s.setPointPositions(0, six, 4, 3)),
                new Bad("getPoints(0, six, 0, 9)", ioobe, s -> s.getPoints(0, six, 0, 9)),
                new Bad("addPoints(six, 0, 4)", iae, s -> s.addPoints(six, 0, 4)),
                new Bad("setPoints(six, 1, 5)", iae, s -> s.setPoints(six, 1, 5)),
                new Bad("setPointPositions(0, six, 0, 2)", iae,
                        s -> s.setPointPositions(0, six, 0, 2)),
                new Bad("getPoints(0, six, 0, 1)", iae, s -> s.getPoints(0, six, 0, 1)),
                new Bad("addPoints(5 floats remaining)", iae,
                        s -> s.addPoints(FloatBuffer.wrap(six, 0, 5))),
                new Bad("setPointPositions(3, three points): past the end", ioobe,
                        s -> s.setPointPositions(3, new float[9], 0, 9)),
                new Bad("setPointPositions(5, none): past the end", ioobe,
                        s -> s.setPointPositions(5, six, 0, 0)),
                new Bad("setPointPositions(-1, one point)", ioobe,
                        s -> s.setPointPositions(-1, six, 0, 3)),
                new Bad("setPointPositions(4, buffer of one point)", ioobe,
                        s -> s.setPointPositions(4, FloatBuffer.wrap(six, 0, 3))),
                new Bad("removePoints(3, 2)", ioobe, s -> s.removePoints(3, 2)),
                new Bad("removePoints(-1, 1)", ioobe, s -> s.removePoints(-1, 1)),
                new Bad("removePoints(0, -1)", ioobe, s -> s.removePoints(0, -1)),
                new Bad("removePoints(1, MAX_VALUE)", ioobe,
                        s -> s.removePoints(1, Integer.MAX_VALUE)),
                new Bad("removePoints(5, 0)", ioobe, s -> s.removePoints(5, 0)),
                new Bad("getPoints(2, three points)", ioobe,
                        s -> s.getPoints(2, new float[9], 0, 9)),
                new Bad("getPoints(MIN_VALUE, one point)", ioobe,
                        s -> s.getPoints(Integer.MIN_VALUE, six, 0, 3)),
                new Bad("addPoints(big-endian direct buffer)", iae,
                        s -> s.addPoints(bigEndianDirect(3))),
                new Bad("setPoints(read-only heap buffer)", iae,
                        s -> s.setPoints(FloatBuffer.wrap(six).asReadOnlyBuffer())),
                new Bad("setPointPositions(0, view of a heap ByteBuffer)", iae,
                        s -> s.setPointPositions(0,
                        ByteBuffer.allocate(12).order(ByteOrder.nativeOrder()).asFloatBuffer())),
                new Bad("getPoints(0, read-only direct buffer)", ReadOnlyBufferException.class,
                        s -> s.getPoints(0,
                        ByteBuffer.allocateDirect(12).order(ByteOrder.nativeOrder()).asFloatBuffer()
                                .asReadOnlyBuffer())),
                new Bad("getPoints(0, big-endian direct buffer)", iae,
                        s -> s.getPoints(0, bigEndianDirect(3))));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badCalls")
    void aBadCallThrowsAndChangesNothing(Bad bad) {
        try (PointSet3D set = fourPoints()) {
            assertThrows(bad.thrown(), () -> bad.run().accept(set), bad.call());
            assertDrawn(FOUR, set, "after " + bad.call());
        }
    }

    @Test
    void aRunOutsideTheSetNamesTheSetsSize() {
        try (PointSet3D set = fourPoints()) {
            IndexOutOfBoundsException e = assertThrows(IndexOutOfBoundsException.class,
                    () -> set.removePoints(3, 2));
            assertTrue(e.getMessage().contains("[3, 3 + 2)") && e.getMessage().contains("length 4"),
                    "message: " + e.getMessage());
        }
    }

    @Test
    void aBufferThatIsRefusedOrOutsideTheSetKeepsItsPosition() {
        try (PointSet3D set = fourPoints()) {
            FloatBuffer wrong = bigEndianDirect(3);
            assertThrows(IllegalArgumentException.class, () -> set.addPoints(wrong));
            assertEquals(0, wrong.position(), "position of a refused buffer");
            FloatBuffer two = FloatBuffer.wrap(new float[6]);
            assertThrows(IndexOutOfBoundsException.class, () -> set.getPoints(3, two));
            assertEquals(0, two.position(), "position after a read outside the set");
            assertArrayEquals(new float[6], two.array(), "a read outside the set wrote nothing");
        }
    }

    /**
     * Bulk calls leave no garbage on the Java heap: once warm, a round of every bulk road on
     * every kind of argument allocates nothing on the calling thread. The first rounds may
     * allocate while classes load and code is compiled.
     */
    @Test
    void bulkCallsAllocateNothingOnTheJavaHeap() {
        com.sun.management.ThreadMXBean threads =
                (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        // A JVM that does not measure a thread's allocations reads 0 for every round.
        assertTrue(threads.isThreadAllocatedMemorySupported(), "this JVM measures no thread's allocations");
        if (!threads.isThreadAllocatedMemoryEnabled()) threads.setThreadAllocatedMemoryEnabled(true);
        assertTrue(threads.isThreadAllocatedMemoryEnabled(), "measuring a thread's allocations is off");
        long thread = Thread.currentThread().getId();
        float[] xyz = new float[300];
        FloatBuffer direct = ByteBuffer.allocateDirect(4 * 300).order(ByteOrder.nativeOrder())
                .asFloatBuffer();
        FloatBuffer heap = FloatBuffer.allocate(300);
        long[] rounds = new long[10];
        try (PointSet3D set = new PointSet3D()) {
            set.addPoints(xyz, 0, xyz.length);
            for (int r = 0; r < rounds.length; r++) {
                long before = threads.getThreadAllocatedBytes(thread);
                long measuring = threads.getThreadAllocatedBytes(thread) - before;
                for (int i = 0; i < 5_000; i++) {
                    set.setPoints(xyz, 0, xyz.length);
                    set.setPointPositions(0, direct.clear());
                    set.getPoints(0, heap.clear());
                    set.getPoints(0, xyz, 0, xyz.length);
                    set.addPoints(direct.clear());
                    set.setPointPositions(100, xyz, 0, 150);
                    set.removePoints(100, 100);
                    set.getNumPoints();
                }
                rounds[r] = threads.getThreadAllocatedBytes(thread) - before - 2 * measuring;
                if (rounds[r] == 0) return;
            }
        }
        fail("every round of bulk calls allocated on the Java heap, bytes per round: "
                + Arrays.toString(rounds));
    }

    @Test
    void aLargeSetRoundTripsThroughEveryRoad() {
        int n = 100_000;
        float[] xyz = new float[3 * n];
        for (int i = 0; i < xyz.length; i++) xyz[i] = i * 0.5f - 7;
        FloatBuffer direct = ByteBuffer.allocateDirect(4 * xyz.length)
                .order(ByteOrder.nativeOrder()).asFloatBuffer();
        try (PointSet3D set = new PointSet3D()) {
            set.setPoints(xyz, 0, xyz.length);
            set.getPoints(0, direct);
            float[] back = new float[xyz.length];
            direct.flip().get(back);
            assertArrayEquals(xyz, back, "array in, direct buffer out");
            assertArrayEquals(xyz, PointSetProbe.points(set.handle()), "what the renderer sees");
        }
    }
}

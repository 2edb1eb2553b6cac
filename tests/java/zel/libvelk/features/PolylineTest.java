package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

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
import org.junit.jupiter.params.provider.ValueSource;
import zel.libvelk.features.probe.PointSetProbe;
import zel.libvelk.features.probe.PolylineProbe;

/**
 * A polyline through its Java peer, read back as the renderer sees it: its vertices and the one
 * line strip over them, its colour, its width, unlit; every operation, single and bulk, through
 * arrays and every kind of buffer; every bad call throws and changes nothing.
 */
class PolylineTest {
    /** GL_LINE_STRIP, the mode of primitive set 0. */
    private static final int LINE_STRIP = 3;

    private static final float[] FOUR = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    private static Polyline3D four() {
        Polyline3D line = new Polyline3D();
        line.addPoints(FOUR, 0, FOUR.length);
        return line;
    }

    /** The line draws exactly these vertices, as one strip over all of them. */
    private static void assertDrawn(float[] expected, Polyline3D line, String when) {
        long h = line.handle();
        float[] drawn = PointSetProbe.points(h);
        assertArrayEquals(expected, drawn, when + ": vertices " + Arrays.toString(drawn));
        assertEquals(1, PointSetProbe.primitiveSetCount(h), when + ": primitive sets");
        assertArrayEquals(new int[] {LINE_STRIP, 0, expected.length / 3}, PointSetProbe.drawArrays(h),
                when + ": mode, first, count of primitive set 0");
        assertEquals(expected.length / 3, line.getNumPoints(), when + ": getNumPoints");
    }

    private static float[] range(int from, int to) {
        return Arrays.copyOfRange(FOUR, from, to);
    }

    private static float[] concat(float[] a, float[] b) {
        float[] all = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }

    @Test
    void aNewLineIsAnEmptyYellowUnlitStripOnePixelWide() {
        try (Polyline3D line = new Polyline3D()) {
            assertDrawn(new float[0], line, "new line");
            assertArrayEquals(new float[] {1, 1, 0, 1}, PointSetProbe.drawnColor(line.handle()));
            assertArrayEquals(new float[] {1, 1, 0, 1}, line.getColor());
            assertTrue(PolylineProbe.unlit(line.handle()), "lighting off on the node");
            assertEquals(1f, PolylineProbe.lineWidth(line.handle()));
            assertEquals(1f, line.getLineWidth());
        }
    }

    @Test
    void singleVertexOperationsAppendMoveAndRemoveByIndex() {
        try (Polyline3D line = new Polyline3D()) {
            line.addPoint(1, 2, 3);
            line.addPoint(4, 5, 6);
            line.addPoint(7, 8, 9);
            assertDrawn(range(0, 9), line, "three appended");
            line.setPointPosition(1, -1, -2, -3);
            assertDrawn(new float[] {1, 2, 3, -1, -2, -3, 7, 8, 9}, line, "the middle one moved");
            assertArrayEquals(new float[] {-1, -2, -3}, line.getPointPosition(1));
            float[] out = {9, 9, 9, 9, 9};
            line.getPointPosition(2, out, 1);
            assertArrayEquals(new float[] {9, 7, 8, 9, 9}, out, "getPointPosition at an offset");
            line.removePoint(1);
            assertDrawn(new float[] {1, 2, 3, 7, 8, 9}, line, "the middle one removed");
        }
    }

    @ParameterizedTest(name = "index {0}")
    @ValueSource(ints = {-1, 4, Integer.MAX_VALUE, Integer.MIN_VALUE})
    void aSingleVertexOperationWithoutItsVertexChangesNothing(int index) {
        try (Polyline3D line = four()) {
            line.removePoint(index);
            line.setPointPosition(index, 0, 0, 0);
            assertDrawn(FOUR, line, "after index " + index);
            assertThrows(IndexOutOfBoundsException.class, () -> line.getPointPosition(index));
        }
    }

    /** A native-order float view of direct memory misalignment bytes past a 4-byte boundary. */
    private static FloatBuffer directAtByte(int misalignment, float[] xyz) {
        ByteBuffer bytes = ByteBuffer.allocateDirect(4 * xyz.length + 8).alignedSlice(4)
                .position(misalignment).slice();
        FloatBuffer b = bytes.order(ByteOrder.nativeOrder()).asFloatBuffer();
        return b.put(xyz).flip();
    }

    static Stream<Arguments> buffers() {
        return Stream.of(
                Arguments.of("direct", (Function<float[], FloatBuffer>) xyz -> directAtByte(0, xyz)),
                Arguments.of("direct, at a byte offset of 1",
                        (Function<float[], FloatBuffer>) xyz -> directAtByte(1, xyz)),
                Arguments.of("heap, at an array offset",
                        (Function<float[], FloatBuffer>) xyz -> FloatBuffer.wrap(concat(new float[] {0}, xyz))
                                .position(1).slice()));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("buffers")
    void everyBulkOperationTakesArraysAndBuffers(String kind, Function<float[], FloatBuffer> make) {
        try (Polyline3D line = new Polyline3D()) {
            FloatBuffer first = make.apply(range(0, 6));
            line.addPoints(first);
            assertEquals(first.limit(), first.position(), "addPoints moves the position");
            line.addPoints(FOUR, 6, 6);
            assertDrawn(FOUR, line, kind + ": addPoints");

            line.setPointPositions(1, make.apply(new float[] {-1, -2, -3}));
            line.setPointPositions(2, new float[] {0, -4, -5, -6}, 1, 3);
            assertDrawn(new float[] {1, 2, 3, -1, -2, -3, -4, -5, -6, 10, 11, 12}, line,
                    kind + ": setPointPositions");

            FloatBuffer read = kind.startsWith("heap") ? FloatBuffer.allocate(6)
                    : directAtByte(kind.endsWith("1") ? 1 : 0, new float[6]);
            line.getPoints(2, read);
            assertArrayEquals(new float[] {-4, -5, -6, 10, 11, 12}, copyOf(read.flip()),
                    kind + ": getPoints into a buffer");
            float[] out = new float[8];
            line.getPoints(0, out, 1, 6);
            assertArrayEquals(new float[] {0, 1, 2, 3, -1, -2, -3, 0}, out, "getPoints into an array");

            line.removePoints(1, 2);
            assertDrawn(new float[] {1, 2, 3, 10, 11, 12}, line, kind + ": removePoints");
            line.setPoints(make.apply(range(3, 12)));
            assertDrawn(range(3, 12), line, kind + ": setPoints from a buffer");
            line.setPoints(FOUR, 0, 3);
            assertDrawn(range(0, 3), line, kind + ": setPoints from an array");
        }
    }

    private static float[] copyOf(FloatBuffer b) {
        float[] out = new float[b.remaining()];
        b.get(out);
        return out;
    }

    /** A bad call: what it does to a line of FOUR, and what it must throw. */
    record Bad(String what, Consumer<Polyline3D> call, Class<? extends Throwable> thrown) {
        @Override
        public String toString() {
            return what;
        }
    }

    static Stream<Bad> badCalls() {
        FloatBuffer bigEndian = ByteBuffer.allocateDirect(12)
                .order(ByteOrder.nativeOrder() == ByteOrder.BIG_ENDIAN ? ByteOrder.LITTLE_ENDIAN
                        : ByteOrder.BIG_ENDIAN).asFloatBuffer();
        return Stream.of(
                new Bad("addPoints(null)", l -> l.addPoints((float[]) null, 0, 3), NullPointerException.class),
                new Bad("addPoints, negative offset", l -> l.addPoints(FOUR, -1, 3), IndexOutOfBoundsException.class),
                new Bad("addPoints, past the array", l -> l.addPoints(FOUR, 3, 12), IndexOutOfBoundsException.class),
                new Bad("addPoints, not whole points", l -> l.addPoints(FOUR, 0, 4), IllegalArgumentException.class),
                new Bad("addPoints, a buffer in the other order", l -> l.addPoints(bigEndian),
                        IllegalArgumentException.class),
                new Bad("addPoints, a read-only heap buffer",
                        l -> l.addPoints(FloatBuffer.wrap(FOUR).asReadOnlyBuffer()), IllegalArgumentException.class),
                new Bad("setPoints, not whole points", l -> l.setPoints(FOUR, 0, 5), IllegalArgumentException.class),
                new Bad("setPointPositions past the line", l -> l.setPointPositions(3, FOUR, 0, 6),
                        IndexOutOfBoundsException.class),
                new Bad("setPointPositions at -1", l -> l.setPointPositions(-1, FOUR, 0, 3),
                        IndexOutOfBoundsException.class),
                new Bad("setPointPositions, a buffer past the line",
                        l -> l.setPointPositions(2, FloatBuffer.wrap(range(0, 9))), IndexOutOfBoundsException.class),
                new Bad("removePoints past the line", l -> l.removePoints(2, 3), IndexOutOfBoundsException.class),
                new Bad("removePoints, a negative count", l -> l.removePoints(0, -1), IndexOutOfBoundsException.class),
                new Bad("getPoints past the line", l -> l.getPoints(3, new float[6], 0, 6),
                        IndexOutOfBoundsException.class),
                new Bad("getPoints into a read-only buffer",
                        l -> l.getPoints(0, FloatBuffer.allocate(3).asReadOnlyBuffer()), ReadOnlyBufferException.class),
                new Bad("setLineWidth(0)", l -> l.setLineWidth(0), IllegalArgumentException.class),
                new Bad("setLineWidth(-1)", l -> l.setLineWidth(-1), IllegalArgumentException.class),
                new Bad("setLineWidth(NaN)", l -> l.setLineWidth(Float.NaN), IllegalArgumentException.class),
                new Bad("setLineWidth(infinity)", l -> l.setLineWidth(Float.POSITIVE_INFINITY),
                        IllegalArgumentException.class),
                new Bad("nearestPoint along zero", l -> l.nearestPoint(0, 0, 0, 0, 0, 0, 1),
                        IllegalArgumentException.class),
                new Bad("nearestPoint within NaN", l -> l.nearestPoint(0, 0, 0, 0, 0, 1, Float.NaN),
                        IllegalArgumentException.class));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badCalls")
    void aBadCallThrowsAndChangesNothing(Bad bad) {
        try (Polyline3D line = four()) {
            line.setLineWidth(3);
            assertThrows(bad.thrown(), () -> bad.call().accept(line), bad.what());
            assertDrawn(FOUR, line, "after " + bad.what());
            assertEquals(3f, PolylineProbe.lineWidth(line.handle()), "width after " + bad.what());
        }
    }

    @Test
    void theLineWidthIsTheNodesAndReadsBack() {
        try (Polyline3D line = new Polyline3D()) {
            for (float width : new float[] {4, 0.5f, Float.MAX_VALUE, 1}) {
                line.setLineWidth(width);
                assertEquals(width, PolylineProbe.lineWidth(line.handle()), "drawn width");
                assertEquals(width, line.getLineWidth(), "getLineWidth");
            }
        }
    }

    @Test
    void theColourIsTheWholeLines() {
        try (Polyline3D line = four()) {
            line.setColor(0.2f, 0.4f, 0.6f, 0.8f);
            line.addPoint(0, 0, 0);
            assertArrayEquals(new float[] {0.2f, 0.4f, 0.6f, 0.8f}, PointSetProbe.drawnColor(line.handle()));
            assertArrayEquals(new float[] {0.2f, 0.4f, 0.6f, 0.8f}, line.getColor());
        }
    }

    @Test
    void nearestPointPicksAmongTheVertices() {
        try (Polyline3D line = four()) {
            // Down the z axis onto (4, 5): vertex 1 at z 6, 3 units on; the others are farther
            // from the ray than 1.
            assertEquals(1, line.nearestPoint(4, 5, 20, 0, 0, -1, 1));
            assertEquals(-1, line.nearestPoint(2.5f, 3.5f, 20, 0, 0, -1, 1), "between two vertices");
            assertEquals(0, line.nearestPoint(-100, -100, -100, 1, 1, 1, Float.POSITIVE_INFINITY));
        }
    }
}

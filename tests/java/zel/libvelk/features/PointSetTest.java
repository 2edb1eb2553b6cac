package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.Arrays;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;
import zel.libvelk.features.probe.PointSetProbe;

/** A point set through its Java peer, read back as the renderer sees it: vertices and draw count. */
class PointSetTest {
    /** GL_POINTS, the mode of primitive set 0. */
    private static final int POINTS = 0;

    private static final float[] A = {1, 2, 3};
    private static final float[] B = {4, 5, 6};
    private static final float[] C = {7, 8, 9};

    private static PointSet3D abc() {
        PointSet3D set = new PointSet3D();
        for (float[] p : new float[][] {A, B, C}) set.addPoint(p[0], p[1], p[2]);
        return set;
    }

    private static float[] concat(float[]... points) {
        float[] all = new float[points.length * 3];
        for (int i = 0; i < points.length; i++) System.arraycopy(points[i], 0, all, 3 * i, 3);
        return all;
    }

    /** The vertices equal expected, and one DrawArrays(POINTS, 0, n) draws exactly them. */
    private static void assertDrawn(float[] expected, PointSet3D set, String when) {
        long h = set.handle();
        float[] points = PointSetProbe.points(h);
        assertArrayEquals(expected, points, when + ": vertices " + Arrays.toString(points));
        assertEquals(1, PointSetProbe.primitiveSetCount(h), when + ": primitive sets");
        assertArrayEquals(new int[] {POINTS, 0, expected.length / 3}, PointSetProbe.drawArrays(h),
                when + ": mode, first, count of primitive set 0");
    }

    @Test
    void aNewSetIsEmptyAndYellow() {
        try (PointSet3D set = new PointSet3D()) {
            assertDrawn(new float[0], set, "new set");
            assertArrayEquals(new float[] {1, 1, 0, 1}, PointSetProbe.drawnColor(set.handle()),
                    "colour of a new set");
        }
    }

    @Test
    void addsKeepTheirOrder() {
        try (PointSet3D set = abc()) {
            assertDrawn(concat(A, B, C), set, "after adding A, B, C");
        }
    }

    @ParameterizedTest(name = "removePoint({0})")
    @CsvSource({"0, B C", "1, A C", "2, A B"})
    void removingAPointMovesTheLaterOnesDown(int index, String left) {
        try (PointSet3D set = abc()) {
            set.removePoint(index);
            float[][] expected = Arrays.stream(left.split(" "))
                    .map(n -> n.equals("A") ? A : n.equals("B") ? B : C).toArray(float[][]::new);
            assertDrawn(concat(expected), set, "A B C after removePoint(" + index + ")");
        }
    }

    @ParameterizedTest(name = "index {0}")
    @ValueSource(ints = {-1, -4, 3, 4, Integer.MAX_VALUE, Integer.MIN_VALUE})
    void anIndexWithNoPointChangesNothingOnAFullSet(int index) {
        try (PointSet3D set = abc()) {
            set.removePoint(index);
            assertDrawn(concat(A, B, C), set, "after removePoint(" + index + ")");
            set.setPointPosition(index, 10, 11, 12);
            assertDrawn(concat(A, B, C), set, "after setPointPosition(" + index + ", ...)");
        }
    }

    @ParameterizedTest(name = "index {0}")
    @ValueSource(ints = {-1, 0, 1})
    void anIndexWithNoPointChangesNothingOnAnEmptySet(int index) {
        try (PointSet3D set = new PointSet3D()) {
            set.removePoint(index);
            set.setPointPosition(index, 10, 11, 12);
            assertDrawn(new float[0], set, "empty set after index " + index);
        }
    }

    @Test
    void setPointPositionMovesOnlyThatPoint() {
        try (PointSet3D set = abc()) {
            set.setPointPosition(1, -1, -2, -3);
            assertDrawn(concat(A, new float[] {-1, -2, -3}, C), set, "after moving index 1");
        }
        try (PointSet3D one = new PointSet3D()) {
            one.addPoint(0, 0, 0);
            one.setPointPosition(0, 1, 2, 3);
            assertDrawn(new float[] {1, 2, 3}, one, "one point moved to (1, 2, 3)");
        }
    }

    @Test
    void removingEveryPointThenAddingStartsAgainAtIndexZero() {
        try (PointSet3D set = abc()) {
            set.setColor(0, 1, 0, 1);
            for (int i = 0; i < 3; i++) set.removePoint(0);
            assertDrawn(new float[0], set, "after removing all three");
            set.addPoint(C[0], C[1], C[2]);
            set.removePoint(1);
            assertDrawn(C, set, "after adding C again");
            assertArrayEquals(new float[] {0, 1, 0, 1}, PointSetProbe.drawnColor(set.handle()),
                    "colour survives emptying the set");
        }
    }

    @Test
    void setColorRecoloursPointsPresentAndFuture() {
        try (PointSet3D set = abc()) {
            set.setColor(0.2f, 0.4f, 0.6f, 0.8f);
            set.addPoint(0, 0, 0);
            assertArrayEquals(new float[] {0.2f, 0.4f, 0.6f, 0.8f},
                    PointSetProbe.drawnColor(set.handle()), "colour of the set");
            assertDrawn(concat(A, B, C, new float[] {0, 0, 0}), set, "after recolour and add");
        }
    }
}

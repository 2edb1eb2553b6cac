package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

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

/**
 * PointCloud3D through its public API: positions and colours from arrays and from every kind of
 * buffer, read back; colours packed from floats; the cloud's own colour; point size; picking on
 * both point kinds; and every bad call, which throws and changes nothing.
 */
class PointCloudTest {
    private static final float[] XYZ = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    private static final byte[] RGBA = {(byte) 255, 0, 0, (byte) 255, 0, (byte) 255, 0, (byte) 128,
        0, 0, (byte) 255, 1};

    /** Three points, red, half-transparent green and almost transparent blue. */
    private static PointCloud3D threePoints() {
        PointCloud3D cloud = new PointCloud3D();
        cloud.addPoints(XYZ, 0, XYZ.length, RGBA, 0);
        return cloud;
    }

    private static float[] positions(PointCloud3D cloud) {
        float[] xyz = new float[3 * cloud.getNumPoints()];
        cloud.getPoints(0, xyz, 0, xyz.length);
        return xyz;
    }

    private static byte[] colors(PointCloud3D cloud) {
        byte[] rgba = new byte[4 * cloud.getNumPoints()];
        cloud.getPointColors(0, rgba, 0, rgba.length);
        return rgba;
    }

    private static void assertHolds(float[] xyz, byte[] rgba, PointCloud3D cloud, String when) {
        assertArrayEquals(xyz, positions(cloud), when + ": positions");
        assertArrayEquals(rgba, colors(cloud), when + ": colours " + Arrays.toString(colors(cloud)));
    }

    private static float[] asFloats(byte[] rgba) {
        float[] f = new float[rgba.length];
        for (int i = 0; i < f.length; i++) f[i] = (rgba[i] & 0xff) / 255f;
        return f;
    }

    private static FloatBuffer directFloats(int shiftBytes, float[] values) {
        ByteBuffer bytes = ByteBuffer.allocateDirect(4 * values.length + shiftBytes + 8);
        FloatBuffer b = bytes.position(shiftBytes).slice().order(ByteOrder.nativeOrder()).asFloatBuffer();
        return b.put(values).flip();
    }

    /** Ways to hand over floats: each returns a buffer holding them between position and limit. */
    static Stream<Arguments> floatBuffers() {
        return Stream.of(
                Arguments.of("direct", (Function<float[], FloatBuffer>) v -> directFloats(0, v)),
                Arguments.of("direct, 1 byte off alignment",
                        (Function<float[], FloatBuffer>) v -> directFloats(1, v)),
                Arguments.of("direct, 2 bytes off alignment",
                        (Function<float[], FloatBuffer>) v -> directFloats(2, v)),
                Arguments.of("heap, a slice", (Function<float[], FloatBuffer>) v -> {
                    float[] backing = new float[v.length + 3];
                    System.arraycopy(v, 0, backing, 3, v.length);
                    return FloatBuffer.wrap(backing).position(3).slice();
                }));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("floatBuffers")
    void everyBulkOperationTakesAndGivesBuffers(String kind, Function<float[], FloatBuffer> make) {
        try (PointCloud3D cloud = new PointCloud3D()) {
            FloatBuffer xyz = make.apply(XYZ);
            FloatBuffer rgba = make.apply(asFloats(RGBA));
            cloud.addPoints(xyz, rgba);
            assertEquals(xyz.limit(), xyz.position(), kind + ": positions consumed");
            assertEquals(rgba.limit(), rgba.position(), kind + ": colours consumed");
            assertHolds(XYZ, RGBA, cloud, kind + ", addPoints");

            cloud.setPointPositions(1, make.apply(new float[] {-1, -2, -3}));
            cloud.setPointColors(2, make.apply(new float[] {1, 1, 1, 1}));
            float[] moved = {1, 2, 3, -1, -2, -3, 7, 8, 9};
            byte[] recoloured = Arrays.copyOf(RGBA, 12);
            Arrays.fill(recoloured, 8, 12, (byte) 255);
            assertHolds(moved, recoloured, cloud, kind + ", moved and recoloured");

            FloatBuffer readXyz = make.apply(new float[6]);
            int start = readXyz.position();
            cloud.getPoints(1, readXyz);
            float[] read = new float[6];
            readXyz.position(start).get(read);
            assertArrayEquals(Arrays.copyOfRange(moved, 3, 9), read, kind + ": getPoints");

            FloatBuffer readRgba = make.apply(new float[4]);
            cloud.getPointColors(1, readRgba);
            float[] colour = new float[4];
            readRgba.flip().position(readRgba.limit() - 4).get(colour);
            assertArrayEquals(new float[] {0, 1, 0, 128 / 255f}, colour, kind + ": getPointColors");

            cloud.setPoints(make.apply(XYZ), make.apply(asFloats(RGBA)));
            assertHolds(XYZ, RGBA, cloud, kind + ", setPoints");
            cloud.addPoints(make.apply(new float[] {0, 0, 0}));
            assertHolds(Arrays.copyOf(XYZ, 12),
                    concat(RGBA, new byte[] {(byte) 255, (byte) 255, 0, (byte) 255}), cloud,
                    kind + ", a point in the cloud's colour");
        }
    }

    @Test
    void packedColoursComeFromByteArraysAndDirectOrHeapByteBuffers() {
        ByteBuffer direct = ByteBuffer.allocateDirect(RGBA.length + 1).position(1).slice();
        direct.put(RGBA).flip();
        ByteBuffer heap = ByteBuffer.wrap(concat(new byte[] {9}, RGBA)).position(1);
        for (ByteBuffer b : new ByteBuffer[] {direct, heap}) {
            try (PointCloud3D cloud = new PointCloud3D()) {
                cloud.addPoints(FloatBuffer.wrap(XYZ), b);
                assertEquals(b.limit(), b.position());
                assertHolds(XYZ, RGBA, cloud, b.isDirect() ? "direct" : "heap");
                ByteBuffer out = b.isDirect() ? ByteBuffer.allocateDirect(4) : ByteBuffer.allocate(4);
                cloud.getPointColors(2, out);
                assertArrayEquals(Arrays.copyOfRange(RGBA, 8, 12), bytesOf(out.flip()));
                cloud.setPointColors(0, ByteBuffer.wrap(new byte[] {1, 2, 3, 4}));
                assertArrayEquals(new byte[] {1, 2, 3, 4}, Arrays.copyOf(colors(cloud), 4));
            }
        }
    }

    private static byte[] bytesOf(ByteBuffer b) {
        byte[] out = new byte[b.remaining()];
        b.duplicate().get(out);
        return out;
    }

    private static byte[] concat(byte[] a, byte[] b) {
        byte[] all = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }

    @Test
    void floatColoursAreClampedAndNaNBecomesZero() {
        try (PointCloud3D cloud = new PointCloud3D()) {
            cloud.addPoint(0, 0, 0, 2f, -1f, Float.NaN, 0.5f);
            cloud.addPoints(new float[] {1, 1, 1}, 0, 3,
                    new float[] {Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, 1 / 255f, 1}, 0);
            assertArrayEquals(new byte[] {(byte) 255, 0, 0, (byte) 128, (byte) 255, 0, 1,
                (byte) 255}, colors(cloud));
            cloud.setPointColor(1, 1, 0.25f, Float.NaN, 1);
            cloud.setPointColor(2, 0, 0, 0, 0);
            assertArrayEquals(new byte[] {(byte) 255, 0, 0, (byte) 128, (byte) 255, 64, 0,
                (byte) 255}, colors(cloud));
            assertArrayEquals(new float[] {1, 0, 0, 128 / 255f}, cloud.getPointColor(0));
        }
    }

    @Test
    void setColorRecoloursEveryPointAndColoursLaterPointsAddedWithoutOne() {
        try (PointCloud3D cloud = threePoints()) {
            assertArrayEquals(new float[] {1, 1, 0, 1}, new PointCloud3D().getColor());
            cloud.setColor(0, 0, 1, 1);
            assertArrayEquals(new float[] {0, 0, 1, 1}, cloud.getColor());
            cloud.addPoint(0, 0, 0);
            cloud.addPoint(0, 0, 0, 1, 0, 0, 1);
            byte[] blue = {0, 0, (byte) 255, (byte) 255};
            assertArrayEquals(concat(concat(concat(blue, blue), concat(blue, blue)),
                    new byte[] {(byte) 255, 0, 0, (byte) 255}), colors(cloud));
        }
    }

    @Test
    void removedPointsTakeTheirColoursWithThem() {
        try (PointCloud3D cloud = threePoints()) {
            cloud.removePoints(0, 2);
            assertHolds(new float[] {7, 8, 9}, Arrays.copyOfRange(RGBA, 8, 12), cloud, "removed 0, 1");
            cloud.removePoints(1, 0);
            assertEquals(1, cloud.getNumPoints());
        }
    }

    @Test
    void pointSizeStartsAtOneAndRefusesSizesThatCannotBeDrawn() {
        try (PointCloud3D cloud = new PointCloud3D()) {
            assertEquals(1f, cloud.getPointSize());
            cloud.setPointSize(5);
            assertEquals(5f, cloud.getPointSize());
            for (float bad : new float[] {0, -0f, -1, Float.NaN, Float.POSITIVE_INFINITY,
                Float.NEGATIVE_INFINITY}) {
                assertThrows(IllegalArgumentException.class, () -> cloud.setPointSize(bad),
                        "setPointSize(" + bad + ")");
                assertEquals(5f, cloud.getPointSize(), "after setPointSize(" + bad + ")");
            }
        }
    }

    @Test
    void bothPointKindsKeepAPointBudgetThatPicksAndReadsIgnore() {
        try (PointSet3D set = new PointSet3D(); PointCloud3D cloud = new PointCloud3D()) {
            set.addPoints(PICKED, 0, PICKED.length);
            cloud.addPoints(PICKED, 0, PICKED.length);
            for (Feature f : new Feature[] {set, cloud}) {
                String kind = f.getClass().getSimpleName();
                PointSet3D s = f instanceof PointSet3D p ? p : null;
                PointCloud3D c = f instanceof PointCloud3D p ? p : null;
                java.util.function.LongConsumer setBudget = s != null ? s::setPointBudget : c::setPointBudget;
                java.util.function.LongSupplier budget = s != null ? s::getPointBudget : c::getPointBudget;
                assertEquals(0, budget.getAsLong(), kind + ": no budget until one is set");
                for (long b : new long[] {1, 0, Integer.MAX_VALUE + 1L, Long.MAX_VALUE, 2}) {
                    setBudget.accept(b);
                    assertEquals(b, budget.getAsLong(), kind + ": setPointBudget(" + b + ")");
                }
                for (long bad : new long[] {-1, Long.MIN_VALUE}) {
                    assertThrows(IllegalArgumentException.class, () -> setBudget.accept(bad),
                            kind + ": setPointBudget(" + bad + ")");
                    assertEquals(2, budget.getAsLong(), kind + ": after setPointBudget(" + bad + ")");
                }
                // A budget of 2 among 5 points: picks and reads see all five.
                Pick pick = s != null ? s::nearestPoint : c::nearestPoint;
                assertEquals(1, pick.at(0.5f, 0, 5, 0, 0, 1, 0.1f), kind + ": the farthest point picked");
                assertEquals(4, pick.at(2, 0, 0, 0, 0, 1, 0.1f), kind + ": the last point picked");
                float[] out = new float[PICKED.length];
                if (s != null) {
                    assertEquals(5, s.getNumPoints(), kind);
                    s.getPoints(0, out, 0, out.length);
                } else {
                    assertEquals(5, c.getNumPoints(), kind);
                    c.getPoints(0, out, 0, out.length);
                }
                assertArrayEquals(PICKED, out, kind + ": every point read");
            }
        }
    }

    /** Along +z from the origin: 0 behind, 2 and 3 tied 0.2 off the ray, 1 farther, 4 far off. */
    private static final float[] PICKED = {0, 0, -1, 0.5f, 0, 6, 0, 0.2f, 4, -0.2f, 0, 4, 2, 0, 2};

    @Test
    void bothPointKindsPickTheNearestPointToTheRaysOrigin() {
        try (PointSet3D set = new PointSet3D(); PointCloud3D cloud = new PointCloud3D()) {
            float inf = Float.POSITIVE_INFINITY;
            assertEquals(-1, set.nearestPoint(0, 0, 0, 0, 0, 1, inf), "empty set");
            assertEquals(-1, cloud.nearestPoint(0, 0, 0, 0, 0, 1, inf), "empty cloud");
            set.addPoints(PICKED, 0, PICKED.length);
            cloud.addPoints(PICKED, 0, PICKED.length);
            for (Feature f : new Feature[] {set, cloud}) {
                Pick pick = f instanceof PointSet3D s ? s::nearestPoint : ((PointCloud3D) f)::nearestPoint;
                String kind = f.getClass().getSimpleName();
                assertEquals(2, pick.at(0, 0, 0, 0, 0, 1, 0.25f), kind + ": tie to the lower index");
                assertEquals(2, pick.at(0, 0, 0, 0, 0, 7, 0.25f), kind + ": any length of direction");
                assertEquals(4, pick.at(0, 0, 0, 0, 0, 1, inf), kind + ": no limit");
                assertEquals(-1, pick.at(0, 0, 0, 0, 0, 1, 0.1f), kind + ": none within 0.1");
                assertEquals(0, pick.at(0, 0, 0, 0, 0, -1, 0.5f), kind + ": only 0 lies behind");
                assertEquals(1, pick.at(0, 0, 5, 0, 0, 1, 1), kind + ": from (0, 0, 5)");
            }
        }
    }

    @Test
    void bothPointKindsPickAPointSoFarThatItsSquaredDistanceOverflowsAFloat() {
        try (PointSet3D set = new PointSet3D(); PointCloud3D cloud = new PointCloud3D()) {
            float[] far = {0, 0, 1e20f, 1e19f, 0, 3e20f};
            set.addPoints(far, 0, far.length);
            cloud.addPoints(far, 0, far.length);
            for (Feature f : new Feature[] {set, cloud}) {
                Pick pick = f instanceof PointSet3D s ? s::nearestPoint : ((PointCloud3D) f)::nearestPoint;
                String kind = f.getClass().getSimpleName();
                assertEquals(0, pick.at(0, 0, 0, 0, 0, 1, Float.POSITIVE_INFINITY), kind + ": no limit");
                assertEquals(0, pick.at(0, 0, 0, 0, 0, 1, 1e30f), kind + ": a limit of 1e30");
                assertEquals(1, pick.at(0, 0, 2.5e20f, 0, 0, 1, Float.POSITIVE_INFINITY),
                        kind + ": from (0, 0, 2.5e20), 0 lies behind");
            }
        }
    }

    @FunctionalInterface
    private interface Pick {
        int at(float ox, float oy, float oz, float dx, float dy, float dz, float maxDistance);
    }

    /** A bad call on the cloud of {@link #threePoints()}, and the exception it must throw. */
    static Stream<Arguments> badCalls() {
        FloatBuffer bigEndian = ByteBuffer.allocateDirect(36).order(ByteOrder.BIG_ENDIAN == ByteOrder.nativeOrder()
                ? ByteOrder.LITTLE_ENDIAN : ByteOrder.BIG_ENDIAN).asFloatBuffer();
        FloatBuffer readOnlyHeap = FloatBuffer.wrap(new float[3]).asReadOnlyBuffer();
        float nan = Float.NaN;
        return Stream.of(
                bad("addPoints(null, ...)", NullPointerException.class, c -> c.addPoints((float[]) null, 0, 0)),
                bad("addPoints with null colours", NullPointerException.class, c -> c.addPoints(XYZ, 0, 3, (float[]) null, 0)),
                bad("addPoints(null buffer)", NullPointerException.class, c -> c.addPoints((FloatBuffer) null)),
                bad("addPoints, buffer with null colours", NullPointerException.class, c -> c.addPoints(FloatBuffer.wrap(XYZ), (ByteBuffer) null)),
                bad("addPoints, offset past the array", IndexOutOfBoundsException.class, c -> c.addPoints(XYZ, 7, 3)),
                bad("addPoints, negative length", IndexOutOfBoundsException.class, c -> c.addPoints(XYZ, 0, -3)),
                bad("addPoints, colours past the array", IndexOutOfBoundsException.class, c -> c.addPoints(XYZ, 0, 9, RGBA, 4)),
                bad("addPoints, float colours for 3 of 2", IndexOutOfBoundsException.class, c -> c.addPoints(XYZ, 0, 9, new float[8], 0)),
                bad("addPoints, negative colour offset", IndexOutOfBoundsException.class, c -> c.addPoints(XYZ, 0, 3, RGBA, -1)),
                bad("addPoints, length 4", IllegalArgumentException.class, c -> c.addPoints(XYZ, 0, 4)),
                bad("addPoints, buffers of 3 points and 2 colours", IllegalArgumentException.class, c -> c.addPoints(FloatBuffer.wrap(XYZ), FloatBuffer.wrap(new float[8]))),
                bad("addPoints, colours of 5 floats", IllegalArgumentException.class, c -> c.addPoints(FloatBuffer.wrap(XYZ, 0, 3), FloatBuffer.wrap(new float[5]))),
                bad("addPoints, a direct buffer in the other byte order", IllegalArgumentException.class, c -> c.addPoints(bigEndian)),
                bad("addPoints, a read-only heap buffer", IllegalArgumentException.class, c -> c.addPoints(readOnlyHeap)),
                bad("setPoints, length 2", IllegalArgumentException.class, c -> c.setPoints(XYZ, 0, 2)),
                bad("setPoints, colours past the array", IndexOutOfBoundsException.class, c -> c.setPoints(XYZ, 0, 9, RGBA, 1)),
                bad("setPoints, buffers of 3 points and 1 colour", IllegalArgumentException.class, c -> c.setPoints(FloatBuffer.wrap(XYZ), ByteBuffer.wrap(new byte[4]))),
                bad("setPointPositions, run past the cloud", IndexOutOfBoundsException.class, c -> c.setPointPositions(2, XYZ, 0, 6)),
                bad("setPointPositions, index -1", IndexOutOfBoundsException.class, c -> c.setPointPositions(-1, XYZ, 0, 3)),
                bad("setPointPositions, buffer run past the cloud", IndexOutOfBoundsException.class, c -> c.setPointPositions(1, FloatBuffer.wrap(XYZ))),
                bad("setPointColors, run past the cloud", IndexOutOfBoundsException.class, c -> c.setPointColors(2, RGBA, 0, 8)),
                bad("setPointColors, length 3", IllegalArgumentException.class, c -> c.setPointColors(0, RGBA, 0, 3)),
                bad("setPointColors, floats past the array", IndexOutOfBoundsException.class, c -> c.setPointColors(0, new float[4], 1, 4)),
                bad("setPointColors(null)", NullPointerException.class, c -> c.setPointColors(0, (byte[]) null, 0, 4)),
                bad("setPointColors, buffer run past the cloud", IndexOutOfBoundsException.class, c -> c.setPointColors(3, ByteBuffer.wrap(new byte[4]))),
                bad("removePoints, run past the cloud", IndexOutOfBoundsException.class, c -> c.removePoints(1, 3)),
                bad("removePoints, negative count", IndexOutOfBoundsException.class, c -> c.removePoints(0, -1)),
                bad("getPoints, run past the cloud", IndexOutOfBoundsException.class, c -> c.getPoints(3, new float[3], 0, 3)),
                bad("getPoints into a read-only buffer", ReadOnlyBufferException.class, c -> c.getPoints(0, readOnlyHeap)),
                bad("getPointColors, past the array", IndexOutOfBoundsException.class, c -> c.getPointColors(0, new byte[4], 2, 4)),
                bad("getPointColors into a read-only buffer", ReadOnlyBufferException.class, c -> c.getPointColors(0, ByteBuffer.allocate(4).asReadOnlyBuffer())),
                bad("getPointColor of no point", IndexOutOfBoundsException.class, c -> c.getPointColor(3)),
                bad("getPointPosition of no point", IndexOutOfBoundsException.class, c -> c.getPointPosition(-1)),
                bad("setPointSize(0)", IllegalArgumentException.class, c -> c.setPointSize(0)),
                bad("setPointBudget(-1)", IllegalArgumentException.class, c -> c.setPointBudget(-1)),
                bad("nearestPoint, zero direction", IllegalArgumentException.class, c -> c.nearestPoint(0, 0, 0, 0, 0, 0, 1)),
                bad("nearestPoint, NaN direction", IllegalArgumentException.class, c -> c.nearestPoint(0, 0, 0, nan, 0, 1, 1)),
                bad("nearestPoint, infinite direction", IllegalArgumentException.class, c -> c.nearestPoint(0, 0, 0, 0, Float.POSITIVE_INFINITY, 0, 1)),
                bad("nearestPoint, negative distance", IllegalArgumentException.class, c -> c.nearestPoint(0, 0, 0, 0, 0, 1, -1)),
                bad("nearestPoint, NaN distance", IllegalArgumentException.class, c -> c.nearestPoint(0, 0, 0, 0, 0, 1, nan)));
    }

    private static Arguments bad(String name, Class<? extends Throwable> thrown, Consumer<PointCloud3D> call) {
        return Arguments.of(name, thrown, call);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badCalls")
    void aBadCallThrowsAndChangesNothing(String name, Class<? extends Throwable> thrown,
            Consumer<PointCloud3D> call) {
        try (PointCloud3D cloud = threePoints()) {
            assertThrows(thrown, () -> call.accept(cloud), name);
            assertHolds(XYZ, RGBA, cloud, name);
            assertEquals(1f, cloud.getPointSize(), name + ": point size");
        }
    }

    @Test
    void pickingOnAPointSetRefusesTheSameArguments() {
        try (PointSet3D set = new PointSet3D()) {
            assertThrows(IllegalArgumentException.class, () -> set.nearestPoint(0, 0, 0, 0, 0, 0, 1));
            assertThrows(IllegalArgumentException.class, () -> set.nearestPoint(0, 0, 0, 0, 0, 1, -0.5f));
            assertThrows(IllegalArgumentException.class, () -> set.nearestPoint(0, 0, 0, 0, 0, 1, Float.NaN));
        }
    }
}

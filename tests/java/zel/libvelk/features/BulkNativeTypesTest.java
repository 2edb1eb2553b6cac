package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Array;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;

/**
 * Every bulk native that takes its values as an {@code Object}, called reflectively as a caller
 * that skips the peer would: an array or buffer of another element type, which the native would
 * read or write as its own elements past the end, is an {@link IllegalArgumentException}; one too
 * short for the count is an {@link IndexOutOfBoundsException}; a read-only buffer to write, whose
 * memory may not be writable at all, is an {@link IllegalArgumentException} too. Each of them changes nothing. The right array or direct buffer
 * goes through.
 */
class BulkNativeTypesTest {
    /** What a native takes in the slot under test, for one point. */
    private enum Values {
        POSITIONS(false, 3), FLOAT_COLORS(false, 4), PACKED_COLORS(true, 4);

        final boolean bytes;
        final int n;

        Values(boolean bytes, int n) {
            this.bytes = bytes;
            this.n = n;
        }

        /** n elements of the right type: these values, or 1 to n as floats or bytes. */
        Object array(int length) {
            if (bytes) {
                byte[] b = new byte[length];
                for (int i = 0; i < length; i++) b[i] = (byte) (10 * (i + 1));
                return b;
            }
            float[] f = new float[length];
            for (int i = 0; i < length; i++) f[i] = 0.125f * (i + 1);
            return f;
        }

        /** A direct buffer in native order holding what {@link #array} holds. */
        Object direct(int length) {
            ByteBuffer b = ByteBuffer.allocateDirect((bytes ? 1 : 4) * length).order(ByteOrder.nativeOrder());
            if (bytes) return b.put((byte[]) array(length)).clear();
            return b.asFloatBuffer().put((float[]) array(length)).clear();
        }

        /** Objects of another element type, each with room for n elements of its own type. */
        List<Object> otherTypes() {
            List<Object> other = new ArrayList<>(List.of(new int[n], new double[n], new short[4 * n],
                    new Object[n], "not an array", new float[][] {new float[n]},
                    ByteBuffer.allocateDirect(4 * n).asIntBuffer()));
            if (bytes) {
                other.add(new float[n]);
                other.add(ByteBuffer.allocateDirect(4 * n).order(ByteOrder.nativeOrder()).asFloatBuffer());
                other.add(ByteBuffer.wrap(new byte[n])); // a heap buffer is no array
            } else {
                other.add(new byte[4 * n]); // as many bytes as the floats it would be read as
                other.add(ByteBuffer.allocateDirect(4 * n));
                other.add(FloatBuffer.wrap(new float[n]));
            }
            return other;
        }
    }

    /** What the right values do: add a point, replace the points, change point 0, or read it. */
    private enum Effect { ADDS, SETS, CHANGES, READS }

    /** A native with its slot under test; call passes obj there and the right values elsewhere. */
    private record Slot(String name, Supplier<Feature> make, Values values, Effect effect, Call call) {}

    private interface Call {
        Object run(Class<?> peer, long handle, Object obj);
    }

    private static PointSet3D set() {
        PointSet3D s = new PointSet3D();
        s.addPoint(1, 2, 3);
        return s;
    }

    private static Polyline3D line() {
        Polyline3D l = new Polyline3D();
        l.addPoint(1, 2, 3);
        l.addPoint(4, 5, 6);
        return l;
    }

    private static PointCloud3D cloud() {
        PointCloud3D c = new PointCloud3D();
        c.addPoint(1, 2, 3, 0.25f, 0.5f, 0.75f, 1);
        return c;
    }

    private static final Object XYZ = new float[] {7, 8, 9};

    private static List<Slot> slots() {
        List<Slot> slots = new ArrayList<>();
        for (Supplier<Feature> make : List.<Supplier<Feature>>of(BulkNativeTypesTest::set, BulkNativeTypesTest::line)) {
            slots.add(new Slot("addPoints", make, Values.POSITIONS, Effect.ADDS,
                    (p, h, o) -> Raw.call(p, "native_addPoints", h, o, 0, 1)));
            slots.add(new Slot("setPoints", make, Values.POSITIONS, Effect.SETS,
                    (p, h, o) -> Raw.call(p, "native_setPoints", h, o, 0, 1)));
            slots.add(new Slot("setPointPositions", make, Values.POSITIONS, Effect.CHANGES,
                    (p, h, o) -> Raw.call(p, "native_setPointPositions", h, 0, o, 0, 1)));
            slots.add(new Slot("getPoints", make, Values.POSITIONS, Effect.READS,
                    (p, h, o) -> Raw.call(p, "native_getPoints", h, 0, o, 0, 1)));
        }
        Supplier<Feature> c = BulkNativeTypesTest::cloud;
        slots.add(new Slot("addPoints, positions", c, Values.POSITIONS, Effect.ADDS,
                (p, h, o) -> Raw.call(p, "native_addPoints", h, o, 0, null, 0, false, 1)));
        slots.add(new Slot("setPoints, positions", c, Values.POSITIONS, Effect.SETS,
                (p, h, o) -> Raw.call(p, "native_setPoints", h, o, 0, null, 0, false, 1)));
        slots.add(new Slot("setPointPositions", c, Values.POSITIONS, Effect.CHANGES,
                (p, h, o) -> Raw.call(p, "native_setPointPositions", h, 0, o, 0, 1)));
        slots.add(new Slot("getPoints", c, Values.POSITIONS, Effect.READS,
                (p, h, o) -> Raw.call(p, "native_getPoints", h, 0, o, 0, 1)));
        for (Values colors : List.of(Values.FLOAT_COLORS, Values.PACKED_COLORS)) {
            String of = colors.bytes ? ", packed colours" : ", float colours";
            slots.add(new Slot("addPoints" + of, c, colors, Effect.ADDS,
                    (p, h, o) -> Raw.call(p, "native_addPoints", h, XYZ, 0, o, 0, colors.bytes, 1)));
            slots.add(new Slot("setPoints" + of, c, colors, Effect.SETS,
                    (p, h, o) -> Raw.call(p, "native_setPoints", h, XYZ, 0, o, 0, colors.bytes, 1)));
            slots.add(new Slot("setPointColors" + of, c, colors, Effect.CHANGES,
                    (p, h, o) -> Raw.call(p, "native_setPointColors", h, 0, o, 0, colors.bytes, 1)));
            slots.add(new Slot("getPointColors" + of, c, colors, Effect.READS,
                    (p, h, o) -> Raw.call(p, "native_getPointColors", h, 0, o, 0, colors.bytes, 1)));
        }
        return slots;
    }

    /** Everything the native feature holds: its points' positions and, for a cloud, colours;
     *  read by the natives, as the peer's own count does not see points added behind its back. */
    private static List<Float> state(Feature f) {
        Class<?> peer = f.getClass();
        int points = (Integer) Raw.call(peer, "native_getNumPoints", f.handle());
        List<Float> all = new ArrayList<>(List.of((float) points));
        float[] xyz = new float[3 * points];
        float[] rgba = new float[4 * points];
        Raw.call(peer, "native_getPoints", f.handle(), 0, xyz, 0, points);
        if (f instanceof PointCloud3D) {
            Raw.call(peer, "native_getPointColors", f.handle(), 0, rgba, 0, false, points);
        }
        for (int i = 0; i < points; i++) {
            for (int k = 0; k < 3; k++) all.add(xyz[3 * i + k]);
            if (f instanceof PointCloud3D) {
                for (int k = 0; k < 4; k++) all.add(rgba[4 * i + k]);
            }
        }
        return all;
    }

    private static String describe(Object o) {
        if (o.getClass().isArray()) {
            return o.getClass().getComponentType().getSimpleName() + "[" + Array.getLength(o) + "]";
        }
        return o instanceof String ? "a String" : o.getClass().getSimpleName() + " of " + ((java.nio.Buffer) o).capacity();
    }

    /** Whether the call threw expected (or nothing, for null); a failure message when not. */
    private static String outcome(Slot s, Object obj, Class<? extends Throwable> expected) {
        try (Feature f = s.make().get()) {
            List<Float> before = state(f);
            Throwable thrown = null;
            try {
                s.call().run(f.getClass(), f.handle(), obj);
            } catch (RuntimeException | Error e) {
                thrown = e;
            }
            String what = f.getClass().getSimpleName() + "." + s.name() + " with " + describe(obj);
            if (expected == null ? thrown != null : !expected.isInstance(thrown)) {
                return what + ": " + (thrown == null ? "no exception" : thrown.toString())
                        + (expected == null ? "" : ", not " + expected.getSimpleName());
            }
            List<Float> after = state(f);
            if (expected != null) {
                return after.equals(before) ? null : what + ": changed " + before + " to " + after;
            }
            boolean ok = switch (s.effect()) {
                case ADDS -> after.get(0) == before.get(0) + 1;
                case SETS -> after.get(0) == 1 && !after.equals(before);
                case CHANGES -> !after.equals(before);
                case READS -> after.equals(before) && holdsPointZero(s.values(), obj, f);
            };
            return ok ? null : what + ": went through but left " + before + " as " + after;
        }
    }

    /** Whether obj, written by a read of point 0, holds that point's position or colour. */
    private static boolean holdsPointZero(Values values, Object obj, Feature f) {
        List<Float> s = state(f);
        float[] want = new float[values.n];
        for (int i = 0; i < values.n; i++) want[i] = s.get(1 + (values == Values.POSITIONS ? 0 : 3) + i);
        float[] have = new float[values.n];
        for (int i = 0; i < values.n; i++) {
            if (values.bytes) {
                byte b = obj instanceof byte[] a ? a[i] : ((ByteBuffer) obj).get(i);
                have[i] = (b & 0xff) / 255f;
            } else {
                have[i] = obj instanceof float[] a ? a[i] : ((FloatBuffer) obj).get(i);
            }
        }
        if (!values.bytes) return Arrays.equals(want, have);
        for (int i = 0; i < values.n; i++) {
            if (Math.abs(want[i] - have[i]) > 1 / 255f) return false;
        }
        return true;
    }

    @Test
    void eachBulkNativeTakesOnlyItsElementTypeAndRange() {
        List<String> faults = new ArrayList<>();
        for (Slot s : slots()) {
            Values v = s.values();
            for (Object other : v.otherTypes()) {
                add(faults, outcome(s, other, IllegalArgumentException.class));
            }
            for (Object tooShort : List.of(v.array(v.n - 1), v.direct(v.n - 1))) {
                add(faults, outcome(s, tooShort, IndexOutOfBoundsException.class));
            }
            List<Object> right = new ArrayList<>(List.of(v.array(v.n), v.direct(v.n)));
            Object readOnly = v.bytes ? ((ByteBuffer) v.direct(v.n)).asReadOnlyBuffer()
                    : ((FloatBuffer) v.direct(v.n)).asReadOnlyBuffer();
            if (s.effect() == Effect.READS) {
                add(faults, outcome(s, readOnly, IllegalArgumentException.class));
            } else {
                right.add(readOnly);
            }
            for (Object r : right) {
                add(faults, outcome(s, r, null));
            }
        }
        assertTrue(faults.isEmpty(), faults.size() + " calls went wrong:\n" + String.join("\n", faults));
    }

    private static void add(List<String> faults, String fault) {
        if (fault != null) faults.add(fault);
    }
}

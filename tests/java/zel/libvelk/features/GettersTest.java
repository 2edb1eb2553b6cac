package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.BiConsumer;
import java.util.function.Consumer;
import java.util.function.Function;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.MethodSource;
import zel.libvelk.features.probe.FeatureKind;
import zel.libvelk.features.probe.PointProbe;
import zel.libvelk.features.probe.TextProbe;

/**
 * The getters through the public API: what a setter set reads back, a change that native code
 * made to the node reads back too, and every bad call throws and changes nothing.
 */
class GettersTest {
    static final String DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    @ParameterizedTest
    @EnumSource(FeatureKind.class)
    void theColourIsReadFromTheNode(FeatureKind kind) {
        try (Feature f = kind.create()) {
            assertArrayEquals(kind.drawnColor(f.handle()), f.getColor(), kind + ": a new feature");
            f.setColor(0.125f, 0.25f, 0.5f, 0.75f);
            assertArrayEquals(new float[] {0.125f, 0.25f, 0.5f, 0.75f}, f.getColor(), kind + "");
            float[] out = {9, 9, 9, 9, 9, 9, 9};
            f.getColor(out, 2);
            assertArrayEquals(new float[] {9, 9, 0.125f, 0.25f, 0.5f, 0.75f, 9}, out,
                    kind + ": into an array at offset 2");
            PointProbe.setColorNatively(f.handle(), 1, 0.5f, 0, 1);
            assertArrayEquals(new float[] {1, 0.5f, 0, 1}, f.getColor(), kind + ": set natively");
            // Unclamped, as the setter passes it on.
            f.setColor(-1, 2, Float.NaN, 1);
            assertArrayEquals(new float[] {-1, 2, Float.NaN, 1}, f.getColor(), kind + ": unclamped");
        }
    }

    @ParameterizedTest
    @EnumSource(FeatureKind.class)
    void blendingIsTheNodesStateAndIsReadFromIt(FeatureKind kind) {
        Feature f = kind.create();
        try (f) {
            assertFalse(f.isBlending(), kind + ": a new feature");
            assertFalse(PointProbe.stateBlends(f.handle()), kind + ": a new node");
            f.setBlending(true);
            assertTrue(f.isBlending(), kind + "");
            assertTrue(PointProbe.stateBlends(f.handle()), kind + ": the node's state");
            f.setBlending(false);
            assertFalse(f.isBlending(), kind + ": off again");
            assertFalse(PointProbe.stateBlends(f.handle()), kind + ": the node's state, off again");
            PointProbe.setBlendingNatively(f.handle(), true);
            assertTrue(f.isBlending(), kind + ": set natively");
        }
        assertThrows(IllegalStateException.class, () -> f.setBlending(false), kind + ": closed");
        assertThrows(IllegalStateException.class, f::isBlending, kind + ": closed");
    }

    @Test
    void aPointsPositionIsReadFromTheNode() {
        try (Point3D p = new Point3D()) {
            assertArrayEquals(new float[] {0, 0, 0}, p.getPosition(), "a new point");
            p.setPosition(1, -2, 3.5f);
            assertArrayEquals(new float[] {1, -2, 3.5f}, p.getPosition());
            float[] out = {7, 7, 7, 7};
            p.getPosition(out, 1);
            assertArrayEquals(new float[] {7, 1, -2, 3.5f}, out, "into an array at offset 1");
            PointProbe.setPositionNatively(p.handle(), -4, 5, -6);
            assertArrayEquals(new float[] {-4, 5, -6}, p.getPosition(), "moved natively");
        }
    }

    @Test
    void aPointOfASetIsReadFromTheNode() {
        try (PointSet3D s = new PointSet3D()) {
            s.addPoints(new float[] {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 9);
            assertArrayEquals(new float[] {4, 5, 6}, s.getPointPosition(1));
            float[] out = {0, 0, 0, 0, 0};
            s.getPointPosition(2, out, 2);
            assertArrayEquals(new float[] {0, 0, 7, 8, 9}, out, "point 2 at offset 2");
            PointProbe.movePointNatively(s.handle(), 0, -1, -1, -1);
            assertArrayEquals(new float[] {-1, -1, -1}, s.getPointPosition(0), "moved natively");
        }
    }

    /** The point kinds, with their point-size setter and getter. */
    static Stream<Arguments> pointKinds() {
        return Stream.of(
                Arguments.of("Point3D", (Supplier<Feature>) Point3D::new,
                        (BiConsumer<Feature, Float>) (f, v) -> ((Point3D) f).setPointSize(v),
                        (Function<Feature, Float>) f -> ((Point3D) f).getPointSize()),
                Arguments.of("PointSet3D", (Supplier<Feature>) PointSet3D::new,
                        (BiConsumer<Feature, Float>) (f, v) -> ((PointSet3D) f).setPointSize(v),
                        (Function<Feature, Float>) f -> ((PointSet3D) f).getPointSize()));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("pointKinds")
    void thePointSizeIsOnTheNodesOwnStateSetFromTheFirstSizeOn(String name, Supplier<Feature> create,
            BiConsumer<Feature, Float> set, Function<Feature, Float> get) {
        try (Feature f = create.get()) {
            assertEquals(1f, get.apply(f), name + ": a new feature draws at OpenGL's default");
            assertEquals(0f, PointProbe.pointOnStateSet(f.handle()), name + ": carries no osg::Point");
            set.accept(f, 5f);
            assertEquals(5f, get.apply(f), name);
            assertEquals(5f, PointProbe.pointOnStateSet(f.handle()), name + ": the node's osg::Point");
            set.accept(f, 0.5f);
            assertEquals(0.5f, get.apply(f), name + ": below one pixel");
            PointProbe.replacePointNatively(f.handle(), 3f);
            assertEquals(3f, get.apply(f), name + ": an osg::Point that native code put there");
            set.accept(f, 4f);
            assertEquals(4f, PointProbe.pointOnStateSet(f.handle()), name + ": that osg::Point, changed");
        }
    }

    @Test
    void aLabelsPropertiesAreReadFromTheNode() {
        try (Text t = new Text()) {
            assertEquals("", t.getText(), "a new label's text");
            assertNull(t.getFont(), "a new label draws with osgText's default font");
            assertEquals(Text.AlignmentType.BASE_LINE, t.getAlignment(), "osgText's default");
            assertFalse(t.getAutoRotateToScreen(), "osgText's default");
            assertArrayEquals(new float[] {0.07f, 0.07f}, t.getBackdropOffset(), "osgText's default");

            t.setText("round trip");
            t.setFont(DEJAVU);
            t.setCharacterSize(3.25f);
            t.setCharacterSizeMode(Text.CharacterSizeMode.OBJECT_COORDS_WITH_MAXIMUM_SCREEN_SIZE_CAPPED_BY_FONT_HEIGHT);
            t.setMaximumWidth(12);
            t.setMaximumHeight(-1);
            t.setLayout(Text.Layout.VERTICAL);
            t.setAlignment(Text.AlignmentType.RIGHT_CENTER);
            t.setAxisAlignment(Text.AxisAlignment.USER_DEFINED_ROTATION);
            t.setBackdropType(Text.BackdropType.DROP_SHADOW_TOP_CENTER);
            t.setBackdropColor(0.5f, 0.25f, 0.125f, 1);
            t.setBackdropOffset(0.125f, -0.375f);
            t.setAutoRotateToScreen(true);
            t.setPosition(-1, 2, -3);
            assertEquals("round trip", t.getText());
            assertEquals(DEJAVU, t.getFont());
            assertEquals(3.25f, t.getCharacterSize());
            assertEquals(1f, t.getCharacterAspectRatio());
            assertEquals(Text.CharacterSizeMode.OBJECT_COORDS_WITH_MAXIMUM_SCREEN_SIZE_CAPPED_BY_FONT_HEIGHT,
                    t.getCharacterSizeMode());
            assertEquals(12f, t.getMaximumWidth());
            assertEquals(-1f, t.getMaximumHeight());
            assertEquals(Text.Layout.VERTICAL, t.getLayout());
            assertEquals(Text.AlignmentType.RIGHT_CENTER, t.getAlignment());
            assertEquals(Text.AxisAlignment.USER_DEFINED_ROTATION, t.getAxisAlignment());
            assertEquals(Text.BackdropType.DROP_SHADOW_TOP_CENTER, t.getBackdropType());
            assertArrayEquals(new float[] {0.5f, 0.25f, 0.125f, 1}, t.getBackdropColor());
            assertArrayEquals(new float[] {0.125f, -0.375f}, t.getBackdropOffset());
            assertTrue(t.getAutoRotateToScreen());
            assertArrayEquals(new float[] {-1, 2, -3}, t.getPosition());
            float[] out = {8, 8, 8, 8, 8};
            t.getBackdropColor(out, 1);
            assertArrayEquals(new float[] {8, 0.5f, 0.25f, 0.125f, 1}, out, "backdrop colour at offset 1");
            t.getPosition(out, 0);
            assertArrayEquals(new float[] {-1, 2, -3, 0.125f, 1}, out, "position at offset 0");
            t.getBackdropOffset(out, 3);
            assertArrayEquals(new float[] {-1, 2, -3, 0.125f, -0.375f}, out, "backdrop offset at offset 3");
            t.setAutoRotateToScreen(false);
            assertFalse(t.getAutoRotateToScreen(), "turned off again");

            TextProbe.changeNatively(t.handle());
            assertEquals(2.5f, t.getCharacterSize(), "set natively");
            assertEquals(0.5f, t.getCharacterAspectRatio(), "set natively");
            assertEquals(Text.CharacterSizeMode.SCREEN_COORDS, t.getCharacterSizeMode(), "set natively");
            assertEquals(7f, t.getMaximumWidth(), "set natively");
            assertEquals(3f, t.getMaximumHeight(), "set natively");
            assertEquals(Text.Layout.RIGHT_TO_LEFT, t.getLayout(), "set natively");
            assertEquals(Text.AlignmentType.CENTER_TOP, t.getAlignment(), "set natively");
            assertEquals(Text.AxisAlignment.XZ_PLANE, t.getAxisAlignment(), "set natively");
            assertEquals(Text.BackdropType.OUTLINE, t.getBackdropType(), "set natively");
            assertArrayEquals(new float[] {0.25f, 0.5f, 0.75f, 1}, t.getBackdropColor(), "set natively");
            assertArrayEquals(new float[] {-0.25f, 0.5f}, t.getBackdropOffset(), "set natively");
            assertTrue(t.getAutoRotateToScreen(), "set natively");
            assertArrayEquals(new float[] {4, 5, 6}, t.getPosition(), "set natively");
            assertArrayEquals(new float[] {0.5f, 0, 1, 0.5f}, t.getColor(), "set natively");
        }
    }

    /** Strings read back as they were set: every character, those above U+FFFF included. */
    @ParameterizedTest
    @MethodSource("texts")
    void aLabelsTextReadsBackAsItWasSet(String text) {
        try (Text t = new Text()) {
            t.setText(text);
            assertEquals(text, t.getText(), "code points " + Arrays.toString(text.codePoints().toArray()));
        }
    }

    static Stream<String> texts() {
        return Stream.of("", "plain ASCII", "nul \u0000 inside", "\u00e9t\u00e9 \u20ac \u6771\u4eac",
                "\ud83d\ude00 emoji, \ud834\udd1e clef", "\uffff\u0800\u07ff\u0080",
                "x".repeat(100_000) + "\ud83d\ude00");
    }

    @Test
    void textThatNativeCodeStoredReadsBackCharacterByCharacter() {
        try (Text t = new Text()) {
            TextProbe.setCodePointsNatively(t.handle(), new int[] {'a', 0x1F600, 0, 0x10FFFF});
            assertEquals("a\ud83d\ude00\u0000\udbff\udfff", t.getText());
            // Elements that are no character: a surrogate on its own, beyond U+10FFFF.
            TextProbe.setCodePointsNatively(t.handle(), new int[] {0xD83D, 'b', 0xDE00, 0x110000, -1});
            assertEquals("\ufffdb\ufffd\ufffd\ufffd", t.getText());
        }
    }

    /**
     * An integer that names no constant, stored natively, is reported as the label's state: an
     * IllegalStateException naming it, not null or some other constant. The integers lie within
     * each osgText enumeration's range of values (AxisAlignment's constants fill its range).
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("unnamedValues")
    void anIntegerThatNamesNoConstantIsAnIllegalState(String setter, int value,
            Function<Text, Object> getter) {
        try (Text t = new Text()) {
            Raw.call(Text.class, setter, t.handle(), value);
            IllegalStateException e = assertThrows(IllegalStateException.class, () -> getter.apply(t),
                    setter + "(" + value + ")");
            assertTrue(e.getMessage().contains(Integer.toString(value)), "message: " + e.getMessage());
        }
    }

    static Stream<Arguments> unnamedValues() {
        return Stream.of(
                Arguments.of("native_setCharacterSizeMode", 3,
                        (Function<Text, Object>) Text::getCharacterSizeMode),
                Arguments.of("native_setLayout", 3, (Function<Text, Object>) Text::getLayout),
                Arguments.of("native_setAlignment", 15,
                        (Function<Text, Object>) Text::getAlignment),
                Arguments.of("native_setBackdropType", 10,
                        (Function<Text, Object>) Text::getBackdropType));
    }

    /** What every getter of the feature reads, to show that a bad call changed nothing. */
    private static List<Object> state(Feature f) {
        List<Object> s = new ArrayList<>();
        s.add(Arrays.toString(f.getColor()));
        if (f instanceof Point3D) {
            Point3D p = (Point3D) f;
            s.add(Arrays.toString(p.getPosition()));
            s.add(p.getPointSize());
        } else if (f instanceof PointSet3D) {
            PointSet3D set = (PointSet3D) f;
            float[] all = new float[3 * set.getNumPoints()];
            set.getPoints(0, all, 0, all.length);
            s.add(Arrays.toString(all));
            s.add(set.getPointSize());
        } else {
            Text t = (Text) f;
            s.add(Arrays.toString(t.getPosition()));
            s.add(Arrays.toString(t.getBackdropColor()));
        }
        return s;
    }

    private static Supplier<Feature> point() {
        return () -> {
            Point3D p = new Point3D();
            p.setPosition(1, 2, 3);
            p.setPointSize(2);
            return p;
        };
    }

    private static Supplier<Feature> set() {
        return () -> {
            PointSet3D s = new PointSet3D();
            s.addPoints(new float[] {1, 2, 3, 4, 5, 6}, 0, 6);
            s.setPointSize(2);
            return s;
        };
    }

    private static Supplier<Feature> label() {
        return () -> {
            Text t = new Text();
            t.setPosition(1, 2, 3);
            return t;
        };
    }

    private static Arguments bad(String name, Supplier<Feature> create, Class<? extends Throwable> thrown,
            BiConsumer<Feature, float[]> call) {
        return Arguments.of(name, create, thrown, call);
    }

    /** Every bad call: public methods checked in Java, then the natives called directly. */
    static Stream<Arguments> badCalls() {
        Class<? extends Throwable> npe = NullPointerException.class;
        Class<? extends Throwable> ioobe = IndexOutOfBoundsException.class;
        Class<? extends Throwable> iae = IllegalArgumentException.class;
        List<Arguments> rows = new ArrayList<>();
        for (Supplier<Feature> kind : List.of(point(), set(), label())) {
            rows.add(bad("getColor(null, 0)", kind, npe, (f, a) -> f.getColor(null, 0)));
            rows.add(bad("getColor(a, -1)", kind, ioobe, (f, a) -> f.getColor(a, -1)));
            rows.add(bad("getColor(a, length - 3)", kind, ioobe, (f, a) -> f.getColor(a, a.length - 3)));
            rows.add(bad("getColor(a, MAX_VALUE)", kind, ioobe, (f, a) -> f.getColor(a, Integer.MAX_VALUE)));
            rows.add(bad("getColor(new float[3], 0)", kind, ioobe, (f, a) -> f.getColor(new float[3], 0)));
            rows.add(bad("native_getColor(a, length - 3)", kind, ioobe,
                    (f, a) -> Raw.call(Feature.class, "native_getColor", f.handle(), a, a.length - 3)));
            rows.add(bad("native_getColor(a, -1)", kind, ioobe,
                    (f, a) -> Raw.call(Feature.class, "native_getColor", f.handle(), a, -1)));
            rows.add(bad("native_getColor(null, 0)", kind, npe,
                    (f, a) -> Raw.call(Feature.class, "native_getColor", f.handle(), null, 0)));
        }
        rows.add(bad("Point3D.getPosition(null, 0)", point(), npe, (f, a) -> ((Point3D) f).getPosition(null, 0)));
        rows.add(bad("Point3D.getPosition(a, length - 2)", point(), ioobe,
                (f, a) -> ((Point3D) f).getPosition(a, a.length - 2)));
        rows.add(bad("Point3D.native_getPosition(a, length - 2)", point(), ioobe,
                (f, a) -> Raw.call(Point3D.class, "native_getPosition", f.handle(), a, a.length - 2)));
        rows.add(bad("PointSet3D.getPointPosition(-1)", set(), ioobe, (f, a) -> ((PointSet3D) f).getPointPosition(-1)));
        rows.add(bad("PointSet3D.getPointPosition(2)", set(), ioobe, (f, a) -> ((PointSet3D) f).getPointPosition(2)));
        rows.add(bad("PointSet3D.getPointPosition(0, a, length - 2)", set(), ioobe,
                (f, a) -> ((PointSet3D) f).getPointPosition(0, a, a.length - 2)));
        rows.add(bad("PointSet3D.getPointPosition(0, null, 0)", set(), npe,
                (f, a) -> ((PointSet3D) f).getPointPosition(0, null, 0)));
        rows.add(bad("Text.getPosition(a, -1)", label(), ioobe, (f, a) -> ((Text) f).getPosition(a, -1)));
        rows.add(bad("Text.getBackdropColor(null, 0)", label(), npe, (f, a) -> ((Text) f).getBackdropColor(null, 0)));
        rows.add(bad("Text.getBackdropColor(a, length - 1)", label(), ioobe,
                (f, a) -> ((Text) f).getBackdropColor(a, a.length - 1)));
        rows.add(bad("Text.native_getBackdropColor(a, length - 1)", label(), ioobe,
                (f, a) -> Raw.call(Text.class, "native_getBackdropColor", f.handle(), a, a.length - 1)));
        rows.add(bad("Text.getBackdropOffset(null, 0)", label(), npe, (f, a) -> ((Text) f).getBackdropOffset(null, 0)));
        rows.add(bad("Text.getBackdropOffset(a, length - 1)", label(), ioobe,
                (f, a) -> ((Text) f).getBackdropOffset(a, a.length - 1)));
        rows.add(bad("Text.native_getBackdropOffset(a, length - 1)", label(), ioobe,
                (f, a) -> Raw.call(Text.class, "native_getBackdropOffset", f.handle(), a, a.length - 1)));
        rows.add(bad("Text.native_getPosition(null, 0)", label(), npe,
                (f, a) -> Raw.call(Text.class, "native_getPosition", f.handle(), null, 0)));
        float[] refused = {0f, -0f, -1f, Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY,
            -Float.MIN_VALUE};
        for (float size : refused) {
            rows.add(bad("Point3D.setPointSize(" + size + ")", point(), iae,
                    (f, a) -> ((Point3D) f).setPointSize(size)));
            rows.add(bad("PointSet3D.setPointSize(" + size + ")", set(), iae,
                    (f, a) -> ((PointSet3D) f).setPointSize(size)));
            rows.add(bad("Point3D.native_setPointSize(" + size + ")", point(), iae,
                    (f, a) -> Raw.call(Point3D.class, "native_setPointSize", f.handle(), size)));
            rows.add(bad("PointSet3D.native_setPointSize(" + size + ")", set(), iae,
                    (f, a) -> Raw.call(PointSet3D.class, "native_setPointSize", f.handle(), size)));
        }
        return rows.stream();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badCalls")
    void aBadCallThrowsAndChangesNothing(String name, Supplier<Feature> create,
            Class<? extends Throwable> thrown, BiConsumer<Feature, float[]> call) {
        try (Feature f = create.get()) {
            List<Object> before = state(f);
            float[] out = new float[8];
            Arrays.fill(out, 42);
            assertThrows(thrown, () -> call.accept(f, out), name);
            float[] untouched = new float[8];
            Arrays.fill(untouched, 42);
            assertArrayEquals(untouched, out, name + ": the array");
            assertEquals(before, state(f), name + ": the feature");
        }
    }

    @Test
    void aSizeThatTheNativeRefusesLeavesNoPointOnANewFeature() {
        Consumer<Feature> check = f -> {
            assertThrows(IllegalArgumentException.class,
                    () -> Raw.call(f.getClass(), "native_setPointSize", f.handle(), Float.NaN));
            assertEquals(0f, PointProbe.pointOnStateSet(f.handle()), f + ": an osg::Point after a refusal");
        };
        try (Point3D p = new Point3D(); PointSet3D s = new PointSet3D()) {
            check.accept(p);
            check.accept(s);
        }
    }
}

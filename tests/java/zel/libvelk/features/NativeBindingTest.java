package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Method;
import java.util.Arrays;
import java.util.Set;
import java.util.TreeSet;
import java.util.function.Consumer;
import java.util.function.LongFunction;
import java.util.function.Supplier;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import zel.libvelk.features.probe.PointProbe;
import zel.libvelk.features.probe.PointSetProbe;
import zel.libvelk.features.probe.SceneProbe;
import zel.libvelk.features.probe.TextProbe;

/** Each native binds by its JNI name and does what it names, read back through OpenSceneGraph. */
class NativeBindingTest {
    static final String DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    @Test
    void thePeersDeclareExactlyTheLibrarysNatives() {
        Set<String> declared = Raw.natives().stream()
                .map(m -> m.getDeclaringClass().getSimpleName() + "." + m.getName())
                .collect(Collectors.toCollection(TreeSet::new));
        Set<String> expected = new TreeSet<>(Set.of(
                "Feature.native_dispose", "Feature.native_setColor",
                "Point3D.native_createPoint3D", "Point3D.native_setPosition",
                "PointSet3D.native_createPointSet3D", "PointSet3D.native_addPoint",
                "PointSet3D.native_removePoint", "PointSet3D.native_changuePointPositionbyIndex",
                "PointSet3D.native_getNumPoints", "PointSet3D.native_addPoints",
                "PointSet3D.native_addPointsBuffer", "PointSet3D.native_setPoints",
                "PointSet3D.native_setPointsBuffer", "PointSet3D.native_setPointPositions",
                "PointSet3D.native_setPointPositionsBuffer", "PointSet3D.native_removePoints",
                "PointSet3D.native_getPoints", "PointSet3D.native_getPointsBuffer",
                "Text.native_createText", "Text.native_setText", "Text.native_setFont",
                "Text.native_setCharacterSize", "Text.native_setCharacterSizeMode",
                "Text.native_setMaximumWidth", "Text.native_setMaximumHeight",
                "Text.native_setLayout", "Text.native_setAlignment", "Text.native_setAxisAlignment",
                "Text.native_setAutoRotateToScreen", "Text.native_setBackdropType",
                "Text.native_setBackdropOffset", "Text.native_setBackdropColor",
                "Text.native_setPosition"));
        assertEquals(expected, declared, "natives declared by the peers");
    }

    static Stream<Arguments> newFeatures() {
        return Stream.of(
                Arguments.of("Point3D", (Supplier<Feature>) Point3D::new),
                Arguments.of("PointSet3D", (Supplier<Feature>) PointSet3D::new),
                Arguments.of("Text", (Supplier<Feature>) Text::new));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("newFeatures")
    void createGivesANodeOfItsClassHeldOnceByJava(String cls, Supplier<Feature> create) {
        try (Feature f = create.get()) {
            long h = f.handle();
            assertNotEquals(0L, h, "handle of a new " + cls);
            assertEquals(cls, SceneProbe.featureClass(h), "class behind the handle");
            assertEquals("Geode", SceneProbe.className(h), "className() of a " + cls);
            assertEquals(1, SceneProbe.referenceCount(h), "reference count of a new " + cls);
            assertEquals(1, SceneProbe.drawableCount(h), "drawables of a new " + cls);
        }
    }

    @Test
    void aNewPointIsYellowAtTheOrigin() {
        try (Point3D p = new Point3D()) {
            assertArrayEquals(new float[] {0, 0, 0}, PointProbe.position(p.handle()), "position");
            assertArrayEquals(new float[] {1, 1, 0, 1}, PointProbe.color(p.handle()), "colour");
        }
    }

    @Test
    void setPositionMovesThePointKeepingTheOrderOfTheComponents() {
        try (Point3D p = new Point3D()) {
            p.setPosition(1, 2, 3);
            assertArrayEquals(new float[] {1, 2, 3}, PointProbe.position(p.handle()), "after (1, 2, 3)");
            p.setPosition(-4.5f, Float.MAX_VALUE, -0f);
            assertArrayEquals(new float[] {-4.5f, Float.MAX_VALUE, -0f},
                    PointProbe.position(p.handle()), "after a second move");
        }
    }

    static Stream<Arguments> colourReaders() {
        return Stream.of(
                Arguments.of("Point3D", (Supplier<Feature>) Point3D::new,
                        (LongFunction<float[]>) PointProbe::color),
                Arguments.of("PointSet3D", (Supplier<Feature>) PointSet3D::new,
                        (LongFunction<float[]>) PointSetProbe::drawnColor),
                Arguments.of("Text", (Supplier<Feature>) Text::new,
                        (LongFunction<float[]>) TextProbe::color));
    }

    /** The one colour native reaches each class's own setColor, components in order, unclamped. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("colourReaders")
    void setColorReachesTheClassesOwnColour(String cls, Supplier<Feature> create,
            LongFunction<float[]> drawn) {
        try (Feature f = create.get()) {
            float[] wanted = {0.25f, 0.5f, 0.75f, 0.125f};
            assertFalse(Arrays.equals(wanted, drawn.apply(f.handle())), "default colour of " + cls);
            f.setColor(wanted[0], wanted[1], wanted[2], wanted[3]);
            assertArrayEquals(wanted, drawn.apply(f.handle()), "drawn colour of " + cls);
            assertArrayEquals(wanted, PointProbe.color(f.handle()),
                    "Feature::getColor of " + cls);

            float[] outside = {-0.5f, 2f, 100f, -7f};
            f.setColor(outside[0], outside[1], outside[2], outside[3]);
            assertArrayEquals(outside, drawn.apply(f.handle()), "colour outside 0..1 on " + cls);
        }
    }

    /** One row per Text setter: the change, and what the drawable must hold afterwards. */
    static Stream<Arguments> textSetters() {
        return Stream.of(
                row("setText", t -> t.setText("label"),
                        h -> TextProbe.codePoints(h), new int[] {'l', 'a', 'b', 'e', 'l'}),
                row("setFont", t -> t.setFont(DEJAVU), TextProbe::fontFile, DEJAVU),
                row("setCharacterSize", t -> t.setCharacterSize(3.5f),
                        h -> TextProbe.sizes(h)[0], 3.5f),
                row("setCharacterSizeMode",
                        t -> t.setCharacterSizeMode(Text.CharacterSizeMode.SCREEN_COORDS),
                        h -> TextProbe.enumerations(h)[0], 1),
                row("setMaximumWidth", t -> t.setMaximumWidth(12.5f),
                        h -> TextProbe.sizes(h)[2], 12.5f),
                row("setMaximumHeight", t -> t.setMaximumHeight(7.25f),
                        h -> TextProbe.sizes(h)[3], 7.25f),
                row("setLayout", t -> t.setLayout(Text.Layout.VERTICAL),
                        h -> TextProbe.enumerations(h)[1], 2),
                row("setAlignment",
                        t -> t.setAlignment(Text.AlignmentType.RIGHT_BOTTOM_BASE_LINE),
                        h -> TextProbe.enumerations(h)[2], 14),
                row("setAxisAlignment", t -> t.setAxisAlignment(Text.AxisAlignment.SCREEN),
                        h -> TextProbe.enumerations(h)[3], 6),
                row("setAutoRotateToScreen", t -> t.setAutoRotateToScreen(true),
                        TextProbe::autoRotateToScreen, true),
                row("setBackdropType", t -> t.setBackdropType(Text.BackdropType.OUTLINE),
                        h -> TextProbe.enumerations(h)[4], 8),
                row("setBackdropOffset", t -> t.setBackdropOffset(0.25f, -0.5f),
                        h -> Arrays.copyOfRange(TextProbe.sizes(h), 4, 6),
                        new float[] {0.25f, -0.5f}),
                row("setBackdropColor", t -> t.setBackdropColor(0.1f, 0.2f, 0.3f, 0.4f),
                        TextProbe::backdropColor, new float[] {0.1f, 0.2f, 0.3f, 0.4f}),
                row("setPosition", t -> t.setPosition(1, 2, 3), TextProbe::position,
                        new float[] {1, 2, 3}),
                row("setColor", t -> t.setColor(0.5f, 0.25f, 0, 1), TextProbe::color,
                        new float[] {0.5f, 0.25f, 0, 1}));
    }

    private static Arguments row(String setter, Consumer<Text> change, LongFunction<Object> read,
            Object expected) {
        return Arguments.of(setter, change, read, expected);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("textSetters")
    void eachTextSetterChangesTheDrawable(String setter, Consumer<Text> change,
            LongFunction<Object> read, Object expected) {
        try (Text t = new Text()) {
            Object before = read.apply(t.handle());
            assertFalse(Arrays.deepEquals(new Object[] {expected}, new Object[] {before}),
                    setter + ": the fresh label already holds " + show(expected));
            change.accept(t);
            Object after = read.apply(t.handle());
            assertTrue(Arrays.deepEquals(new Object[] {expected}, new Object[] {after}),
                    setter + ": expected " + show(expected) + " but the drawable holds " + show(after));
        }
    }

    private static String show(Object value) {
        String s = Arrays.deepToString(new Object[] {value});
        return s.substring(1, s.length() - 1);
    }

    @Test
    void aNewLabelHasOneTextDrawableWithOsgTextsDefaults() {
        try (Text t = new Text()) {
            long h = t.handle();
            assertTrue(TextProbe.hasOneTextDrawable(h), "one osgText::Text drawable");
            assertArrayEquals(new int[0], TextProbe.codePoints(h), "text of a new label");
            assertTrue(TextProbe.usesDefaultFont(h), "a new label uses osgText's default font");
            assertArrayEquals(new int[] {0, 0, 9, 0, 9}, TextProbe.enumerations(h),
                    "size mode, layout, alignment (BASE_LINE), axis, backdrop (NONE)");
            assertFalse(TextProbe.autoRotateToScreen(h), "auto-rotation of a new label");
        }
    }

    @Test
    void setCharacterSizeResetsTheAspectRatioToOne() {
        try (Text t = new Text()) {
            TextProbe.setAspectRatioOnDrawable(t.handle(), 2.5f);
            assertEquals(2.5f, TextProbe.sizes(t.handle())[1], "aspect ratio set on the drawable");
            t.setCharacterSize(4);
            float[] sizes = TextProbe.sizes(t.handle());
            assertEquals(4f, sizes[0], "character height");
            assertEquals(1f, sizes[1], "aspect ratio after setCharacterSize");
        }
    }

    @Test
    void setAutoRotateToScreenTurnsOffAgain() {
        try (Text t = new Text()) {
            t.setAutoRotateToScreen(true);
            t.setAutoRotateToScreen(false);
            assertFalse(TextProbe.autoRotateToScreen(t.handle()), "auto-rotation after true, false");
        }
    }

    /** The create natives called directly: each binds and returns a live node. */
    @Test
    void everyCreateNativeReturnsALiveHandle() {
        for (Method m : Raw.natives()) {
            if (m.getName().startsWith("native_create")) {
                long h = (Long) Raw.invoke(m);
                assertNotEquals(0L, h, m.getName() + " returned handle 0");
                Raw.call(Feature.class, "native_dispose", h);
            }
        }
    }
}

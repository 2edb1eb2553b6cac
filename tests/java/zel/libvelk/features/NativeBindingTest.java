package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.function.Consumer;
import java.util.function.LongFunction;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.MethodSource;
import zel.libvelk.features.probe.FeatureKind;
import zel.libvelk.features.probe.PointProbe;
import zel.libvelk.features.probe.SceneProbe;
import zel.libvelk.features.probe.TextProbe;

/** Each native binds by its JNI name and does what it names, read back through OpenSceneGraph. */
class NativeBindingTest {
    static final String DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    /**
     * The library exports exactly the natives that the peers declare, by their JNI names: a kind that FeatureKind forgot shows here as exported
     * symbols that no listed peer declares, and a native declared but not built as a peer's
     * native with no symbol.
     */
    @Test
    void theLibraryExportsExactlyTheNativesOfThePeers() throws Exception {
        String library = System.getProperty("velk.features.library.file");
        String nm = System.getProperty("velk.nm");
        assertNotNull(library, "-Dvelk.features.library.file names the built library");
        Process p = new ProcessBuilder(nm, "-D", "--defined-only", library)
                .redirectErrorStream(true).start();
        List<String> lines;
        try (BufferedReader out = new BufferedReader(
                new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8))) {
            lines = out.lines().collect(Collectors.toList());
        }
        assertEquals(0, p.waitFor(), nm + " on " + library + ": " + lines);
        Set<String> exported = lines.stream()
                .map(line -> line.substring(line.lastIndexOf(' ') + 1))
                .filter(symbol -> symbol.startsWith("Java_"))
                .collect(Collectors.toCollection(TreeSet::new));
        // The loader's own native (the library's version) besides the peers'.
        Stream<Method> loader = Arrays.stream(NativeLibrary.class.getDeclaredMethods())
                .filter(m -> Modifier.isNative(m.getModifiers()));
        Set<String> declared = Stream.concat(Raw.natives().stream(), loader)
                .map(m -> "Java_" + jniMangle(m.getDeclaringClass().getName()) + "_"
                        + jniMangle(m.getName()))
                .collect(Collectors.toCollection(TreeSet::new));
        assertEquals(declared, exported, "Java_ symbols of " + library);
    }

    /** A name as JNI spells it in a native's symbol: '.' as '_', '_' as "_1", others escaped. */
    private static String jniMangle(String name) {
        StringBuilder out = new StringBuilder();
        for (char c : name.toCharArray()) {
            if (c == '.' || c == '/') {
                out.append('_');
            } else if (c == '_') {
                out.append("_1");
            } else if (c == ';') {
                out.append("_2");
            } else if (c == '[') {
                out.append("_3");
            } else if (c < 0x80 && Character.isLetterOrDigit(c)) {
                out.append(c);
            } else {
                out.append(String.format("_0%04x", (int) c));
            }
        }
        return out.toString();
    }

    @ParameterizedTest(name = "{0}")
    @EnumSource(FeatureKind.class)
    void createGivesANodeOfItsClassHeldOnceByJava(FeatureKind cls) {
        try (Feature f = cls.create()) {
            long h = f.handle();
            assertNotEquals(0L, h, "handle of a new " + cls);
            assertEquals(cls.peer(), f.getClass(), "class of the peer");
            assertEquals(cls.toString(), SceneProbe.featureClass(h), "class behind the handle");
            assertEquals("Geode", SceneProbe.className(h), "className() of a " + cls);
            assertEquals(1, SceneProbe.referenceCount(h), "reference count of a new " + cls);
            assertEquals(1, SceneProbe.drawableCount(h), "drawables of a new " + cls);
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

    /** The one colour native reaches each class's own setColor, components in order, unclamped. */
    @ParameterizedTest(name = "{0}")
    @EnumSource(FeatureKind.class)
    void setColorReachesTheClassesOwnColour(FeatureKind cls) {
        LongFunction<float[]> drawn = cls::drawnColor;
        try (Feature f = cls.create()) {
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

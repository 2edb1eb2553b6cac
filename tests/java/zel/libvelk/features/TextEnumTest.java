package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertSame;

import java.lang.reflect.Field;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.BiConsumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import zel.libvelk.features.probe.TextProbe;

/**
 * The Java enums against osgText's C++ enumerators, which the probe compiles from the installed
 * headers: names, order and values can never drift apart unnoticed.
 */
class TextEnumTest {
    /** One row per enumeration: its Java class, the setter, and its slot in
     *  TextProbe.enumerations, and the native that takes its raw int. */
    static Stream<Arguments> enumerations() {
        return Stream.of(
                row(Text.CharacterSizeMode.class, 0, "native_setCharacterSizeMode",
                        (t, e) -> t.setCharacterSizeMode((Text.CharacterSizeMode) e)),
                row(Text.Layout.class, 1, "native_setLayout",
                        (t, e) -> t.setLayout((Text.Layout) e)),
                row(Text.AlignmentType.class, 2, "native_setAlignment",
                        (t, e) -> t.setAlignment((Text.AlignmentType) e)),
                row(Text.AxisAlignment.class, 3, "native_setAxisAlignment",
                        (t, e) -> t.setAxisAlignment((Text.AxisAlignment) e)),
                row(Text.BackdropType.class, 4, "native_setBackdropType",
                        (t, e) -> t.setBackdropType((Text.BackdropType) e)));
    }

    private static Arguments row(Class<? extends Enum<?>> type, int slot, String nativeName,
            BiConsumer<Text, Enum<?>> setter) {
        return Arguments.of(type.getSimpleName(), type, slot, nativeName, setter);
    }

    /** The C++ enumerators of one enumeration, by name, in declaration order. */
    private static Map<String, Integer> cpp(String enumeration) {
        String[] names = TextProbe.enumeratorNames(enumeration);
        int[] values = TextProbe.enumeratorValues(enumeration);
        assertNotNull(names, "the probe knows " + enumeration);
        Map<String, Integer> byName = new LinkedHashMap<>();
        for (int i = 0; i < names.length; i++) byName.put(names[i], values[i]);
        return byName;
    }

    private static int value(Enum<?> constant) {
        try {
            Field f = constant.getDeclaringClass().getDeclaredField("value");
            f.setAccessible(true);
            return f.getInt(constant);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(constant.getDeclaringClass() + " has no int field value", e);
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("enumerations")
    void everyJavaConstantCarriesTheValueOfItsCppEnumerator(String name,
            Class<? extends Enum<?>> type, int slot, String nativeName, BiConsumer<Text, Enum<?>> setter) {
        Map<String, Integer> cpp = cpp(name);
        List<String> javaNames = new ArrayList<>();
        for (Enum<?> constant : type.getEnumConstants()) {
            javaNames.add(constant.name());
            Integer expected = cpp.get(constant.name());
            assertNotNull(expected, name + "." + constant.name() + " names no C++ enumerator; C++ has "
                    + cpp.keySet());
            assertEquals(expected.intValue(), value(constant),
                    name + "." + constant.name() + " carries a value other than osgText's");
        }
        // Aliases (two names, one value) are no constants of their own in Java.
        List<String> distinct = new ArrayList<>();
        List<Integer> seen = new ArrayList<>();
        cpp.forEach((n, v) -> {
            if (!seen.contains(v)) {
                seen.add(v);
                distinct.add(n);
            }
        });
        assertEquals(distinct, javaNames, name + ": Java constants against C++ enumerators, in order");
    }

    @Test
    void baseLineIsTheAliasOsgTextDeclares() {
        assertSame(Text.AlignmentType.LEFT_BASE_LINE, Text.AlignmentType.BASE_LINE, "BASE_LINE alias");
        assertEquals(cpp("AlignmentType").get("BASE_LINE").intValue(),
                value(Text.AlignmentType.BASE_LINE), "BASE_LINE against C++");
    }

    /** Every constant, through its public setter, lands in the drawable as the C++ value. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("enumerations")
    void everyConstantReachesTheDrawable(String name, Class<? extends Enum<?>> type, int slot,
            String nativeName, BiConsumer<Text, Enum<?>> setter) {
        Map<String, Integer> cpp = cpp(name);
        try (Text t = new Text()) {
            for (Enum<?> constant : type.getEnumConstants()) {
                setter.accept(t, constant);
                int stored = TextProbe.enumerations(t.handle())[slot];
                assertEquals(cpp.get(constant.name()).intValue(), stored,
                        "drawable after " + name + "." + constant.name());
            }
        }
    }

    /** Integers that name no enumerator pass through the raw native unchanged. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("enumerations")
    void integersOutsideTheEnumerationReachTheDrawableUnchanged(String name,
            Class<? extends Enum<?>> type, int slot, String nativeName, BiConsumer<Text, Enum<?>> setter) {
        try (Text t = new Text()) {
            for (int raw : new int[] {99, -1, 1 << 20}) {
                Raw.call(Text.class, nativeName, t.handle(), raw);
                int[] stored = TextProbe.enumerations(t.handle());
                assertEquals(raw, stored[slot], nativeName + "(" + raw + "); drawable holds "
                        + Arrays.toString(stored));
            }
        }
    }
}

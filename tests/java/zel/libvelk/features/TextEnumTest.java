package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import zel.libvelk.features.probe.FeatureKind;
import zel.libvelk.features.probe.PeerMethods;
import zel.libvelk.features.probe.TextEnumeration;
import zel.libvelk.features.probe.TextProbe;

/**
 * The Java enums against osgText's C++ enumerators, which the probe compiles from the installed
 * headers: names, order and values can never drift apart unnoticed. Integers that name no
 * enumerator are the hardening tests' (HostileInputTest).
 */
class TextEnumTest {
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
    @EnumSource(TextEnumeration.class)
    void everyJavaConstantCarriesTheValueOfItsCppEnumerator(TextEnumeration e) {
        String name = e.toString();
        Class<? extends Enum<?>> type = e.type();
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
    @EnumSource(TextEnumeration.class)
    void everyConstantReachesTheDrawable(TextEnumeration e) {
        String name = e.toString();
        Map<String, Integer> cpp = cpp(name);
        try (Text t = new Text()) {
            for (Enum<?> constant : e.type().getEnumConstants()) {
                e.set(t, constant);
                int stored = TextProbe.enumerations(t.handle())[e.slot()];
                assertEquals(cpp.get(constant.name()).intValue(), stored,
                        "drawable after " + name + "." + constant.name());
            }
        }
    }

    /**
     * Every enum parameter of a public method of a peer has its row in TextEnumeration, which
     * the tests above and the hostile integers of the hardening tests walk.
     */
    @Test
    void everyEnumParameterOfThePeersHasARow() {
        Set<Class<?>> listed = new HashSet<>();
        for (TextEnumeration e : TextEnumeration.values()) listed.add(e.type());
        List<String> missing = new ArrayList<>();
        for (FeatureKind kind : FeatureKind.values()) {
            for (Method m : PeerMethods.reachingTheNode(kind.peer())) {
                for (Class<?> type : m.getParameterTypes()) {
                    if (type.isEnum() && !listed.contains(type)) {
                        missing.add(kind + "." + m.getName() + " takes " + type.getName());
                    }
                }
            }
        }
        assertTrue(missing.isEmpty(), "enums with no row in TextEnumeration: " + missing);
    }
}

package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;
import zel.libvelk.features.probe.TextProbe;
import zel.libvelk.features.probe.TextStrings;

/**
 * Strings reach osgText as their Unicode characters, one code point each; font names reach font
 * loading in UTF-8, as the file system spells them.
 */
class TextStringsTest {
    static final String DEJAVU = NativeBindingTest.DEJAVU;

    static Stream<TextStrings.Case> strings() {
        return TextStrings.cases().stream();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("strings")
    void setTextGivesTheLabelTheStringsCodePoints(TextStrings.Case c) {
        try (Text t = new Text()) {
            t.setText("previous");
            t.setText(c.value());
            int[] stored = TextProbe.codePoints(t.handle());
            assertArrayEquals(c.codePoints(), stored, () -> c.name() + ": expected "
                    + hex(c.codePoints()) + " but osgText holds " + hex(stored));
        }
    }

    /** A long string of every kind of character arrives whole, each character once. */
    @Test
    void aLongMixedStringArrivesWhole() {
        StringBuilder b = new StringBuilder();
        String[] kinds = {"a", "\u0000", "\u00e9", "\u20ac", "\u4e2d", "\ud83d\ude00"};
        for (int i = 0; b.length() < 20_000; i++) {
            b.append(kinds[i % kinds.length]).append((char) ('a' + i % 26));
        }
        b.setLength(20_000);
        String text = b.toString();
        assertTrue(!Character.isHighSurrogate(text.charAt(text.length() - 1)), "no pair cut at the end");
        int[] expected = text.codePoints().toArray();
        try (Text t = new Text()) {
            t.setText(text);
            int[] stored = TextProbe.codePoints(t.handle());
            assertEquals(expected.length, stored.length, "characters osgText holds for a "
                    + text.length() + "-unit string");
            assertArrayEquals(expected, stored, "characters of a " + text.length() + "-unit string");
        }
    }

    @Test
    void nullIsRejectedBeforeTheLabelChanges() {
        try (Text t = new Text()) {
            t.setText("kept");
            t.setFont(DEJAVU);
            NullPointerException e = assertThrows(NullPointerException.class, () -> t.setText(null));
            assertTrue(String.valueOf(e.getMessage()).contains("text"), "message: " + e.getMessage());
            e = assertThrows(NullPointerException.class, () -> t.setFont(null));
            assertTrue(String.valueOf(e.getMessage()).contains("font"), "message: " + e.getMessage());
            assertArrayEquals("kept".codePoints().toArray(), TextProbe.codePoints(t.handle()),
                    "text after setText(null)");
            assertEquals(DEJAVU, TextProbe.fontFile(t.handle()), "font after setFont(null)");
        }
    }

    /** The raw native given a null string on a live label sets the empty string. */
    @Test
    void theRawNativeTakesNullAsTheEmptyString() {
        try (Text t = new Text(); Text reference = new Text()) {
            t.setText("gone");
            Raw.call(Text.class, "native_setText", t.handle(), null);
            assertArrayEquals(new int[0], TextProbe.codePoints(t.handle()), "text after a null");

            Raw.call(Text.class, "native_setFont", t.handle(), null);
            reference.setFont("");
            assertEquals(TextProbe.fontFile(reference.handle()), TextProbe.fontFile(t.handle()),
                    "a null font acts as the empty font name");
        }
    }

    @Test
    void aFontGivenByPathResolvesToThatFile() {
        try (Text t = new Text()) {
            t.setFont(DEJAVU);
            assertEquals(DEJAVU, TextProbe.fontFile(t.handle()), "font file of the label");
        }
    }

    /**
     * A font file whose path holds characters beyond ASCII, within the Basic Multilingual Plane or
     * above it, is found by the path that Java gives it: the label's font is that very file. The
     * copies live in a directory of their own, so that nothing else can answer to their names.
     */
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"Z\u00fcrich-\u6771\u4eac.ttf", "smile-\ud83d\ude00.ttf"})
    void aFontFileWithAUnicodePathLoadsThatFile(String name) throws IOException {
        assertEquals("UTF-8", System.getProperty("sun.jnu.encoding"),
                "the JVM must name files in UTF-8 (run it under a UTF-8 locale)");
        Path dir = Files.createTempDirectory("velk-font-\u00e9-");
        Path copy = dir.resolve(name);
        try {
            Files.copy(Path.of(DEJAVU), copy);
            try (Text t = new Text()) {
                t.setFont(copy.toString());
                assertEquals(copy.toString(), TextProbe.fontFile(t.handle()),
                        "font file of a label given " + copy);
            }
        } finally {
            Files.deleteIfExists(copy);
            Files.delete(dir);
        }
    }

    /**
     * An unknown name goes to osgText as it is, and the label gets what osgText makes of it: where
     * osgText finds nothing, its default font; where the font plugin substitutes a font (as
     * fontconfig does), that font.
     */
    @Test
    void anUnknownFontNameLeavesWhatOsgTextResolves() {
        String unknown = "no-such-font-velk-3f9c";
        try (Text t = new Text()) {
            t.setFont(unknown);
            String resolved = TextProbe.resolveFont(unknown);
            if (resolved == null) {
                assertTrue(TextProbe.usesDefaultFont(t.handle()),
                        "osgText finds no font for " + unknown + "; the label should keep the default, has "
                                + TextProbe.fontFile(t.handle()));
            } else {
                assertEquals(resolved, TextProbe.fontFile(t.handle()),
                        "osgText resolves " + unknown + " to " + resolved);
            }
            assertNotNull(TextProbe.codePoints(t.handle()), "label still readable");
        }
    }

    private static String hex(int[] values) {
        return Arrays.stream(values).mapToObj(v -> String.format("%04X", v))
                .reduce((a, b) -> a + " " + b).orElse("(none)");
    }
}

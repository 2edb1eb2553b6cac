package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import zel.libvelk.features.probe.TextProbe;

/**
 * Strings reach osgText as the JVM's modified UTF-8 bytes, unconverted: the one-argument
 * osgText::Text::setText stores each byte of the std::string as one code point, so the label's
 * code points are the bytes the native copied.
 */
class TextStringsTest {
    static final String DEJAVU = NativeBindingTest.DEJAVU;

    static Stream<Arguments> strings() {
        return Stream.of(
                Arguments.of("empty", "", new int[0]),
                Arguments.of("ASCII", "Hi 1", new int[] {0x48, 0x69, 0x20, 0x31}),
                Arguments.of("e acute", "\u00e9", new int[] {0xC3, 0xA9}),
                Arguments.of("U+0000 alone", "\u0000", new int[] {0xC0, 0x80}),
                Arguments.of("U+0000 inside", "a\u0000b", new int[] {0x61, 0xC0, 0x80, 0x62}),
                Arguments.of("euro sign", "\u20ac", new int[] {0xE2, 0x82, 0xAC}),
                Arguments.of("U+1D11E as a surrogate pair", "\ud834\udd1e",
                        new int[] {0xED, 0xA0, 0xB4, 0xED, 0xB4, 0x9E}));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("strings")
    void setTextHandsOverTheModifiedUtf8Bytes(String what, String text, int[] bytes) {
        try (Text t = new Text()) {
            t.setText("previous");
            t.setText(text);
            int[] stored = TextProbe.codePoints(t.handle());
            assertArrayEquals(bytes, stored, what + ": expected " + hex(bytes) + " but osgText holds "
                    + hex(stored));
        }
    }

    /** A long string of every kind of character arrives whole, against the JDK's own encoder. */
    @Test
    void aLongMixedStringArrivesWhole() throws IOException {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < 4000; i++) {
            b.append((char) ('a' + i % 26)).append('\u0000').append('\u00e9').append("\ud834\udd1e");
        }
        String text = b.toString();
        int[] expected = ModifiedUtf8.of(text);
        try (Text t = new Text()) {
            t.setText(text);
            int[] stored = TextProbe.codePoints(t.handle());
            assertEquals(expected.length, stored.length, "number of bytes osgText holds");
            assertArrayEquals(expected, stored, "bytes of a " + text.length() + "-char string");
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
        return Arrays.stream(values).mapToObj(v -> String.format("%02X", v))
                .reduce((a, b) -> a + " " + b).orElse("(none)");
    }
}

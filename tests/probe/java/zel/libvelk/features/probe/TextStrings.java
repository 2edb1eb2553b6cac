package zel.libvelk.features.probe;

import java.util.Arrays;
import java.util.List;
import java.util.stream.IntStream;

/**
 * Strings for a label, ordinary and hostile, each with the characters that the label must hold
 * for it: its code points, an unpaired surrogate as U+FFFD.
 */
public final class TextStrings {
    /** What an unpaired surrogate becomes. */
    public static final int REPLACEMENT = 0xFFFD;

    private TextStrings() {}

    /** A string and the code points that the label holds for it. */
    public record Case(String name, String value, int[] codePoints) {
        @Override
        public String toString() {
            return name;
        }
    }

    /** The cases, each a string that Java can hand over (no null: the public setters refuse it). */
    public static List<Case> cases() {
        StringBuilder mebibyte = new StringBuilder(1 << 20);
        while (mebibyte.length() < (1 << 20)) mebibyte.append("hostile input ");
        mebibyte.setLength(1 << 20);
        // Ten units a round, with a pair and both lone surrogates, up to 4100 units.
        String round = "a\u0000\u00e9\u20ac\ud83d\ude00\ud800z\udc00";
        int[] roundPoints = {'a', 0, 0xE9, 0x20AC, 0x1F600, REPLACEMENT, 'z', REPLACEMENT};
        int rounds = 410;
        return List.of(
                new Case("empty", "", new int[0]),
                new Case("ASCII", "Hi 1", new int[] {'H', 'i', ' ', '1'}),
                new Case("e acute", "\u00e9", new int[] {0xE9}),
                new Case("sharp s", "Stra\u00dfe", new int[] {'S', 't', 'r', 'a', 0xDF, 'e'}),
                new Case("euro sign", "5\u20ac", new int[] {'5', 0x20AC}),
                new Case("CJK", "\u4e2d\u6587", new int[] {0x4E2D, 0x6587}),
                new Case("two and three bytes", "\u00e9\u07ff\u0800\uffff",
                        new int[] {0xE9, 0x7FF, 0x800, 0xFFFF}),
                new Case("U+0000 alone", "\u0000", new int[] {0}),
                new Case("U+0000 inside", "before\u0000after",
                        "before\u0000after".codePoints().toArray()),
                new Case("U+1F600 as a surrogate pair", "\ud83d\ude00", new int[] {0x1F600}),
                new Case("U+10FFFF", "\udbff\udfff", new int[] {0x10FFFF}),
                new Case("above U+FFFF", "\ud83d\ude00 \ud800\udc00 \udbff\udfff",
                        new int[] {0x1F600, ' ', 0x10000, ' ', 0x10FFFF}),
                new Case("Zurich cafe", "Z\u00fcrich caf\u00e9",
                        new int[] {'Z', 0xFC, 'r', 'i', 'c', 'h', ' ', 'c', 'a', 'f', 0xE9}),
                new Case("lone high surrogate", "x\ud83dy", new int[] {'x', REPLACEMENT, 'y'}),
                new Case("lone low surrogate", "x\ude00y", new int[] {'x', REPLACEMENT, 'y'}),
                new Case("high surrogate at the end", "end\ud83d",
                        new int[] {'e', 'n', 'd', REPLACEMENT}),
                new Case("low before high", "\ude00\ud83d", new int[] {REPLACEMENT, REPLACEMENT}),
                new Case("1 MiB of ASCII", mebibyte.toString(), mebibyte.chars().toArray()),
                new Case("mixed, 4100 units", round.repeat(rounds),
                        IntStream.range(0, rounds).flatMap(i -> Arrays.stream(roundPoints)).toArray()));
    }
}

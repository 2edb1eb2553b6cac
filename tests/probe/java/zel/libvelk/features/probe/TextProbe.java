package zel.libvelk.features.probe;

import java.nio.charset.StandardCharsets;

/** Reads a label's osgText::Text drawable behind its handle, and osgText's enumerations. */
public final class TextProbe {
    static {
        System.loadLibrary("velkfeatures_probe");
    }

    private TextProbe() {}

    /** The C++ names of an enumeration's enumerators (CharacterSizeMode, Layout, AlignmentType,
     *  AxisAlignment or BackdropType), in declaration order. */
    public static native String[] enumeratorNames(String enumeration);

    /** Their C++ values, in the same order. */
    public static native int[] enumeratorValues(String enumeration);

    /** The drawable's string, one element per code point as osgText stores it. */
    public static native int[] codePoints(long handle);

    /** The file of the drawable's font, its name read as UTF-8; null while it has none of its own. */
    public static String fontFile(long handle) {
        byte[] name = fontFileBytes(handle);
        return name == null ? null : new String(name, StandardCharsets.UTF_8);
    }

    private static native byte[] fontFileBytes(long handle);

    /** Sets the label's text through the C++ Text::setText that takes code points. */
    public static native void setCodePointsNatively(long handle, int[] codePoints);

    /** Sets the label's text through the C++ Text::setText that takes a std::string, which shows
     *  each byte as one character. */
    public static native void setBytesNatively(long handle, byte[] bytes);

    /** True while the drawable uses osgText's default font. */
    public static native boolean usesDefaultFont(long handle);

    /** The file that osgText resolves a font name to; null when it finds none. */
    public static native String resolveFont(String name);

    /** Character size mode, layout, alignment, axis alignment, backdrop type, as stored ints. */
    public static native int[] enumerations(long handle);

    /** Character height, aspect ratio, maximum width, maximum height, horizontal and vertical
     *  backdrop offset. */
    public static native float[] sizes(long handle);

    public static native float[] position(long handle);

    /** The drawable's own text colour. */
    public static native float[] color(long handle);

    public static native float[] backdropColor(long handle);

    public static native boolean autoRotateToScreen(long handle);

    /**
     * Sets on the drawable itself, as native code may: character height 2.5 and aspect ratio
     * 0.5, SCREEN_COORDS, maximum width 7 and height 3, RIGHT_TO_LEFT, CENTER_TOP, XZ_PLANE,
     * position (4, 5, 6), an OUTLINE backdrop of colour (0.25, 0.5, 0.75, 1) and offset (-0.25,
     * 0.5), the text turned to the screen, and the text colour (0.5, 0, 1, 0.5).
     */
    public static native void changeNatively(long handle);

    /** Starts recording the file names that font loading looks for, afresh. */
    public static native void spyOnFontReads();

    /** The file names looked for since {@link #spyOnFontReads()}, each as its bytes. */
    public static native byte[][] fontReads();

    /**
     * Runs action with the lock under which labels call into osgText held on this thread: every
     * label's creation, setter and release on another thread waits until it returns. The action
     * must not touch a label itself; the lock is not recursive.
     */
    public static native void whileLabelsLocked(Runnable action);
}

package zel.libvelk.features;

import java.util.Objects;
import java.util.function.ToIntFunction;

/**
 * A text label, drawn by OpenSceneGraph's text module. Every setter changes the label at once,
 * and every getter reads it, so a change that native code made shows too. Until a setter runs,
 * each property has osgText's default.
 *
 * <p>A label draws the characters that its font has glyphs for, so give it a font that covers
 * the script: DejaVu Sans has Latin, Greek and Cyrillic; WenQuanYi Zen Hei ({@code
 * fonts-wqy-zenhei}, {@code /usr/share/fonts/truetype/wqy/wqy-zenhei.ttc}) adds Chinese, Japanese
 * and Korean.
 *
 * <p>Labels may be created and changed on several threads at once: the native side serialises
 * its calls into osgText, which shares fonts between labels.
 *
 * <p>Alpha: osgText draws a label's glyphs blended, whatever {@link #setBlending} says, so the
 * alpha of the label's colour ({@link #setColor}) always shows what lies behind, as do the soft
 * edges of the glyphs. {@link #setBlending setBlending(true)} adds what blending means for the
 * label as a whole: it is drawn in the transparent bin, after opaque features, and writes no
 * depth, so a translucent label hides nothing drawn after it. The alpha of the backdrop colour is
 * ignored either way: the backdrop draws opaque.
 */
public final class Text extends Feature {
    /**
     * Native bytes that a label without a string holds, by estimate, counted against the
     * native-memory budget: 3256, as the allocator counts them (mallinfo2, chunk headers included)
     * with OpenSceneGraph's default of 32 graphics contexts; with one context it is about 600 bytes
     * less. The memory benchmark (bench/native/memory_bench.cpp) prints what a live feature holds.
     * A label's string and glyphs are not counted.
     */
    static final long NATIVE_BYTES = 3256;

    /** How the character size relates to the screen. */
    public enum CharacterSizeMode {
        /** The height in scene units: the text shrinks with distance. */
        OBJECT_COORDS(0),
        /** The height in pixels, at any distance. */
        SCREEN_COORDS(1),
        /** The height in scene units, but never more pixels on screen than the font's own height. */
        OBJECT_COORDS_WITH_MAXIMUM_SCREEN_SIZE_CAPPED_BY_FONT_HEIGHT(2);

        final int value;

        CharacterSizeMode(int value) {
            this.value = value;
        }
    }

    /** The direction in which the characters run. */
    public enum Layout {
        /** Characters run from left to right. */
        LEFT_TO_RIGHT(0),
        /** Characters run from right to left. */
        RIGHT_TO_LEFT(1),
        /** Characters run from top to bottom. */
        VERTICAL(2);

        final int value;

        Layout(int value) {
            this.value = value;
        }
    }

    /** Which point of the text block stands at the label's position. */
    public enum AlignmentType {
        /** The top left corner of the block. */
        LEFT_TOP(0),
        /** The middle of the block's left edge. */
        LEFT_CENTER(1),
        /** The bottom left corner of the block. */
        LEFT_BOTTOM(2),
        /** The middle of the block's top edge. */
        CENTER_TOP(3),
        /** The centre of the block. */
        CENTER_CENTER(4),
        /** The middle of the block's bottom edge. */
        CENTER_BOTTOM(5),
        /** The top right corner of the block. */
        RIGHT_TOP(6),
        /** The middle of the block's right edge. */
        RIGHT_CENTER(7),
        /** The bottom right corner of the block. */
        RIGHT_BOTTOM(8),
        /** The left end of the first line's base line. */
        LEFT_BASE_LINE(9),
        /** The middle of the first line's base line. */
        CENTER_BASE_LINE(10),
        /** The right end of the first line's base line. */
        RIGHT_BASE_LINE(11),
        /** The left end of the last line's base line. */
        LEFT_BOTTOM_BASE_LINE(12),
        /** The middle of the last line's base line. */
        CENTER_BOTTOM_BASE_LINE(13),
        /** The right end of the last line's base line. */
        RIGHT_BOTTOM_BASE_LINE(14);

        /** osgText's default, another name for {@link #LEFT_BASE_LINE}. */
        public static final AlignmentType BASE_LINE = LEFT_BASE_LINE;

        final int value;

        AlignmentType(int value) {
            this.value = value;
        }
    }

    /** The plane in which the text lies. */
    public enum AxisAlignment {
        /** In the xy plane, read from +z. */
        XY_PLANE(0),
        /** In the xy plane, read from -z. */
        REVERSED_XY_PLANE(1),
        /** In the xz plane. */
        XZ_PLANE(2),
        /** In the xz plane, read from the other side. */
        REVERSED_XZ_PLANE(3),
        /** In the yz plane. */
        YZ_PLANE(4),
        /** In the yz plane, read from the other side. */
        REVERSED_YZ_PLANE(5),
        /** Facing the screen, whatever the view. */
        SCREEN(6),
        /** Turned by the rotation of the osgText drawable, which native code sets. */
        USER_DEFINED_ROTATION(7);

        final int value;

        AxisAlignment(int value) {
            this.value = value;
        }
    }

    /** The backdrop drawn behind the text, in the backdrop colour. */
    public enum BackdropType {
        /** A shadow below and to the right. */
        DROP_SHADOW_BOTTOM_RIGHT(0),
        /** A shadow to the right. */
        DROP_SHADOW_CENTER_RIGHT(1),
        /** A shadow above and to the right. */
        DROP_SHADOW_TOP_RIGHT(2),
        /** A shadow below. */
        DROP_SHADOW_BOTTOM_CENTER(3),
        /** A shadow above. */
        DROP_SHADOW_TOP_CENTER(4),
        /** A shadow below and to the left. */
        DROP_SHADOW_BOTTOM_LEFT(5),
        /** A shadow to the left. */
        DROP_SHADOW_CENTER_LEFT(6),
        /** A shadow above and to the left. */
        DROP_SHADOW_TOP_LEFT(7),
        /** An outline all round the characters. */
        OUTLINE(8),
        /** No backdrop. */
        NONE(9);

        final int value;

        BackdropType(int value) {
            this.value = value;
        }
    }

    /**
     * Creates a label with osgText's defaults.
     *
     * @throws OutOfMemoryError if the native node cannot be built
     * @throws IllegalArgumentException if the system property {@value NativeMemory#BUDGET_PROPERTY}
     *     names no usable budget (see {@link Feature})
     */
    public Text() {
        super(Text::native_createText, NATIVE_BYTES);
    }

    /**
     * Sets the string to show. The label holds the string's Unicode characters, a surrogate pair
     * as the one character above U+FFFF that it stands for and an unpaired surrogate as U+FFFD,
     * the replacement character; which of them draw is up to the font.
     *
     * @param text the string, in any script that the font covers
     * @throws NullPointerException if text is null
     */
    public void setText(String text) {
        Objects.requireNonNull(text, "text");
        long h = enter();
        try {
            native_setText(h, text);
        } finally {
            leave();
        }
    }

    /**
     * Sets the font by name or by path, as osgText resolves it; for a name it cannot find, osgText
     * falls back to a font of its own choosing, and the label still draws. The empty name means
     * osgText's default font. A font file that cannot be read as a font leaves the label's font as
     * it was; so does a texture font file ({@code .txf}) whose header, glyph table or texture does
     * not fit in the file, whose texture is not 1 to 4096 texels a side, or whose glyph lies
     * outside its texture, refused with a warning through OpenSceneGraph's notify before any
     * reader sees it; and so does a path to anything but a regular file (a FIFO, a device, a
     * directory, a socket), which is never opened, or a path that the system cannot look up (too long, for
     * one); so does a file swapped for one of those after it was looked up, as the file is opened
     * so that nothing can make the open wait. The font file is found and read holding nothing
     * that other calls need, not even what frames wait for: a slow font file holds up only this
     * call, and the calls on this label that take their turn after it. A font file once read is
     * kept, and later labels in the same font share it. The name is looked up in UTF-8, as the file system spells it; U+0000
     * and unpaired surrogates, which no file name holds, are looked up as U+FFFD.
     *
     * @param font a font name, or a path to a font file
     * @throws NullPointerException if font is null
     */
    public void setFont(String font) {
        Objects.requireNonNull(font, "font");
        long h = enter();
        try {
            native_setFont(h, font);
        } finally {
            leave();
        }
    }

    /**
     * Sets the character height, with an aspect ratio of 1.
     *
     * @param height the height, in the units of the character size mode
     */
    public void setCharacterSize(float height) {
        long h = enter();
        try {
            native_setCharacterSize(h, height);
        } finally {
            leave();
        }
    }

    /**
     * Sets how the character size relates to the screen.
     *
     * @param mode the mode
     */
    public void setCharacterSizeMode(CharacterSizeMode mode) {
        int value = mode.value;
        long h = enter();
        try {
            native_setCharacterSizeMode(h, value);
        } finally {
            leave();
        }
    }

    /**
     * Sets the width beyond which lines wrap; 0 or less means no limit.
     *
     * @param width the width, in the units of the character size
     */
    public void setMaximumWidth(float width) {
        long h = enter();
        try {
            native_setMaximumWidth(h, width);
        } finally {
            leave();
        }
    }

    /**
     * Sets the height beyond which lines are left out; 0 or less means no limit.
     *
     * @param height the height, in the units of the character size
     */
    public void setMaximumHeight(float height) {
        long h = enter();
        try {
            native_setMaximumHeight(h, height);
        } finally {
            leave();
        }
    }

    /**
     * Sets the direction in which the characters run.
     *
     * @param layout the direction
     */
    public void setLayout(Layout layout) {
        int value = layout.value;
        long h = enter();
        try {
            native_setLayout(h, value);
        } finally {
            leave();
        }
    }

    /**
     * Sets which point of the text block stands at the label's position.
     *
     * @param alignment the point of the block
     */
    public void setAlignment(AlignmentType alignment) {
        int value = alignment.value;
        long h = enter();
        try {
            native_setAlignment(h, value);
        } finally {
            leave();
        }
    }

    /**
     * Sets the plane in which the text lies.
     *
     * @param axis the plane
     */
    public void setAxisAlignment(AxisAlignment axis) {
        int value = axis.value;
        long h = enter();
        try {
            native_setAxisAlignment(h, value);
        } finally {
            leave();
        }
    }

    /**
     * Turns the text to face the screen, or stops doing so.
     *
     * @param autoRotate true to face the screen
     */
    public void setAutoRotateToScreen(boolean autoRotate) {
        long h = enter();
        try {
            native_setAutoRotateToScreen(h, autoRotate);
        } finally {
            leave();
        }
    }

    /**
     * Sets the kind of backdrop drawn behind the text.
     *
     * @param type the kind of backdrop
     */
    public void setBackdropType(BackdropType type) {
        int value = type.value;
        long h = enter();
        try {
            native_setBackdropType(h, value);
        } finally {
            leave();
        }
    }

    /**
     * Sets the backdrop's horizontal and vertical offset.
     *
     * @param horizontal the horizontal offset, as a fraction of the character height; the
     *     backdrop type gives its direction
     * @param vertical the vertical offset, likewise
     */
    public void setBackdropOffset(float horizontal, float vertical) {
        long h = enter();
        try {
            native_setBackdropOffset(h, horizontal, vertical);
        } finally {
            leave();
        }
    }

    /**
     * Sets the backdrop colour. Its alpha is kept, but osgText draws the backdrop opaque, with
     * or without {@link #setBlending blending}.
     *
     * @param red the red component, 0 to 1 by convention
     * @param green the green component
     * @param blue the blue component
     * @param alpha the alpha, read back by {@link #getBackdropColor()}; not drawn
     */
    public void setBackdropColor(float red, float green, float blue, float alpha) {
        long h = enter();
        try {
            native_setBackdropColor(h, red, green, blue, alpha);
        } finally {
            leave();
        }
    }

    /**
     * Places the label.
     *
     * @param x the x of the aligned point, in scene units
     * @param y its y
     * @param z its z
     */
    public void setPosition(float x, float y, float z) {
        long h = enter();
        try {
            native_setPosition(h, x, y, z);
        } finally {
            leave();
        }
    }

    /**
     * Returns the string shown, read from the label: its Unicode characters, those above U+FFFF
     * as surrogate pairs. A change that native code made shows too; an element that native code
     * stored and that is no character (a surrogate, or above U+10FFFF) reads as U+FFFD.
     *
     * @return the text, empty until one is set
     * @throws IllegalStateException if the label is closed
     */
    public String getText() {
        long h = enter();
        try {
            return native_getText(h);
        } finally {
            leave();
        }
    }

    /**
     * Returns the file of the label's font, as osgText resolved the name that {@link
     * #setFont(String)} was given, read as UTF-8.
     *
     * @return the font file, or null while the label draws with osgText's default font
     * @throws IllegalStateException if the label is closed
     */
    public String getFont() {
        long h = enter();
        try {
            return native_getFont(h);
        } finally {
            leave();
        }
    }

    /**
     * Returns the character height.
     *
     * @return the height, in the units of the character size mode
     * @throws IllegalStateException if the label is closed
     */
    public float getCharacterSize() {
        long h = enter();
        try {
            return native_getCharacterHeight(h);
        } finally {
            leave();
        }
    }

    /**
     * Returns the ratio of a character's width to its height, which {@link
     * #setCharacterSize(float)} sets to 1.
     *
     * @return the aspect ratio
     * @throws IllegalStateException if the label is closed
     */
    public float getCharacterAspectRatio() {
        long h = enter();
        try {
            return native_getCharacterAspectRatio(h);
        } finally {
            leave();
        }
    }

    /**
     * Returns how the character size relates to the screen.
     *
     * @return the mode
     * @throws IllegalStateException if the label is closed, or native code stored a value that
     *     names no mode
     */
    public CharacterSizeMode getCharacterSizeMode() {
        int value;
        long h = enter();
        try {
            value = native_getCharacterSizeMode(h);
        } finally {
            leave();
        }
        return constantOf(CharacterSizeMode.values(), m -> m.value, value);
    }

    /**
     * Returns the width beyond which lines wrap.
     *
     * @return the width; 0 or less means no limit
     * @throws IllegalStateException if the label is closed
     */
    public float getMaximumWidth() {
        long h = enter();
        try {
            return native_getMaximumWidth(h);
        } finally {
            leave();
        }
    }

    /**
     * Returns the height beyond which lines are left out.
     *
     * @return the height; 0 or less means no limit
     * @throws IllegalStateException if the label is closed
     */
    public float getMaximumHeight() {
        long h = enter();
        try {
            return native_getMaximumHeight(h);
        } finally {
            leave();
        }
    }

    /**
     * Returns the direction in which the characters run.
     *
     * @return the direction
     * @throws IllegalStateException if the label is closed, or native code stored a value that
     *     names no direction
     */
    public Layout getLayout() {
        int value;
        long h = enter();
        try {
            value = native_getLayout(h);
        } finally {
            leave();
        }
        return constantOf(Layout.values(), l -> l.value, value);
    }

    /**
     * Returns which point of the text block stands at the label's position.
     *
     * @return the point of the block; {@link AlignmentType#LEFT_BASE_LINE} for osgText's default
     * @throws IllegalStateException if the label is closed, or native code stored a value that
     *     names no point
     */
    public AlignmentType getAlignment() {
        int value;
        long h = enter();
        try {
            value = native_getAlignment(h);
        } finally {
            leave();
        }
        return constantOf(AlignmentType.values(), a -> a.value, value);
    }

    /**
     * Returns the plane in which the text lies.
     *
     * @return the plane
     * @throws IllegalStateException if the label is closed, or native code stored a value that
     *     names no plane
     */
    public AxisAlignment getAxisAlignment() {
        int value;
        long h = enter();
        try {
            value = native_getAxisAlignment(h);
        } finally {
            leave();
        }
        return constantOf(AxisAlignment.values(), a -> a.value, value);
    }

    /**
     * Returns the kind of backdrop drawn behind the text.
     *
     * @return the kind of backdrop
     * @throws IllegalStateException if the label is closed, or native code stored a value that
     *     names no kind
     */
    public BackdropType getBackdropType() {
        int value;
        long h = enter();
        try {
            value = native_getBackdropType(h);
        } finally {
            leave();
        }
        return constantOf(BackdropType.values(), b -> b.value, value);
    }

    /**
     * Copies the backdrop colour into {@code rgba}, red, green, blue and alpha from {@code
     * rgba[offset]} on, read from the label.
     *
     * @param rgba the array to write
     * @param offset the index in {@code rgba} of red
     * @throws NullPointerException if {@code rgba} is null
     * @throws IndexOutOfBoundsException if {@code offset} is negative or {@code offset + 4} is
     *     greater than {@code rgba.length}
     * @throws IllegalStateException if the label is closed
     */
    public void getBackdropColor(float[] rgba, int offset) {
        Objects.checkFromIndexSize(offset, 4, rgba.length);
        long h = enter();
        try {
            native_getBackdropColor(h, rgba, offset);
        } finally {
            leave();
        }
    }

    /**
     * Returns the backdrop colour, as {@link #getBackdropColor(float[], int)} reads it.
     *
     * @return a new array: red, green, blue, alpha
     * @throws IllegalStateException if the label is closed
     */
    public float[] getBackdropColor() {
        float[] rgba = new float[4];
        getBackdropColor(rgba, 0);
        return rgba;
    }

    /**
     * Copies the label's position into {@code xyz}, x, y and z from {@code xyz[offset]} on, read
     * from the label.
     *
     * @param xyz the array to write
     * @param offset the index in {@code xyz} of x
     * @throws NullPointerException if {@code xyz} is null
     * @throws IndexOutOfBoundsException if {@code offset} is negative or {@code offset + 3} is
     *     greater than {@code xyz.length}
     * @throws IllegalStateException if the label is closed
     */
    public void getPosition(float[] xyz, int offset) {
        Objects.checkFromIndexSize(offset, 3, xyz.length);
        long h = enter();
        try {
            native_getPosition(h, xyz, offset);
        } finally {
            leave();
        }
    }

    /**
     * Returns the label's position, as {@link #getPosition(float[], int)} reads it.
     *
     * @return a new array: x, y, z of the aligned point
     * @throws IllegalStateException if the label is closed
     */
    public float[] getPosition() {
        float[] xyz = new float[3];
        getPosition(xyz, 0);
        return xyz;
    }

    /**
     * Returns whether the text turns to face the screen, read from the label.
     *
     * @return true if it faces the screen; false for a new label, as osgText's default
     * @throws IllegalStateException if the label is closed
     */
    public boolean getAutoRotateToScreen() {
        long h = enter();
        try {
            return native_getAutoRotateToScreen(h);
        } finally {
            leave();
        }
    }

    /**
     * Copies the backdrop's horizontal and vertical offset into {@code offsets[offset]} and {@code
     * offsets[offset + 1]}, read from the label.
     *
     * @param offsets the array to write
     * @param offset the index in {@code offsets} of the horizontal offset
     * @throws NullPointerException if {@code offsets} is null
     * @throws IndexOutOfBoundsException if {@code offset} is negative or {@code offset + 2} is
     *     greater than {@code offsets.length}
     * @throws IllegalStateException if the label is closed
     */
    public void getBackdropOffset(float[] offsets, int offset) {
        Objects.checkFromIndexSize(offset, 2, offsets.length);
        long h = enter();
        try {
            native_getBackdropOffset(h, offsets, offset);
        } finally {
            leave();
        }
    }

    /**
     * Returns the backdrop's offset, as {@link #getBackdropOffset(float[], int)} reads it.
     *
     * @return a new array: the horizontal and the vertical offset, as fractions of the character
     *     height
     * @throws IllegalStateException if the label is closed
     */
    public float[] getBackdropOffset() {
        float[] offsets = new float[2];
        getBackdropOffset(offsets, 0);
        return offsets;
    }

    /** The constant that carries value; a value that native code stored and that names none is
     *  reported as the label's state, not passed on as null. */
    private static <E extends Enum<E>> E constantOf(E[] constants, ToIntFunction<E> valueOf,
            int value) {
        for (E constant : constants) {
            if (valueOf.applyAsInt(constant) == value) return constant;
        }
        throw new IllegalStateException("the label holds " + value + ", which no "
                + constants[0].getDeclaringClass().getSimpleName() + " constant carries");
    }

    private static native long native_createText();

    private static native void native_setText(long handle, String text);

    private static native void native_setFont(long handle, String font);

    private static native void native_setCharacterSize(long handle, float height);

    private static native void native_setCharacterSizeMode(long handle, int mode);

    private static native void native_setMaximumWidth(long handle, float width);

    private static native void native_setMaximumHeight(long handle, float height);

    private static native void native_setLayout(long handle, int layout);

    private static native void native_setAlignment(long handle, int alignment);

    private static native void native_setAxisAlignment(long handle, int axis);

    private static native void native_setAutoRotateToScreen(long handle, boolean autoRotate);

    private static native void native_setBackdropType(long handle, int type);

    private static native void native_setBackdropOffset(long handle, float horizontal, float vertical);

    private static native void native_setBackdropColor(
            long handle, float r, float g, float b, float a);

    private static native void native_setPosition(long handle, float x, float y, float z);

    private static native String native_getText(long handle);

    private static native String native_getFont(long handle);

    private static native float native_getCharacterHeight(long handle);

    private static native float native_getCharacterAspectRatio(long handle);

    private static native int native_getCharacterSizeMode(long handle);

    private static native float native_getMaximumWidth(long handle);

    private static native float native_getMaximumHeight(long handle);

    private static native int native_getLayout(long handle);

    private static native int native_getAlignment(long handle);

    private static native int native_getAxisAlignment(long handle);

    private static native int native_getBackdropType(long handle);

    private static native void native_getBackdropColor(long handle, float[] rgba, int offset);

    private static native boolean native_getAutoRotateToScreen(long handle);

    private static native void native_getBackdropOffset(long handle, float[] offsets, int offset);

    private static native void native_getPosition(long handle, float[] xyz, int offset);
}

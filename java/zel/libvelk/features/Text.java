package zel.libvelk.features;

import java.util.Objects;

/**
 * A text label, drawn by OpenSceneGraph's text module. Every setter changes the label at once.
 * Until a setter runs, each property has osgText's default.
 *
 * <p>Labels may be created and changed on several threads at once: the native side serialises
 * its calls into osgText, which shares fonts between labels.
 */
public final class Text extends Feature {
    /** How the character size relates to the screen. */
    public enum CharacterSizeMode {
        OBJECT_COORDS(0),
        SCREEN_COORDS(1),
        OBJECT_COORDS_WITH_MAXIMUM_SCREEN_SIZE_CAPPED_BY_FONT_HEIGHT(2);

        final int value;

        CharacterSizeMode(int value) {
            this.value = value;
        }
    }

    /** The direction in which the characters run. */
    public enum Layout {
        LEFT_TO_RIGHT(0),
        RIGHT_TO_LEFT(1),
        VERTICAL(2);

        final int value;

        Layout(int value) {
            this.value = value;
        }
    }

    /** Which point of the text block stands at the label's position. */
    public enum AlignmentType {
        LEFT_TOP(0),
        LEFT_CENTER(1),
        LEFT_BOTTOM(2),
        CENTER_TOP(3),
        CENTER_CENTER(4),
        CENTER_BOTTOM(5),
        RIGHT_TOP(6),
        RIGHT_CENTER(7),
        RIGHT_BOTTOM(8),
        LEFT_BASE_LINE(9),
        CENTER_BASE_LINE(10),
        RIGHT_BASE_LINE(11),
        LEFT_BOTTOM_BASE_LINE(12),
        CENTER_BOTTOM_BASE_LINE(13),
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
        XY_PLANE(0),
        REVERSED_XY_PLANE(1),
        XZ_PLANE(2),
        REVERSED_XZ_PLANE(3),
        YZ_PLANE(4),
        REVERSED_YZ_PLANE(5),
        SCREEN(6),
        USER_DEFINED_ROTATION(7);

        final int value;

        AxisAlignment(int value) {
            this.value = value;
        }
    }

    /** The backdrop drawn behind the text, in the backdrop colour. */
    public enum BackdropType {
        DROP_SHADOW_BOTTOM_RIGHT(0),
        DROP_SHADOW_CENTER_RIGHT(1),
        DROP_SHADOW_TOP_RIGHT(2),
        DROP_SHADOW_BOTTOM_CENTER(3),
        DROP_SHADOW_TOP_CENTER(4),
        DROP_SHADOW_BOTTOM_LEFT(5),
        DROP_SHADOW_CENTER_LEFT(6),
        DROP_SHADOW_TOP_LEFT(7),
        OUTLINE(8),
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
     */
    public Text() {
        super(native_createText(), NativeMemory.TEXT_BYTES);
    }

    /**
     * Sets the string to show.
     *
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
     * falls back to a font of its own choosing, and the label still draws.
     *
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

    /** Sets the character height, with an aspect ratio of 1. */
    public void setCharacterSize(float height) {
        long h = enter();
        try {
            native_setCharacterSize(h, height);
        } finally {
            leave();
        }
    }

    /** Sets how the character size relates to the screen. */
    public void setCharacterSizeMode(CharacterSizeMode mode) {
        int value = mode.value;
        long h = enter();
        try {
            native_setCharacterSizeMode(h, value);
        } finally {
            leave();
        }
    }

    /** Sets the width beyond which lines wrap; 0 or less means no limit. */
    public void setMaximumWidth(float width) {
        long h = enter();
        try {
            native_setMaximumWidth(h, width);
        } finally {
            leave();
        }
    }

    /** Sets the height beyond which lines are left out; 0 or less means no limit. */
    public void setMaximumHeight(float height) {
        long h = enter();
        try {
            native_setMaximumHeight(h, height);
        } finally {
            leave();
        }
    }

    /** Sets the direction in which the characters run. */
    public void setLayout(Layout layout) {
        int value = layout.value;
        long h = enter();
        try {
            native_setLayout(h, value);
        } finally {
            leave();
        }
    }

    /** Sets which point of the text block stands at the label's position. */
    public void setAlignment(AlignmentType alignment) {
        int value = alignment.value;
        long h = enter();
        try {
            native_setAlignment(h, value);
        } finally {
            leave();
        }
    }

    /** Sets the plane in which the text lies. */
    public void setAxisAlignment(AxisAlignment axis) {
        int value = axis.value;
        long h = enter();
        try {
            native_setAxisAlignment(h, value);
        } finally {
            leave();
        }
    }

    /** Turns the text to face the screen, or stops doing so. */
    public void setAutoRotateToScreen(boolean autoRotate) {
        long h = enter();
        try {
            native_setAutoRotateToScreen(h, autoRotate);
        } finally {
            leave();
        }
    }

    /** Sets the kind of backdrop drawn behind the text. */
    public void setBackdropType(BackdropType type) {
        int value = type.value;
        long h = enter();
        try {
            native_setBackdropType(h, value);
        } finally {
            leave();
        }
    }

    /** Sets the backdrop's horizontal and vertical offset. */
    public void setBackdropOffset(float horizontal, float vertical) {
        long h = enter();
        try {
            native_setBackdropOffset(h, horizontal, vertical);
        } finally {
            leave();
        }
    }

    /** Sets the backdrop colour. */
    public void setBackdropColor(float red, float green, float blue, float alpha) {
        long h = enter();
        try {
            native_setBackdropColor(h, red, green, blue, alpha);
        } finally {
            leave();
        }
    }

    /** Places the label. */
    public void setPosition(float x, float y, float z) {
        long h = enter();
        try {
            native_setPosition(h, x, y, z);
        } finally {
            leave();
        }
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
}

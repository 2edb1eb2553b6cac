package zel.libvelk.features.probe;

import java.util.function.BiConsumer;
import zel.libvelk.features.Text;

/**
 * Every enumeration that a label takes: its Java enum, the public setter, the native that takes
 * its raw int, and its slot in {@link TextProbe#enumerations}. TextEnumTest checks that every enum
 * parameter of the peers' public methods has a row here.
 */
public enum TextEnumeration {
    CHARACTER_SIZE_MODE(Text.CharacterSizeMode.class, 0, "native_setCharacterSizeMode",
            (t, e) -> t.setCharacterSizeMode((Text.CharacterSizeMode) e)),
    LAYOUT(Text.Layout.class, 1, "native_setLayout", (t, e) -> t.setLayout((Text.Layout) e)),
    ALIGNMENT_TYPE(Text.AlignmentType.class, 2, "native_setAlignment",
            (t, e) -> t.setAlignment((Text.AlignmentType) e)),
    AXIS_ALIGNMENT(Text.AxisAlignment.class, 3, "native_setAxisAlignment",
            (t, e) -> t.setAxisAlignment((Text.AxisAlignment) e)),
    BACKDROP_TYPE(Text.BackdropType.class, 4, "native_setBackdropType",
            (t, e) -> t.setBackdropType((Text.BackdropType) e));

    private final Class<? extends Enum<?>> type;
    private final int slot;
    private final String nativeName;
    private final BiConsumer<Text, Enum<?>> setter;

    TextEnumeration(Class<? extends Enum<?>> type, int slot, String nativeName,
            BiConsumer<Text, Enum<?>> setter) {
        this.type = type;
        this.slot = slot;
        this.nativeName = nativeName;
        this.setter = setter;
    }

    /** The Java enum. */
    public Class<? extends Enum<?>> type() {
        return type;
    }

    /** Where {@link TextProbe#enumerations} shows the label's value. */
    public int slot() {
        return slot;
    }

    /** The name of the native of {@link Text} that takes the raw int. */
    public String nativeName() {
        return nativeName;
    }

    /** Sets the constant through the public setter. */
    public void set(Text text, Enum<?> constant) {
        setter.accept(text, constant);
    }

    /** The number of Java constants, which are osgText's enumerators less its aliases. */
    public int enumerators() {
        return type.getEnumConstants().length;
    }

    /** The enum's simple name, which is also the C++ enumeration's. */
    @Override
    public String toString() {
        return type.getSimpleName();
    }
}

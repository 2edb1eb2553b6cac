package zel.libvelk.features;

/**
 * A size in pixels that a kind draws at, kept on the node as a state attribute (the size of
 * points): checked and reached alike by every kind that has one.
 */
final class SizeAttribute {
    /** A native that sets the size. */
    @FunctionalInterface
    interface Setter {
        void call(long handle, float pixels);
    }

    /** A native that reads the size from the node. */
    @FunctionalInterface
    interface Getter {
        float call(long handle);
    }

    /** A native that sets a switch of the kind's drawing (round points). */
    @FunctionalInterface
    interface FlagSetter {
        void call(long handle, boolean on);
    }

    /** A native that reads such a switch from the node. */
    @FunctionalInterface
    interface FlagGetter {
        boolean call(long handle);
    }

    /** A native that sets a count of the kind's drawing (the point budget). */
    @FunctionalInterface
    interface CountSetter {
        void call(long handle, long count);
    }

    /** A native that reads such a count from the node. */
    @FunctionalInterface
    interface CountGetter {
        long call(long handle);
    }

    private SizeAttribute() {}

    /** Checks that count is 0 or more, then sets it through the feature's native. */
    static void setCount(Feature feature, String what, long count, CountSetter setter) {
        if (count < 0) {
            throw new IllegalArgumentException(what + " " + count + " is below 0");
        }
        long h = feature.enter();
        try {
            setter.call(h, count);
        } finally {
            feature.leave();
        }
    }

    /** A count of the feature's drawing, read from the node by its native. */
    static long getCount(Feature feature, CountGetter getter) {
        long h = feature.enter();
        try {
            return getter.call(h);
        } finally {
            feature.leave();
        }
    }

    /** Sets a switch of the feature's drawing through its native. */
    static void setFlag(Feature feature, boolean on, FlagSetter setter) {
        long h = feature.enter();
        try {
            setter.call(h, on);
        } finally {
            feature.leave();
        }
    }

    /** A switch of the feature's drawing, read from the node by its native. */
    static boolean getFlag(Feature feature, FlagGetter getter) {
        long h = feature.enter();
        try {
            return getter.call(h);
        } finally {
            feature.leave();
        }
    }

    /**
     * Returns pixels if the kind can be drawn at that size.
     *
     * @param what the size's name in a message, such as "point size"
     * @throws IllegalArgumentException if pixels is 0 or less, NaN or infinite
     */
    static float check(String what, float pixels) {
        if (!(pixels > 0) || pixels == Float.POSITIVE_INFINITY) {
            throw new IllegalArgumentException(
                    what + " " + pixels + " is not a finite number of pixels above 0");
        }
        return pixels;
    }

    /** Checks pixels, then sets it through the feature's native. */
    static void set(Feature feature, String what, float pixels, Setter setter) {
        check(what, pixels);
        long h = feature.enter();
        try {
            setter.call(h, pixels);
        } finally {
            feature.leave();
        }
    }

    /** The size that the feature's native reads from the node. */
    static float get(Feature feature, Getter getter) {
        long h = feature.enter();
        try {
            return getter.call(h);
        } finally {
            feature.leave();
        }
    }
}

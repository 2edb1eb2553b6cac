package zel.libvelk.features;

/** The argument check that every kind of point shares for its point size. */
final class PointSize {
    private PointSize() {}

    /**
     * Returns pixels if points can be drawn at that size.
     *
     * @throws IllegalArgumentException if pixels is 0 or less, NaN or infinite
     */
    static float check(float pixels) {
        if (!(pixels > 0) || pixels == Float.POSITIVE_INFINITY) {
            throw new IllegalArgumentException(
                    "point size " + pixels + " is not a finite number of pixels above 0");
        }
        return pixels;
    }
}

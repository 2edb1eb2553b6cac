package zel.libvelk.scenehost;

/**
 * The camera of a view that the mouse moves, as the host's window moves its own: left drags turn
 * the scene about its centre, middle drags pan, right drags and the wheel zoom, and framing
 * looks at the whole scene down -z with +y up, as the host frames it. It holds no lock and no
 * native state: the thread that draws the view owns it, and applies it to the host before each
 * frame.
 */
final class Navigation {
    /** The host's field of view, in degrees, vertically. */
    static final double FOVY = 30.0;

    /** Until the first move, the host frames the scene at every frame, following its bound. */
    private boolean framing = true;
    private final double[] center = new double[3];
    private double distance = 1;
    /** From the eye to the centre, and up: unit vectors, at right angles. */
    private final double[] forward = {0, 0, -1};
    private final double[] up = {0, 1, 0};

    /** Frames the whole scene again, at every frame until the next move. */
    void frame() {
        framing = true;
    }

    /** Whether the host frames the scene itself ({@link SceneHost#frameScene()}). */
    boolean framing() {
        return framing;
    }

    /**
     * Before a move, while framing: takes the host's framed view, as {@link
     * SceneHost#frameScene()} places its camera for a frame of width x height, as the start.
     */
    void leaveFraming(double[] bound, int width, int height) {
        if (!framing) {
            return;
        }
        framing = false;
        double radius = 1;
        double[] c = {0, 0, 0};
        if (bound[3] > 0) {
            radius = bound[3];
            c = new double[] {bound[0], bound[1], bound[2]};
        }
        double halfFovy = Math.toRadians(FOVY) / 2;
        double aspect = (double) width / height;
        double halfFov = Math.min(halfFovy, Math.atan(Math.tan(halfFovy) * aspect));
        System.arraycopy(c, 0, center, 0, 3);
        distance = 1.1 * radius / Math.sin(halfFov);
        set(forward, 0, 0, -1);
        set(up, 0, 1, 0);
    }

    /**
     * Turns the scene about its centre as a drag of (dx, dy) pixels (y down) across a frame of
     * width x height drags it: the side facing the eye follows the cursor.
     */
    void turn(double dx, double dy, int width, int height) {
        double length = Math.hypot(dx, dy);
        if (length == 0) {
            return;
        }
        double[] right = cross(forward, up);
        // The scene turns about dx * up + dy * right; the eye turns the other way about it.
        double[] axis = new double[3];
        for (int i = 0; i < 3; i++) {
            axis[i] = (dx * up[i] + dy * right[i]) / length;
        }
        double angle = -Math.PI * length / Math.min(width, height);
        rotate(forward, axis, angle);
        rotate(up, axis, angle);
        normalize(forward);
        // Up stays at right angles to forward, whatever rounding did.
        double along = dot(up, forward);
        for (int i = 0; i < 3; i++) {
            up[i] -= along * forward[i];
        }
        normalize(up);
    }

    /** Moves the scene with the cursor, a drag of (dx, dy) pixels across a frame this high. */
    void pan(double dx, double dy, int height) {
        double perPixel = 2 * distance * Math.tan(Math.toRadians(FOVY) / 2) / height;
        double[] right = cross(forward, up);
        for (int i = 0; i < 3; i++) {
            center[i] += (-dx * right[i] + dy * up[i]) * perPixel;
        }
    }

    /** Moves the eye towards the centre (steps above 0) or away from it (below 0). */
    void zoom(double steps) {
        distance *= Math.exp(-steps);
    }

    /** The eye, the centre and up, as {@link SceneHost#lookAt} takes them. */
    double[] lookAt() {
        return new double[] {center[0] - distance * forward[0], center[1] - distance * forward[1],
            center[2] - distance * forward[2], center[0], center[1], center[2], up[0], up[1],
            up[2]};
    }

    private static void set(double[] v, double x, double y, double z) {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }

    private static double dot(double[] a, double[] b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }

    private static double[] cross(double[] a, double[] b) {
        return new double[] {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
            a[0] * b[1] - a[1] * b[0]};
    }

    private static void normalize(double[] v) {
        double length = Math.sqrt(dot(v, v));
        for (int i = 0; i < 3; i++) {
            v[i] /= length;
        }
    }

    /** Rotates v in place about the unit axis by angle radians (Rodrigues' formula). */
    private static void rotate(double[] v, double[] axis, double angle) {
        double cos = Math.cos(angle);
        double sin = Math.sin(angle);
        double[] k = cross(axis, v);
        double along = dot(axis, v) * (1 - cos);
        for (int i = 0; i < 3; i++) {
            v[i] = v[i] * cos + k[i] * sin + axis[i] * along;
        }
    }
}

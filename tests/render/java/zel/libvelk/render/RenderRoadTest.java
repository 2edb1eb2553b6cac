package zel.libvelk.render;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.util.function.Consumer;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.features.Text;
import zel.libvelk.features.probe.RenderProbe;
import zel.libvelk.features.probe.SceneProbe;
import zel.libvelk.features.probe.TextProbe;
import zel.libvelk.scenehost.SceneHost;

/**
 * The whole road from Java: features made and changed through their peers, handed to the scene
 * host by handle, drawn offscreen, and checked on the frame's pixels.
 */
class RenderRoadTest {
    private static final int SIZE = 256;
    private static SceneHost host;

    @BeforeAll
    static void openHost() {
        // Throws, failing every test with the reason, when no OpenGL context can be made.
        host = new SceneHost(SIZE, SIZE);
    }

    @AfterAll
    static void closeHost() {
        if (host != null) host.close();
    }

    @BeforeEach
    void resetHost() {
        host.removeAll();
        host.setLighting(false);
        host.setPointSize(9);
        host.setBackground(0, 0, 0, 1);
        host.lookAt(0, 0, 40, 0, 0, 0, 0, 1, 0);
    }

    /** How many pixels of the (2r+1)^2 square around where (x, y, z) lands have the colour. */
    private static int countNear(float x, float y, float z, int r, int[] rgb) {
        double[] w = host.project(x, y, z);
        int n = 0;
        for (int j = (int) w[1] - r; j <= (int) w[1] + r; j++) {
            for (int i = (int) w[0] - r; i <= (int) w[0] + r; i++) {
                int[] p = host.pixel(i, j);
                if (Math.abs(p[0] - rgb[0]) <= 8 && Math.abs(p[1] - rgb[1]) <= 8
                        && Math.abs(p[2] - rgb[2]) <= 8) {
                    n++;
                }
            }
        }
        return n;
    }

    private static String centre(float x, float y, float z) {
        double[] w = host.project(x, y, z);
        int[] p = host.pixel((int) w[0], (int) w[1]);
        return "pixel (" + (int) w[0] + ", " + (int) w[1] + ") is (" + p[0] + ", " + p[1] + ", "
                + p[2] + ")";
    }

    private static void assertDrawsAt(float x, float y, float z, int[] rgb) {
        int n = countNear(x, y, z, 2, rgb);
        assertEquals(25, n, "pixels of (" + rgb[0] + ", " + rgb[1] + ", " + rgb[2] + ") among the 25"
                + " around (" + x + ", " + y + ", " + z + "); " + centre(x, y, z));
    }

    private static void assertEmptyAt(float x, float y, float z) {
        int n = countNear(x, y, z, 6, new int[] {0, 0, 0});
        assertEquals(169, n, "background pixels among the 169 around (" + x + ", " + y + ", " + z
                + "); " + centre(x, y, z));
    }

    private static final int[] RED = {255, 0, 0};
    private static final int[] GREEN = {0, 255, 0};
    private static final int[] BLUE = {0, 0, 255};

    @Test
    void pointDrawsUnlitInItsColourWhereItProjectsUnderALight() {
        try (Point3D p = new Point3D()) {
            p.setPosition(3, -4, 0);
            p.setColor(1, 0, 0, 1);
            host.setLighting(true);
            host.add(p);
            host.render();
            assertDrawsAt(3, -4, 0, RED);
            assertEmptyAt(-3, 4, 0);
        }
    }

    @Test
    void aFeatureClosedInTheSceneDrawsUntilItsHandleTakesItOut() {
        Point3D p = new Point3D();
        p.setPosition(-3, 4, 0);
        p.setColor(0, 1, 0, 1);
        long h = host.add(p);
        assertEquals(p.handle(), h);
        p.close();
        host.render();
        assertDrawsAt(-3, 4, 0, GREEN);
        assertTrue(host.remove(h));
        host.render();
        assertEmptyAt(-3, 4, 0);
    }

    @ParameterizedTest(name = "vertex buffer objects: {0}")
    @ValueSource(booleans = {false, true})
    void nextFrameShowsAMoveAndANewColour(boolean vertexBufferObjects) {
        try (Point3D p = new Point3D()) {
            p.setPosition(-4, 0, 0);
            p.setColor(1, 0, 0, 1);
            if (vertexBufferObjects) RenderProbe.useVertexBufferObjects(p.handle());
            host.add(p);
            host.render();
            host.render();
            assertDrawsAt(-4, 0, 0, RED);

            p.setPosition(5, 6, 0);
            host.render();
            assertDrawsAt(5, 6, 0, RED);
            assertEmptyAt(-4, 0, 0);

            p.setColor(0, 1, 0, 1);
            host.render();
            assertDrawsAt(5, 6, 0, GREEN);
        }
    }

    @Test
    void pointClosedInTheSceneStillDrawsAndGoesWithIt() {
        Point3D p = new Point3D();
        p.setPosition(2, 2, 0);
        p.setColor(0, 0, 1, 1);
        long handle = host.add(p);
        long watch = SceneProbe.watch(handle);
        try {
            p.close();
            host.render();
            assertEquals(0, SceneProbe.deaths(watch), "the scene's reference did not keep the point");
            assertDrawsAt(2, 2, 0, BLUE);

            assertTrue(host.remove(handle), "the host did not find the closed point");
            assertEquals(1, SceneProbe.deaths(watch), "the point outlived the scene letting it go");
            host.render();
            assertEmptyAt(2, 2, 0);
        } finally {
            SceneProbe.unwatch(watch);
        }
    }

    @Test
    void pointSetDrawsItsPointsThroughRemovalsAndARecolour() {
        float[][] places = {{-6, -6, 0}, {0, 0, 0}, {6, 6, 0}};
        try (PointSet3D set = new PointSet3D()) {
            set.setColor(0, 1, 0, 1);
            for (float[] q : places) set.addPoint(q[0], q[1], q[2]);
            host.add(set);
            host.render();
            for (float[] q : places) assertDrawsAt(q[0], q[1], q[2], GREEN);

            set.removePoint(0);
            set.setColor(1, 0, 0, 1);
            host.render();
            assertEmptyAt(-6, -6, 0);
            assertDrawsAt(0, 0, 0, RED);
            assertDrawsAt(6, 6, 0, RED);

            set.removePoint(1);
            set.removePoint(0);
            host.render();
            for (float[] q : places) assertEmptyAt(q[0], q[1], q[2]);
        }
    }

    @Test
    void labelDrawsInItsColourAndSurvivesNonFiniteSizes() {
        try (Text label = new Text(); Point3D marker = new Point3D()) {
            label.setFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
            label.setText("HH");
            label.setCharacterSize(4);
            label.setAlignment(Text.AlignmentType.CENTER_CENTER);
            label.setColor(0, 1, 0, 1);
            marker.setPosition(7, -7, 0);
            marker.setColor(1, 0, 0, 1);
            host.add(label);
            host.add(marker);
            host.render();
            int green = countNear(0, 0, 0, 60, GREEN);
            assertTrue(green > 300, "green glyph pixels around the label: " + green);

            label.setCharacterSize(Float.NaN);
            label.setMaximumWidth(Float.POSITIVE_INFINITY);
            label.setMaximumHeight(Float.NEGATIVE_INFINITY);
            label.setBackdropType(Text.BackdropType.OUTLINE);
            label.setBackdropOffset(Float.NaN, Float.POSITIVE_INFINITY);
            host.render();
            host.render();
            assertDrawsAt(7, -7, 0, RED);
        }
    }

    private static final String CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

    /** The frame of a white label at the origin in a font with Latin, Greek and CJK glyphs, its
     *  text set by setText; every pixel as red, green, blue, row by row. */
    private static int[][] frameOfLabel(Consumer<Text> setText) {
        try (Text label = new Text()) {
            label.setFont(CJK_FONT);
            assertEquals(CJK_FONT, TextProbe.fontFile(label.handle()), "the label's font");
            label.setCharacterSize(1.5f);
            label.setAlignment(Text.AlignmentType.CENTER_CENTER);
            label.setColor(1, 1, 1, 1);
            setText.accept(label);
            host.add(label);
            host.render();
            host.render();
            int[][] frame = new int[SIZE * SIZE][];
            for (int y = 0; y < SIZE; y++) {
                for (int x = 0; x < SIZE; x++) {
                    frame[y * SIZE + x] = host.pixel(x, y);
                }
            }
            host.remove(label);
            return frame;
        }
    }

    private static int lit(int[][] frame) {
        int n = 0;
        for (int[] p : frame) {
            if (p[0] + p[1] + p[2] > 3 * 64) n++;
        }
        return n;
    }

    private static int differing(int[][] a, int[][] b) {
        int n = 0;
        for (int i = 0; i < a.length; i++) {
            for (int c = 0; c < 3; c++) {
                if (Math.abs(a[i][c] - b[i][c]) > 8) {
                    n++;
                    break;
                }
            }
        }
        return n;
    }

    /**
     * A label of Latin, Greek and CJK characters set from Java draws what the same code points
     * draw when they are given to the label natively, and not what its UTF-8 bytes draw when each
     * byte is taken for a character.
     */
    @Test
    void unicodeLabelFromJavaDrawsItsCharacters() {
        String text = "Z\u00fcrich \u00b7 \u03a9\u03bc\u03ad\u03b3\u03b1 \u00b7 \u6771\u4eac";
        int[][] fromJava = frameOfLabel(t -> t.setText(text));
        int[][] fromCodePoints =
                frameOfLabel(t -> TextProbe.setCodePointsNatively(t.handle(), text.codePoints().toArray()));
        int[][] bytePerCharacter = frameOfLabel(
                t -> TextProbe.setBytesNatively(t.handle(), text.getBytes(StandardCharsets.UTF_8)));

        int glyphPixels = lit(fromJava);
        assertTrue(glyphPixels > 500, "lit pixels of the label set from Java: " + glyphPixels);
        assertEquals(0, differing(fromJava, fromCodePoints),
                "pixels that differ between the label set from Java and the one given its code points"
                        + " natively (of " + glyphPixels + " lit)");
        int apart = differing(fromJava, bytePerCharacter);
        System.out.println("Unicode label: " + glyphPixels + " lit pixels; "
                + differing(fromJava, fromCodePoints) + " differ from the code points set natively, "
                + apart + " from the byte-per-character form");
        assertTrue(apart > glyphPixels / 4, "pixels that differ from the byte-per-character form: "
                + apart + " (of " + glyphPixels + " lit)");
    }
}

package zel.libvelk.demo;

import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import zel.libvelk.features.Feature;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointCloud3D;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.features.Polyline3D;
import zel.libvelk.features.Text;
import zel.libvelk.scenehost.SceneHost;

/**
 * Draws one scene with every kind of feature: a point cloud along a curve, coloured along its
 * length, with the point nearest a ray picked and labelled; single points in several colours,
 * a path joining them in turn, a point set as a dotted rule, labels with different alignments, a
 * label that faces the screen and one with an outline. Writes demo.png and demo.osgt into the directory given as first argument (the current
 * directory by default); with --view it then opens a window on the scene.
 *
 * <pre>java ... zel.libvelk.demo.Demo [OUTPUT_DIR] [--view] [--size WxH]</pre>
 */
public final class Demo {
    private static final String FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    /** Latin, Greek and CJK glyphs in one font (Debian's fonts-wqy-zenhei). */
    private static final String UNICODE_FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
    private static final String UNICODE_TEXT = "Z\u00fcrich \u00b7 \u03a9\u03bc\u03ad\u03b3\u03b1 \u00b7 \u6771\u4eac";
    private static final int CURVE_POINTS = 4000;
    private static final float CURVE_POINT_SIZE = 3f;

    private Demo() {}

    public static void main(String[] args) throws IOException {
        File dir = new File(".");
        boolean view = false;
        int width = 1024;
        int height = 768;
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--view")) {
                view = true;
            } else if (args[i].equals("--size") && i + 1 < args.length) {
                String[] wh = args[++i].split("x");
                width = Integer.parseInt(wh[0]);
                height = Integer.parseInt(wh[1]);
            } else {
                dir = new File(args[i]);
            }
        }
        if (!dir.isDirectory() && !dir.mkdirs()) {
            throw new IOException("cannot create the output directory " + dir);
        }

        List<Feature> features = new ArrayList<>();
        try (SceneHost host = new SceneHost(width, height)) {
            host.setBackground(0.08f, 0.09f, 0.12f, 1f);
            host.setPointSize(7f);
            // A fixed view: framing the bound would also count the screen-sized label, whose
            // bound osgText gives in pixels as if they were scene units.
            host.lookAt(0, -4, 25, 0, 0, 0, 0, 1, 0);
            String font = new File(FONT).isFile() ? FONT : null;

            // A curve of a few thousand points: a Lissajous figure that winds in depth as well,
            // as one cloud filled in one call, its colour running through the hues along it.
            float[] xyz = new float[3 * CURVE_POINTS];
            float[] rgba = new float[4 * CURVE_POINTS];
            for (int i = 0; i < CURVE_POINTS; i++) {
                double t = 2 * Math.PI * i / CURVE_POINTS;
                xyz[3 * i] = (float) (5 * Math.sin(3 * t));
                xyz[3 * i + 1] = (float) (3.5 * Math.sin(2 * t));
                xyz[3 * i + 2] = (float) Math.cos(t);
                hue((float) i / CURVE_POINTS, rgba, 4 * i);
            }
            PointCloud3D curve = new PointCloud3D();
            curve.addPoints(xyz, 0, xyz.length, rgba, 0);
            curve.setPointSize(CURVE_POINT_SIZE);
            features.add(curve);
            System.out.println("drew a PointCloud3D of " + CURVE_POINTS
                    + " points along x=5 sin 3t, y=3.5 sin 2t, z=cos t, coloured by hue along t,"
                    + " " + CURVE_POINT_SIZE + " px");

            // Picking: the point nearest the eye among those within 0.1 of a fixed ray from the
            // eye, as a click would cast it, marked and labelled with its index.
            float[] eye = {0, -4, 25};
            float[] target = {3.9f, 2.0f, 0.95f};
            int picked = curve.nearestPoint(eye[0], eye[1], eye[2], target[0] - eye[0],
                    target[1] - eye[1], target[2] - eye[2], 0.1f);
            if (picked < 0) throw new IllegalStateException("the ray missed the curve");
            float[] at = new float[3];
            curve.getPoints(picked, at, 0, 3);
            Point3D mark = new Point3D();
            mark.setPosition(at[0], at[1], at[2]);
            mark.setColor(1f, 1f, 1f, 1f);
            mark.setPointSize(13f);
            features.add(mark);
            Text pickLabel = new Text();
            if (font != null) pickLabel.setFont(font);
            pickLabel.setText("picked #" + picked);
            pickLabel.setCharacterSize(0.3f);
            pickLabel.setAlignment(Text.AlignmentType.LEFT_BOTTOM);
            pickLabel.setPosition(at[0] + 0.25f, at[1] + 0.25f, at[2]);
            pickLabel.setColor(1f, 1f, 1f, 1f);
            features.add(pickLabel);
            System.out.printf("picked point #%d at (%.2f, %.2f, %.2f) nearest the ray from the eye"
                    + " towards (%.2f, %.2f, %.2f), marked white and labelled%n", picked, at[0],
                    at[1], at[2], target[0], target[1], target[2]);

            // Single points in distinct colours, at places on the curve, with labels aligned so
            // that each stands clear of its point.
            float[][] spots = {{0, 1.6f, 0}, {5.6f, 0, 0}, {-5.6f, 0, 0}, {2.5f, 3.9f, 0}, {-2.5f, -3.9f, 0}};
            float[][] colours = {{1, 0.2f, 0.2f}, {0.2f, 1, 0.2f}, {1, 0.85f, 0.1f},
                {1, 0.3f, 1}, {1, 1, 1}};
            String[] names = {"red", "green", "yellow", "magenta", "white"};
            Text.AlignmentType[] alignments = {Text.AlignmentType.CENTER_BOTTOM,
                Text.AlignmentType.LEFT_CENTER, Text.AlignmentType.RIGHT_CENTER,
                Text.AlignmentType.CENTER_BOTTOM, Text.AlignmentType.CENTER_TOP};
            float[][] offsets = {{0, 0.3f}, {0.3f, 0}, {-0.3f, 0}, {0, 0.3f}, {0, -0.3f}};
            for (int i = 0; i < spots.length; i++) {
                Point3D p = new Point3D();
                p.setPosition(spots[i][0], spots[i][1], spots[i][2]);
                p.setColor(colours[i][0], colours[i][1], colours[i][2], 1f);
                features.add(p);

                Text label = new Text();
                if (font != null) label.setFont(font);
                label.setText(alignments[i].name());
                label.setCharacterSize(0.3f);
                label.setAlignment(alignments[i]);
                label.setPosition(spots[i][0] + offsets[i][0], spots[i][1] + offsets[i][1],
                        spots[i][2]);
                label.setColor(colours[i][0], colours[i][1], colours[i][2], 1f);
                features.add(label);
                System.out.printf("drew a Point3D at (%.1f, %.1f, %.1f) in %s, labelled %s%n",
                        spots[i][0], spots[i][1], spots[i][2], names[i], alignments[i]);
            }

            // A path through the scene: one connected line from spot to spot, in turn, behind
            // them, then on to the picked point.
            Polyline3D path = new Polyline3D();
            for (float[] spot : spots) {
                path.addPoint(spot[0], spot[1], spot[2] - 0.05f);
            }
            path.addPoint(at[0], at[1], at[2] - 0.05f);
            path.setColor(0.35f, 0.75f, 1f, 1f);
            path.setLineWidth(2f);
            features.add(path);
            System.out.println("drew a Polyline3D through the " + spots.length
                    + " points and the picked one, in turn, light blue, 2 px wide");

            // A dotted rule above the bottom line: a point set in one colour.
            PointSet3D rule = new PointSet3D();
            for (int i = 0; i <= 40; i++) {
                rule.addPoint(-4 + 0.2f * i, -4.85f, 0);
            }
            rule.setColor(0.6f, 0.6f, 0.65f, 1f);
            rule.setPointSize(2f);
            features.add(rule);
            System.out.println("drew a PointSet3D of 41 grey points, 2 px, as a rule above the bottom line");

            // A title with a black outline, large enough to show it.
            Text title = new Text();
            if (font != null) title.setFont(font);
            title.setText("libvelkfeatures");
            title.setCharacterSize(0.9f);
            title.setAlignment(Text.AlignmentType.CENTER_BOTTOM);
            title.setPosition(0, 4.6f, 0);
            title.setColor(1f, 0.6f, 0.1f, 1f);
            title.setBackdropType(Text.BackdropType.OUTLINE);
            title.setBackdropColor(0f, 0f, 0f, 1f);
            title.setBackdropOffset(0.08f, 0.08f);
            features.add(title);
            System.out.println("drew an orange title with a black OUTLINE backdrop, CENTER_BOTTOM");

            // A label that faces the screen at a fixed pixel height, whatever the view, in three
            // scripts.
            Text screen = new Text();
            String unicodeFont = new File(UNICODE_FONT).isFile() ? UNICODE_FONT : font;
            if (unicodeFont != null) screen.setFont(unicodeFont);
            screen.setText(UNICODE_TEXT + ", screen-facing, 24 px");
            screen.setAxisAlignment(Text.AxisAlignment.SCREEN);
            screen.setAutoRotateToScreen(true);
            screen.setCharacterSizeMode(Text.CharacterSizeMode.SCREEN_COORDS);
            screen.setCharacterSize(24f);
            screen.setAlignment(Text.AlignmentType.CENTER_CENTER);
            screen.setPosition(0, -5.3f, 0);
            screen.setColor(0.9f, 0.9f, 0.9f, 1f);
            features.add(screen);
            System.out.println("drew a screen-facing label \"" + UNICODE_TEXT + "\" (SCREEN axis,"
                    + " SCREEN_COORDS size 24) in " + unicodeFont);

            for (Feature f : features) {
                host.add(f);
            }
            // The scene holds every feature now; Java's references can go.
            for (Feature f : features) {
                f.close();
            }

            File png = new File(dir, "demo.png");
            File osgt = new File(dir, "demo.osgt");
            host.writeImage(png.getPath());
            host.writeScene(osgt.getPath());
            System.out.println("wrote " + png.getAbsolutePath() + " (" + width + "x" + height + ")");
            System.out.println("wrote " + osgt.getAbsolutePath()
                    + " (open it with: osgviewer " + osgt.getPath() + ")");
            if (view && !host.view(width, height)) {
                System.out.println("no display: not opening a window");
            }
        }
    }

    /** Writes the opaque colour of hue h (0 to 1, round the colour wheel) into rgba at offset. */
    private static void hue(float h, float[] rgba, int offset) {
        float x = 6 * h;
        rgba[offset] = clamp(Math.abs(x - 3) - 1);
        rgba[offset + 1] = clamp(2 - Math.abs(x - 2));
        rgba[offset + 2] = clamp(2 - Math.abs(x - 4));
        rgba[offset + 3] = 1f;
    }

    private static float clamp(float v) {
        return Math.max(0f, Math.min(1f, v));
    }
}

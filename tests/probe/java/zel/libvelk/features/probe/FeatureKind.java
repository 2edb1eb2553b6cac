package zel.libvelk.features.probe;

import java.util.function.BiConsumer;
import java.util.function.LongFunction;
import java.util.function.Supplier;
import zel.libvelk.features.Feature;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointCloud3D;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.features.Polyline3D;
import zel.libvelk.features.Text;

/**
 * Every kind of feature, for the JVM tests that run over all of them: its peer, how to make one,
 * how to change it through its setters and how to read the colour it draws in. A kind missing
 * here fails NativeBindingTest.theLibraryExportsExactlyTheNativesOfThePeers, which holds the
 * natives of these peers against the library's exported symbols. What adding a kind takes, file
 * by file: tests/support/ADDING_A_KIND.md.
 */
public enum FeatureKind {
    POINT3D(Point3D.class, Point3D::new, PointProbe::color,
            (f, i) -> ((Point3D) f).setPosition(i, -i, 0)),
    POINTSET3D(PointSet3D.class, PointSet3D::new, PointSetProbe::drawnColor,
            (f, i) -> {
                PointSet3D s = (PointSet3D) f;
                for (int k = 0; k < 5; k++) {
                    s.addPoint(k, i, -k);
                }
                s.setPointPosition(2, 1, 1, 1);
                s.removePoint(0);
                s.removePoint(i % 7);
                float[] two = {i, 0, 1, 0, i, 1};
                s.addPoints(two, 0, 6);
                s.setPointPositions(s.getNumPoints() - 1, two, 3, 3);
                s.removePoints(0, 1);
            }),
    POINTCLOUD3D(PointCloud3D.class, PointCloud3D::new, PointCloudProbe::drawnColor,
            (f, i) -> {
                PointCloud3D c = (PointCloud3D) f;
                for (int k = 0; k < 4; k++) {
                    c.addPoint(k, i, -k);
                }
                c.addPoint(i, 0, 0, 1, 0, 0, 1);
                c.setPointColor(1, 0, 1, 0, 1);
                float[] two = {i, 0, 1, 0, i, 1};
                c.addPoints(two, 0, 6, new byte[] {0, 0, -1, -1, 1, 2, 3, 4}, 0);
                c.setPointColors(0, new float[] {0, 0, 1, 1}, 0, 4);
                c.setPointPositions(c.getNumPoints() - 1, two, 3, 3);
                c.removePoints(i % 3, 2);
                c.setPointSize(1 + i % 4);
            }),
    POLYLINE3D(Polyline3D.class, Polyline3D::new, PointSetProbe::drawnColor,
            (f, i) -> {
                Polyline3D l = (Polyline3D) f;
                for (int k = 0; k < 5; k++) {
                    l.addPoint(k, i, -k);
                }
                l.setPointPosition(2, 1, 1, 1);
                l.removePoint(i % 7);
                float[] two = {i, 0, 1, 0, i, 1};
                l.addPoints(two, 0, 6);
                l.setPointPositions(l.getNumPoints() - 1, two, 3, 3);
                l.removePoints(0, 1);
                l.setLineWidth(1 + i % 4);
            }),
    TEXT(Text.class, Text::new, TextProbe::color,
            (f, i) -> {
                Text t = (Text) f;
                t.setText("label " + (i % 10));
                t.setCharacterSize(1 + i % 3);
                t.setAlignment(Text.AlignmentType.CENTER_CENTER);
                t.setPosition(0, 0, i % 5);
            });

    private final Class<? extends Feature> peer;
    private final Supplier<Feature> create;
    private final LongFunction<float[]> drawnColor;
    private final BiConsumer<Feature, Integer> change;

    FeatureKind(Class<? extends Feature> peer, Supplier<Feature> create,
            LongFunction<float[]> drawnColor, BiConsumer<Feature, Integer> change) {
        this.peer = peer;
        this.create = create;
        this.drawnColor = drawnColor;
        this.change = change;
    }

    /** The peer class, whose simple name is also the native class's name. */
    public Class<? extends Feature> peer() {
        return peer;
    }

    /** A new feature of this kind. */
    public Feature create() {
        return create.get();
    }

    /** The colour that the feature behind the handle draws in: red, green, blue, alpha. */
    public float[] drawnColor(long handle) {
        return drawnColor.apply(handle);
    }

    /** Changes the feature through each kind of setter of its own (setColor aside), varying
     *  with i. */
    public void change(Feature feature, int i) {
        change.accept(feature, i);
    }

    /** The kind of the i-th feature when features of every kind are made in turn. */
    public static FeatureKind inTurn(int i) {
        FeatureKind[] all = values();
        return all[Math.floorMod(i, all.length)];
    }

    @Override
    public String toString() {
        return peer.getSimpleName();
    }
}

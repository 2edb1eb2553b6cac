package zel.libvelk.features.probe;

import java.util.List;
import java.util.function.BiConsumer;
import java.util.function.LongFunction;
import java.util.function.Supplier;
import zel.libvelk.features.Feature;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.features.Text;

/**
 * Every kind of feature, for the tests that run over all of them: its peer, how to make one, how
 * to change it through its setters, how to read the colour it draws in, and the natives its peer
 * declares. A kind missing here is caught by the test that holds the natives against the
 * library's exported symbols.
 */
public enum FeatureKind {
    POINT3D(Point3D.class, Point3D::new, PointProbe::color,
            (f, i) -> ((Point3D) f).setPosition(i, -i, 0),
            "native_createPoint3D", "native_setPosition", "native_getPosition",
            "native_setPointSize", "native_getPointSize"),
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
            },
            "native_createPointSet3D", "native_addPoint", "native_removePoint",
            "native_changuePointPositionbyIndex", "native_getNumPoints", "native_addPoints",
            "native_addPointsBuffer", "native_setPoints", "native_setPointsBuffer",
            "native_setPointPositions", "native_setPointPositionsBuffer", "native_removePoints",
            "native_getPoints", "native_getPointsBuffer", "native_setPointSize",
            "native_getPointSize"),
    TEXT(Text.class, Text::new, TextProbe::color,
            (f, i) -> {
                Text t = (Text) f;
                t.setText("label " + (i % 10));
                t.setCharacterSize(1 + i % 3);
                t.setAlignment(Text.AlignmentType.CENTER_CENTER);
                t.setPosition(0, 0, i % 5);
            },
            "native_createText", "native_setText", "native_setFont", "native_setCharacterSize",
            "native_setCharacterSizeMode", "native_setMaximumWidth", "native_setMaximumHeight",
            "native_setLayout", "native_setAlignment", "native_setAxisAlignment",
            "native_setAutoRotateToScreen", "native_setBackdropType", "native_setBackdropOffset",
            "native_setBackdropColor", "native_setPosition", "native_getText", "native_getFont",
            "native_getCharacterHeight", "native_getCharacterAspectRatio",
            "native_getCharacterSizeMode", "native_getMaximumWidth", "native_getMaximumHeight",
            "native_getLayout", "native_getAlignment", "native_getAxisAlignment",
            "native_getBackdropType", "native_getBackdropColor", "native_getPosition");

    /** The natives of the abstract Feature, which every kind shares. */
    public static final List<String> FEATURE_NATIVES = List.of("native_dispose", "native_setColor",
            "native_getColor");

    private final Class<? extends Feature> peer;
    private final Supplier<Feature> create;
    private final LongFunction<float[]> drawnColor;
    private final BiConsumer<Feature, Integer> change;
    private final List<String> natives;

    FeatureKind(Class<? extends Feature> peer, Supplier<Feature> create,
            LongFunction<float[]> drawnColor, BiConsumer<Feature, Integer> change,
            String... natives) {
        this.peer = peer;
        this.create = create;
        this.drawnColor = drawnColor;
        this.change = change;
        this.natives = List.of(natives);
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

    /** The natives that the peer declares, Feature's not included. */
    public List<String> natives() {
        return natives;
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

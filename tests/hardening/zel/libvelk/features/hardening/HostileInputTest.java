package zel.libvelk.features.hardening;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.lang.reflect.Method;
import java.net.StandardProtocolFamily;
import java.net.UnixDomainSocketAddress;
import java.nio.ByteBuffer;
import java.nio.channels.ServerSocketChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.Executor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.BiConsumer;
import java.util.function.Function;
import java.util.function.Predicate;
import java.util.function.Supplier;
import java.util.function.ToIntBiFunction;
import java.util.function.UnaryOperator;
import java.util.zip.CRC32;
import java.util.zip.DeflaterOutputStream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import zel.libvelk.features.Feature;
import zel.libvelk.features.Point3D;
import zel.libvelk.features.PointCloud3D;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.features.Polyline3D;
import zel.libvelk.features.Text;
import zel.libvelk.features.probe.FeatureKind;
import zel.libvelk.features.probe.PeerMethods;
import zel.libvelk.features.probe.PointCloudProbe;
import zel.libvelk.features.probe.PointProbe;
import zel.libvelk.features.probe.PointSetProbe;
import zel.libvelk.features.probe.PolylineProbe;
import zel.libvelk.features.probe.TextEnumeration;
import zel.libvelk.features.probe.TextProbe;
import zel.libvelk.features.probe.TextStrings;
import zel.libvelk.scenehost.SceneHost;

/**
 * Values that no sensible caller passes, over the JNI boundary: special floats for every float
 * parameter, integers outside every enumeration, and strings that are empty, huge, null or not
 * valid UTF-16 (indexes with no point are PointSetTest's). Each case is followed by a frame of the scene host
 * drawing the feature, when there is a display. Nothing may crash, and the node must hold what it
 * was given: floats bit for bit, integers unchanged, strings as their characters (an unpaired
 * surrogate as U+FFFD) and font names in UTF-8.
 */
class HostileInputTest {
    /** Floats by their bits: NaNs of both signs and with payloads, infinities, extremes, denormals. */
    private static final int[] FLOAT_BITS = {
        0x7fc00000, // quiet NaN
        0xffc00000, // negative quiet NaN
        0x7fc12345, // quiet NaN with a payload
        0x7f800001, // signalling NaN
        0x7f800000, // +infinity
        0xff800000, // -infinity
        0x7f7fffff, // FLT_MAX
        0xff7fffff, // -FLT_MAX
        0x00000001, // smallest denormal
        0x80000001, // smallest negative denormal
        0x007fffff, // largest denormal
    };

    private static SceneHost host;
    private static int frames;

    @BeforeAll
    static void openScene() {
        if (System.getenv("DISPLAY") != null) {
            host = new SceneHost(64, 64);
        } else {
            System.out.println("HostileInputTest: no DISPLAY, cases run without rendered frames");
        }
        TextProbe.spyOnFontReads();
    }

    @AfterAll
    static void closeScene() {
        if (host != null) {
            host.close();
        }
        System.out.println("HostileInputTest: " + frames + " frames rendered");
    }

    /** Draws the feature in a frame of its own, when there is a display. */
    private static void render(Feature feature) {
        if (host == null) {
            return;
        }
        host.add(feature);
        host.render();
        frames++;
        assertTrue(host.remove(feature), "the feature left the scene");
    }

    /**
     * A setter with float parameters and where its values land in the node: stored gives what the
     * node must hold for the arguments (themselves, bit for bit, unless the setter says it packs
     * them), and refused the arguments that it must refuse with an IllegalArgumentException,
     * changing nothing.
     */
    private record FloatSetter(
            String name,
            int arity,
            Supplier<Feature> make,
            BiConsumer<Feature, float[]> set,
            Function<Long, float[]> read,
            UnaryOperator<float[]> stored,
            Predicate<float[]> refused) {
        FloatSetter(String name, int arity, Supplier<Feature> make, BiConsumer<Feature, float[]> set,
                Function<Long, float[]> read) {
            this(name, arity, make, set, read, UnaryOperator.identity(), v -> false);
        }
    }

    /** A colour component as a cloud stores it: clamped to 0..1, NaN as 0, in 255ths. */
    private static float packed(float c) {
        return (c > 0 ? (c >= 1 ? 255 : (int) (c * 255 + 0.5f)) : 0) / 255f;
    }

    /** The arguments with those from index from on packed as a cloud packs colours. */
    private static UnaryOperator<float[]> packedFrom(int from) {
        return v -> {
            float[] out = v.clone();
            for (int i = from; i < out.length; i++) out[i] = packed(out[i]);
            return out;
        };
    }

    /** A point size or a line width that cannot be drawn: not finite and above 0. */
    private static boolean badPixelSize(float[] v) {
        return !(v[0] > 0) || Float.isInfinite(v[0]);
    }

    private static PointCloud3D cloudWithOnePoint() {
        PointCloud3D c = new PointCloud3D();
        c.addPoint(9, 9, 9);
        return c;
    }

    private static float[] lastOfCloud(long handle, PointCloud3D cloud) {
        int n = cloud.getNumPoints();
        float[] out = new float[7];
        cloud.getPoints(n - 1, out, 0, 3);
        cloud.getPointColors(n - 1, out, 3, 4);
        return out;
    }

    private static float[] slice(float[] all, int from, int to) {
        return Arrays.copyOfRange(all, from, to);
    }

    private static Text label() {
        Text t = new Text();
        t.setText("hostile");
        return t;
    }

    private static PointSet3D setWithOnePoint() {
        PointSet3D s = new PointSet3D();
        s.addPoint(9, 9, 9);
        return s;
    }

    private static Polyline3D lineWithOnePoint() {
        Polyline3D l = new Polyline3D();
        l.addPoint(9, 9, 9);
        return l;
    }

    private static final List<FloatSetter> FLOAT_SETTERS = List.of(
            new FloatSetter("Point3D.setPosition", 3, Point3D::new,
                    (f, v) -> ((Point3D) f).setPosition(v[0], v[1], v[2]), PointProbe::position),
            new FloatSetter("Point3D.setColor", 4, Point3D::new,
                    (f, v) -> f.setColor(v[0], v[1], v[2], v[3]), PointProbe::color),
            new FloatSetter("PointSet3D.addPoint", 3, PointSet3D::new,
                    (f, v) -> ((PointSet3D) f).addPoint(v[0], v[1], v[2]),
                    h -> {
                        float[] all = PointSetProbe.points(h);
                        return slice(all, all.length - 3, all.length);
                    }),
            new FloatSetter("PointSet3D.setPointPosition(0)", 3, HostileInputTest::setWithOnePoint,
                    (f, v) -> ((PointSet3D) f).setPointPosition(0, v[0], v[1], v[2]),
                    h -> slice(PointSetProbe.points(h), 0, 3)),
            new FloatSetter("PointSet3D.setColor", 4, PointSet3D::new,
                    (f, v) -> f.setColor(v[0], v[1], v[2], v[3]), PointProbe::color),
            new FloatSetter("Point3D.setPointSize", 1, Point3D::new,
                    (f, v) -> ((Point3D) f).setPointSize(v[0]),
                    h -> new float[] {PointCloudProbe.pointSize(h)}, UnaryOperator.identity(),
                    HostileInputTest::badPixelSize),
            new FloatSetter("PointSet3D.setPointSize", 1, PointSet3D::new,
                    (f, v) -> ((PointSet3D) f).setPointSize(v[0]),
                    h -> new float[] {PointCloudProbe.pointSize(h)}, UnaryOperator.identity(),
                    HostileInputTest::badPixelSize),
            new FloatSetter("PointCloud3D.addPoint", 7, PointCloud3D::new,
                    (f, v) -> ((PointCloud3D) f).addPoint(v[0], v[1], v[2], v[3], v[4], v[5], v[6]),
                    null, packedFrom(3), v -> false),
            new FloatSetter("PointCloud3D.setPointColor(0)", 4, HostileInputTest::cloudWithOnePoint,
                    (f, v) -> ((PointCloud3D) f).setPointColor(0, v[0], v[1], v[2], v[3]),
                    null, packedFrom(0), v -> false),
            new FloatSetter("PointCloud3D.setColor", 4, PointCloud3D::new,
                    (f, v) -> f.setColor(v[0], v[1], v[2], v[3]), PointProbe::color),
            new FloatSetter("PointCloud3D.setPointSize", 1, PointCloud3D::new,
                    (f, v) -> ((PointCloud3D) f).setPointSize(v[0]),
                    h -> new float[] {PointCloudProbe.pointSize(h)}, UnaryOperator.identity(),
                    HostileInputTest::badPixelSize),
            new FloatSetter("Polyline3D.addPoint", 3, Polyline3D::new,
                    (f, v) -> ((Polyline3D) f).addPoint(v[0], v[1], v[2]),
                    h -> {
                        float[] all = PointSetProbe.points(h);
                        return slice(all, all.length - 3, all.length);
                    }),
            new FloatSetter("Polyline3D.setPointPosition(0)", 3, HostileInputTest::lineWithOnePoint,
                    (f, v) -> ((Polyline3D) f).setPointPosition(0, v[0], v[1], v[2]),
                    h -> slice(PointSetProbe.points(h), 0, 3)),
            new FloatSetter("Polyline3D.setColor", 4, Polyline3D::new,
                    (f, v) -> f.setColor(v[0], v[1], v[2], v[3]), PointProbe::color),
            new FloatSetter("Polyline3D.setLineWidth", 1, Polyline3D::new,
                    (f, v) -> ((Polyline3D) f).setLineWidth(v[0]),
                    h -> new float[] {PolylineProbe.lineWidth(h)}, UnaryOperator.identity(),
                    HostileInputTest::badPixelSize),
            new FloatSetter("Text.setColor", 4, HostileInputTest::label,
                    (f, v) -> f.setColor(v[0], v[1], v[2], v[3]), TextProbe::color),
            new FloatSetter("Text.setCharacterSize", 1, HostileInputTest::label,
                    (f, v) -> ((Text) f).setCharacterSize(v[0]),
                    h -> slice(TextProbe.sizes(h), 0, 1)),
            new FloatSetter("Text.setMaximumWidth", 1, HostileInputTest::label,
                    (f, v) -> ((Text) f).setMaximumWidth(v[0]),
                    h -> slice(TextProbe.sizes(h), 2, 3)),
            new FloatSetter("Text.setMaximumHeight", 1, HostileInputTest::label,
                    (f, v) -> ((Text) f).setMaximumHeight(v[0]),
                    h -> slice(TextProbe.sizes(h), 3, 4)),
            new FloatSetter("Text.setPosition", 3, HostileInputTest::label,
                    (f, v) -> ((Text) f).setPosition(v[0], v[1], v[2]), TextProbe::position),
            new FloatSetter("Text.setBackdropOffset", 2, HostileInputTest::label,
                    (f, v) -> ((Text) f).setBackdropOffset(v[0], v[1]),
                    h -> slice(TextProbe.sizes(h), 4, 6)),
            new FloatSetter("Text.setBackdropColor", 4, HostileInputTest::label,
                    (f, v) -> ((Text) f).setBackdropColor(v[0], v[1], v[2], v[3]),
                    TextProbe::backdropColor));

    /**
     * Every public method of a peer that takes a float has its row in FLOAT_SETTERS, with one
     * float per component, and every row names such a method.
     */
    @Test
    void everyPublicMethodTakingAFloatHasARow() {
        Map<String, Integer> floatsOf = new TreeMap<>();
        for (FeatureKind kind : FeatureKind.values()) {
            for (Method m : PeerMethods.reachingTheNode(kind.peer())) {
                int floats = (int) Arrays.stream(m.getParameterTypes())
                        .filter(t -> t == float.class).count();
                if (floats > 0) {
                    floatsOf.merge(kind + "." + m.getName(), floats, Math::max);
                }
            }
        }
        Map<String, Integer> rows = new TreeMap<>();
        for (FloatSetter setter : FLOAT_SETTERS) {
            rows.put(setter.name().replaceFirst("\\(.*", ""), setter.arity());
        }
        for (FloatQuery query : FLOAT_QUERIES) {
            rows.put(query.name(), 7);
        }
        List<String> differences = new ArrayList<>();
        floatsOf.forEach((method, floats) -> {
            if (!floats.equals(rows.get(method))) {
                differences.add(method + " takes " + floats + " floats; its row has "
                        + (rows.containsKey(method) ? rows.get(method) : "none"));
            }
        });
        rows.keySet().stream().filter(row -> !floatsOf.containsKey(row))
                .forEach(row -> differences.add(row + " has a row but is no public method taking floats"));
        assertTrue(differences.isEmpty(), "FLOAT_SETTERS against the peers: " + differences);
    }

    @Test
    void everyFloatParameterTakesSpecialValuesBitForBit() {
        List<String> mismatches = new ArrayList<>();
        int cases = 0;
        for (FloatSetter setter : FLOAT_SETTERS) {
            try (Feature f = setter.make().get()) {
                if (f instanceof Text t) {
                    // A backdrop, so that its offset and colour are drawn too.
                    t.setBackdropType(Text.BackdropType.OUTLINE);
                }
                for (int p = 0; p < setter.arity(); p++) {
                    for (int bits : FLOAT_BITS) {
                        float[] args = new float[setter.arity()];
                        for (int i = 0; i < args.length; i++) {
                            args[i] = 0.25f * (i + 1);
                        }
                        args[p] = Float.intBitsToFloat(bits);
                        cases++;
                        if (setter.refused().test(args)) {
                            float[] before = read(setter, f);
                            try {
                                setter.set().accept(f, args);
                                mismatches.add(String.format("%s, argument %d = 0x%08x: accepted",
                                        setter.name(), p, bits));
                            } catch (IllegalArgumentException expected) {
                                // refused, as it must be
                            }
                            if (!Arrays.equals(before, read(setter, f))) {
                                mismatches.add(String.format("%s, argument %d = 0x%08x: refused, but"
                                        + " the node changed", setter.name(), p, bits));
                            }
                            render(f);
                            continue;
                        }
                        setter.set().accept(f, args);
                        float[] got = read(setter, f);
                        float[] stored = setter.stored().apply(args);
                        for (int i = 0; i < args.length; i++) {
                            int want = Float.floatToRawIntBits(stored[i]);
                            int have = Float.floatToRawIntBits(got[i]);
                            if (want != have) {
                                mismatches.add(String.format(
                                        "%s, argument %d = 0x%08x: component %d reached the node as 0x%08x,"
                                                + " expected 0x%08x",
                                        setter.name(), p, bits, i, have, want));
                            }
                        }
                        render(f);
                    }
                }
            }
        }
        System.out.println("HostileInputTest: " + cases + " special-float cases");
        assertTrue(mismatches.isEmpty(), String.join("\n", mismatches));
    }

    /** A pick that takes a ray and a distance as seven floats, on a feature with points. */
    private record FloatQuery(String name, Supplier<Feature> make, ToIntBiFunction<Feature, float[]> ask) {}

    private static final float[] PICKED = {0, 0, 1, 1, 1, 1, -2, 0, 3};

    private static final List<FloatQuery> FLOAT_QUERIES = List.of(
            new FloatQuery("PointSet3D.nearestPoint", () -> {
                PointSet3D s = new PointSet3D();
                s.addPoints(PICKED, 0, PICKED.length);
                return s;
            }, (f, v) -> ((PointSet3D) f).nearestPoint(v[0], v[1], v[2], v[3], v[4], v[5], v[6])),
            new FloatQuery("PointCloud3D.nearestPoint", () -> {
                PointCloud3D c = new PointCloud3D();
                c.addPoints(PICKED, 0, PICKED.length);
                return c;
            }, (f, v) -> ((PointCloud3D) f).nearestPoint(v[0], v[1], v[2], v[3], v[4], v[5], v[6])),
            new FloatQuery("Polyline3D.nearestPoint", () -> {
                Polyline3D l = new Polyline3D();
                l.addPoints(PICKED, 0, PICKED.length);
                return l;
            }, (f, v) -> ((Polyline3D) f).nearestPoint(v[0], v[1], v[2], v[3], v[4], v[5], v[6])));

    /**
     * A pick given special floats refuses exactly a direction that is zero or not finite and a
     * distance that is negative or NaN, and otherwise answers -1 or the index of a point.
     */
    @Test
    void picksGivenSpecialFloatsRefuseBadRaysAndAnswerAnIndexOrNone() {
        List<String> mismatches = new ArrayList<>();
        for (FloatQuery query : FLOAT_QUERIES) {
            try (Feature f = query.make().get()) {
                for (int p = 0; p < 7; p++) {
                    for (int bits : FLOAT_BITS) {
                        float[] v = {0, 0, 0, 0, 0, 1, 10};
                        v[p] = Float.intBitsToFloat(bits);
                        boolean direction = Float.isFinite(v[3]) && Float.isFinite(v[4])
                                && Float.isFinite(v[5]) && (v[3] != 0 || v[4] != 0 || v[5] != 0);
                        boolean refused = !direction || !(v[6] >= 0);
                        try {
                            int index = query.ask().applyAsInt(f, v);
                            if (refused || index < -1 || index >= PICKED.length / 3) {
                                mismatches.add(String.format("%s, argument %d = 0x%08x: answered %d",
                                        query.name(), p, bits, index));
                            }
                        } catch (IllegalArgumentException e) {
                            if (!refused) {
                                mismatches.add(String.format("%s, argument %d = 0x%08x: refused (%s)",
                                        query.name(), p, bits, e.getMessage()));
                            }
                        }
                    }
                }
            }
        }
        assertTrue(mismatches.isEmpty(), String.join("\n", mismatches));
    }

    /** What the node holds for the setter: its read function, or a cloud's last point. */
    private static float[] read(FloatSetter setter, Feature f) {
        if (setter.read() != null) return setter.read().apply(f.handle());
        PointCloud3D cloud = (PointCloud3D) f;
        float[] out = lastOfCloud(f.handle(), cloud);
        return setter.name().startsWith("PointCloud3D.setPointColor")
                ? Arrays.copyOfRange(out, 3, 7) : out;
    }

    private static Method textNative(String name, Class<?>... parameters) throws ReflectiveOperationException {
        Class<?>[] all = new Class<?>[parameters.length + 1];
        all[0] = long.class;
        System.arraycopy(parameters, 0, all, 1, parameters.length);
        Method m = Text.class.getDeclaredMethod(name, all);
        m.setAccessible(true);
        return m;
    }

    @Test
    void enumerationIntegersReachTheLabelUnchanged() throws ReflectiveOperationException {
        List<String> mismatches = new ArrayList<>();
        for (TextEnumeration e : TextEnumeration.values()) {
            Method m = textNative(e.nativeName(), int.class);
            List<Integer> values = new ArrayList<>();
            for (int v = 0; v <= e.enumerators(); v++) {
                values.add(v); // every enumerator, then the first value past them
            }
            values.addAll(List.of(-1, 99, 1 << 20, Integer.MIN_VALUE, Integer.MAX_VALUE));
            try (Text t = label()) {
                for (int v : values) {
                    m.invoke(null, t.handle(), v);
                    int have = TextProbe.enumerations(t.handle())[e.slot()];
                    if (have != v) {
                        mismatches.add(e.nativeName() + "(" + v + ") reached the label as " + have);
                    }
                    render(t);
                }
            }
        }
        assertTrue(mismatches.isEmpty(), String.join("\n", mismatches));
    }

    /** The name font loading looks for: the label's characters in UTF-8, U+0000 as U+FFFD too. */
    static byte[] fontNameBytes(int[] labelCodePoints) {
        int[] points = Arrays.stream(labelCodePoints).map(c -> c == 0 ? 0xFFFD : c).toArray();
        return new String(points, 0, points.length).getBytes(StandardCharsets.UTF_8);
    }

    /** The shared string cases, and null, which only the raw natives can be given. */
    private static List<TextStrings.Case> stringCases() {
        List<TextStrings.Case> cases = new ArrayList<>(TextStrings.cases());
        cases.add(new TextStrings.Case("null (raw native)", null, new int[0]));
        return cases;
    }

    private static String describeDifference(int[] want, int[] have, String unit) {
        int i = 0;
        while (i < want.length && i < have.length && want[i] == have[i]) {
            i++;
        }
        return String.format("expected %d %s, got %d; first difference at %d (expected %s, got %s)",
                want.length, unit, have.length, i,
                i < want.length ? String.format("0x%02X", want[i]) : "end",
                i < have.length ? String.format("0x%02X", have[i]) : "end");
    }

    @Test
    void textStringsReachTheLabelAsTheirCharacters() throws ReflectiveOperationException {
        Method setText = textNative("native_setText", String.class);
        List<String> mismatches = new ArrayList<>();
        try (Text t = new Text()) {
            for (TextStrings.Case c : stringCases()) {
                t.setText("something before");
                if (c.value() == null) {
                    setText.invoke(null, t.handle(), (Object) null);
                } else {
                    t.setText(c.value());
                }
                int[] want = c.codePoints();
                int[] have = TextProbe.codePoints(t.handle());
                if (!Arrays.equals(want, have)) {
                    mismatches.add("setText, " + c.name() + ": " + describeDifference(want, have, "code points"));
                }
                render(t);
            }
        }
        assertTrue(mismatches.isEmpty(), String.join("\n", mismatches));
    }

    @Test
    void fontNamesReachFontLoadingInUtf8() throws ReflectiveOperationException {
        Method setFont = textNative("native_setFont", String.class);
        List<String> mismatches = new ArrayList<>();
        try (Text t = label()) {
            for (TextStrings.Case c : stringCases()) {
                TextProbe.spyOnFontReads();
                if (c.value() == null) {
                    setFont.invoke(null, t.handle(), (Object) null);
                } else {
                    t.setFont(c.value());
                }
                byte[] want = fontNameBytes(c.codePoints());
                byte[][] reads = TextProbe.fontReads();
                if (want.length == 0) {
                    // An empty name means osgText's default font: there is nothing to look for.
                    if (reads.length != 0) {
                        mismatches.add("setFont, " + c.name() + ": osgDB was asked to look for "
                                + describeNames(reads));
                    }
                } else if (Arrays.stream(reads).noneMatch(r -> Arrays.equals(r, want))) {
                    mismatches.add("setFont, " + c.name() + ": no look-up of the " + want.length
                            + "-byte name; osgDB was asked for " + describeNames(reads));
                }
                render(t);
            }
        }
        assertTrue(mismatches.isEmpty(), String.join("\n", mismatches));
    }

    private static String describeNames(byte[][] names) {
        List<String> shown = new ArrayList<>();
        for (byte[] n : names) {
            String s = new String(n, StandardCharsets.ISO_8859_1);
            shown.add(n.length + " bytes \"" + (s.length() > 60 ? s.substring(0, 60) + "..." : s) + "\"");
        }
        return shown.isEmpty() ? "nothing" : String.join(", ", shown);
    }

    private static final String DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    /** The label's font before each path is tried: not the one that fontconfig substitutes for a
     *  name it does not know (DejaVu Sans), so that a substitution shows as a change. */
    private static final String SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

    /** Longer than any single wait a creation or a text change may have to make. */
    private static final long BOUND_SECONDS = 10;

    /** A font path that no font can be read from, and what it is. */
    private record FontPath(String name, String path) {}

    /** A 1x1 grey PNG image, chunk by chunk. */
    private static byte[] png() throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.write(new byte[] {(byte) 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
        ByteBuffer header = ByteBuffer.allocate(13).putInt(1).putInt(1).put((byte) 8).put((byte) 0);
        pngChunk(out, "IHDR", header.array());
        ByteArrayOutputStream pixels = new ByteArrayOutputStream();
        try (DeflaterOutputStream z = new DeflaterOutputStream(pixels)) {
            z.write(new byte[] {0, (byte) 0x80}); // filter type 0, one grey byte
        }
        pngChunk(out, "IDAT", pixels.toByteArray());
        pngChunk(out, "IEND", new byte[0]);
        return out.toByteArray();
    }

    private static void pngChunk(ByteArrayOutputStream out, String type, byte[] data) {
        byte[] t = type.getBytes(StandardCharsets.US_ASCII);
        CRC32 crc = new CRC32();
        crc.update(t);
        crc.update(data);
        out.writeBytes(ByteBuffer.allocate(4).putInt(data.length).array());
        out.writeBytes(t);
        out.writeBytes(data);
        out.writeBytes(ByteBuffer.allocate(4).putInt((int) crc.getValue()).array());
    }

    /** A path of exactly 4096 characters under dir, in directories of 200 characters each. */
    private static String longPath(Path dir) {
        StringBuilder p = new StringBuilder(dir.toString());
        while (p.length() < 4096 - 4) {
            p.append(p.length() % 201 == 0 ? '/' : 'a');
        }
        p.setLength(4096 - 4);
        return p.append(".ttf").toString();
    }

    private static List<FontPath> fontPaths(Path dir) throws IOException, InterruptedException {
        Path fifo = dir.resolve("fifo.ttf");
        Process mkfifo = new ProcessBuilder("mkfifo", fifo.toString()).inheritIO().start();
        assertEquals(0, mkfifo.waitFor(), "mkfifo " + fifo);
        Path directory = Files.createDirectory(dir.resolve("directory.ttf"));
        Path empty = Files.createFile(dir.resolve("empty.ttf"));
        byte[] dejavu = Files.readAllBytes(Path.of(DEJAVU));
        Path truncated = Files.write(dir.resolve("truncated.ttf"), Arrays.copyOf(dejavu, 1024));
        Path image = Files.write(dir.resolve("image.png.ttf"), png());
        return List.of(
                new FontPath("a FIFO with no writer", fifo.toString()),
                new FontPath("a character device", "/dev/zero"),
                new FontPath("a directory", directory.toString()),
                new FontPath("a socket", dir.resolve("socket.ttf").toString()),
                new FontPath("a 0-byte file", empty.toString()),
                new FontPath("a TrueType file cut after 1 KiB", truncated.toString()),
                new FontPath("a PNG image named .ttf", image.toString()),
                new FontPath("a path of 4096 characters", longPath(dir)));
    }

    /**
     * Font paths that no font can be read from: each is refused and leaves the label's font as it
     * was, at once, without opening what is no regular file (a FIFO with no writer would wait for
     * one). While each is tried, other threads go on creating labels, setting their text and
     * creating points; none of their calls may wait longer than the bound, since reading a font
     * holds nothing that other labels need.
     */
    @Test
    void fontPathsWithNoFontLeaveTheLabelAsItWasAndStallNobody(@TempDir Path dir) throws Exception {
        List<String> failures = new ArrayList<>();
        try (ServerSocketChannel socket = ServerSocketChannel.open(StandardProtocolFamily.UNIX);
                Text label = label()) {
            socket.bind(UnixDomainSocketAddress.of(dir.resolve("socket.ttf")));
            for (FontPath font : fontPaths(dir)) {
                label.setFont(SERIF);
                assertEquals(SERIF, TextProbe.fontFile(label.handle()), "the label's font before");
                AtomicBoolean stop = new AtomicBoolean();
                AtomicLong longestNanos = new AtomicLong();
                AtomicLong calls = new AtomicLong();
                List<CompletableFuture<Void>> others = new ArrayList<>();
                for (int w = 0; w < 2; w++) {
                    others.add(CompletableFuture.runAsync(
                            () -> createAndSetText(stop, longestNanos, calls), daemons()));
                }
                CompletableFuture<Void> set =
                        CompletableFuture.runAsync(() -> label.setFont(font.path()), daemons());
                try {
                    set.get(BOUND_SECONDS, TimeUnit.SECONDS);
                } catch (TimeoutException e) {
                    failures.add("setFont(" + font.name() + ") did not return in " + BOUND_SECONDS
                            + " s");
                    if (font.path().endsWith("fifo.ttf")) {
                        // Be the writer it waits for, so that the call and this test can end.
                        new FileOutputStream(font.path()).close();
                    }
                    set.get(60, TimeUnit.SECONDS);
                }
                stop.set(true);
                for (CompletableFuture<Void> o : others) {
                    o.get(60, TimeUnit.SECONDS);
                }
                String now = TextProbe.fontFile(label.handle());
                if (!SERIF.equals(now)) {
                    failures.add("setFont(" + font.name() + ") changed the label's font to " + now);
                }
                long longest = TimeUnit.NANOSECONDS.toMillis(longestNanos.get());
                if (longest > TimeUnit.SECONDS.toMillis(BOUND_SECONDS)) {
                    failures.add("while setFont(" + font.name() + ") ran, a creation or setText on"
                            + " another thread waited " + longest + " ms");
                }
                System.out.println("HostileInputTest: setFont(" + font.name() + "): " + calls.get()
                        + " calls on other threads, the longest " + longest + " ms");
                render(label);
            }
        }
        assertTrue(failures.isEmpty(), String.join("\n", failures));
    }

    /** A new daemon thread for each task, so that one stuck in a native cannot keep the JVM up. */
    private static Executor daemons() {
        return task -> {
            Thread t = new Thread(task, "HostileInputTest font worker");
            t.setDaemon(true);
            t.start();
        };
    }

    /** Creates labels, sets their text and creates points until stop, timing every call. */
    private static void createAndSetText(
            AtomicBoolean stop, AtomicLong longestNanos, AtomicLong calls) {
        // At least one round, so that a call stuck from the start is timed too.
        do {
            long start = System.nanoTime();
            try (Text t = new Text()) {
                longestNanos.accumulateAndGet(System.nanoTime() - start, Math::max);
                start = System.nanoTime();
                t.setText("another label");
                longestNanos.accumulateAndGet(System.nanoTime() - start, Math::max);
            }
            start = System.nanoTime();
            try (Point3D p = new Point3D()) {
                longestNanos.accumulateAndGet(System.nanoTime() - start, Math::max);
                p.setPosition(1, 2, 3);
            }
            calls.addAndGet(3);
        } while (!stop.get());
    }
}

package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.MethodSource;
import zel.libvelk.features.probe.FeatureKind;
import zel.libvelk.features.probe.MemoryProbe;
import zel.libvelk.features.probe.PeerMethods;

/**
 * What the peers count of native memory (each kind's NATIVE_BYTES, and what a growing kind adds
 * through holdMore as its points grow) against what the native allocator really holds for the
 * features, for every kind of the list: within twice, either way. The allocator's count is the
 * whole process's, so this runs in a JVM of its own, interpreted and with the serial collector,
 * where no compiler or collector thread allocates meanwhile; and it measures many features or
 * many points at once, so that the few bytes another thread may still allocate do not count.
 */
class NativeBytesTest {
    /** Within this factor either way. */
    private static final double TOLERANCE = 2;
    private static final int FEATURES = 400;
    private static final int POINTS = 200_000;
    private static final int POINTS_A_CALL = 1000;

    @ParameterizedTest
    @EnumSource(FeatureKind.class)
    void whatANewFeatureIsCountedIsWhatItHolds(FeatureKind kind) {
        // The first of a kind pays for what its kind shares (classes, natives bound).
        kind.create().close();
        List<Feature> open = new ArrayList<>(FEATURES);
        long counted = NativeMemory.held();
        long measured = MemoryProbe.bytesInUse();
        for (int i = 0; i < FEATURES; i++) open.add(kind.create());
        counted = NativeMemory.held() - counted;
        measured = MemoryProbe.bytesInUse() - measured;
        open.forEach(Feature::close);
        expectWithin(kind + "'s NATIVE_BYTES: " + FEATURES + " new features", counted, measured);
    }

    /**
     * A kind whose points grow (one with addPoints(float[], int, int)), grown by many calls as an
     * application grows it: what its peer adds to the count, against what the allocator holds
     * more.
     */
    @ParameterizedTest
    @MethodSource("growingKinds")
    void whatAGrowingFeatureAddsToTheCountIsWhatItsPointsHold(FeatureKind kind) throws Exception {
        Method addPoints = growing(kind);
        float[] xyz = new float[3 * POINTS_A_CALL];
        for (int i = 0; i < xyz.length; i++) xyz[i] = i;
        try (Feature warm = kind.create()) {
            addPoints.invoke(warm, xyz, 0, xyz.length);
        }
        try (Feature f = kind.create()) {
            long counted = NativeMemory.held();
            long measured = MemoryProbe.bytesInUse();
            for (int n = 0; n < POINTS; n += POINTS_A_CALL) addPoints.invoke(f, xyz, 0, xyz.length);
            counted = NativeMemory.held() - counted;
            measured = MemoryProbe.bytesInUse() - measured;
            expectWithin(kind + "'s growth (holdMore): " + POINTS + " points added", counted, measured);
        }
    }

    /** The kinds whose points grow; those of a fixed size are covered by their NATIVE_BYTES. */
    static Stream<FeatureKind> growingKinds() {
        return Arrays.stream(FeatureKind.values()).filter(kind -> growing(kind) != null);
    }

    private static Method growing(FeatureKind kind) {
        return PeerMethods.addPoints(kind.peer());
    }

    private static void expectWithin(String what, long counted, long measured) {
        System.out.printf("NativeBytesTest: %s: counted %d bytes, the allocator holds %d more (%.2fx)%n",
                what, counted, measured, counted / (double) measured);
        assertTrue(measured > 0, what + ": the allocator holds " + measured + " bytes more");
        assertTrue(counted <= TOLERANCE * measured && measured <= TOLERANCE * counted,
                what + ": the peers count " + counted + " bytes, the allocator holds " + measured
                        + " more: not within " + TOLERANCE + "x");
    }
}

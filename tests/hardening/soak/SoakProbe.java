package zel.libvelk.features.hardening;

/** The destruction counter of the hardening probe, for the soak program. */
public final class SoakProbe {
    private SoakProbe() {}

    /** Counts the node's destruction in {@link #destroyed()}. */
    public static void watch(long node) {
        HardeningProbe.watch(node);
    }

    /** Destructions of watched nodes so far. */
    public static long destroyed() {
        return HardeningProbe.destroyed();
    }
}

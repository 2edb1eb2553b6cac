package zel.libvelk.features.probe;

/** What the process's native allocator holds, for tests of the peers' estimates. */
public final class MemoryProbe {
    static {
        System.loadLibrary("velkfeatures_probe");
    }

    private MemoryProbe() {}

    /**
     * The bytes that the native allocator holds for its callers, in every thread: mallinfo2's
     * bytes in use and in mapped blocks, or under the address sanitizer its count of live bytes.
     */
    public static native long bytesInUse();
}

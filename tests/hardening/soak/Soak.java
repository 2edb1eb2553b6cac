import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import zel.libvelk.features.Feature;
import zel.libvelk.features.probe.FeatureKind;
import zel.libvelk.features.probe.SceneProbe;

/**
 * Creates, changes and closes features of every kind, cycles times each, and prints the resident
 * memory (VmRSS) as it goes. Every feature is watched by the probe, so that the program can check
 * that each one was destroyed exactly once. Exits 1 when a feature was not destroyed, or when
 * resident memory grew by more than the allowed bytes between the end of the warm-up (the first
 * tenth) and the end.
 *
 *   java Soak CYCLES_PER_KIND ALLOWED_GROWTH_BYTES
 */
public final class Soak {
    private static long rssKiB() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        throw new IOException("no VmRSS in /proc/self/status");
    }

    public static void main(String[] args) throws IOException {
        long cycles = Long.parseLong(args[0]);
        long allowedGrowth = Long.parseLong(args[1]);
        FeatureKind[] kinds = FeatureKind.values();
        long warmUp = Math.max(1, cycles / 10);
        long step = Math.max(1, cycles / 10);
        long created = 0;
        long destroyed = 0;
        long rssAfterWarmUp = 0;
        long start = System.nanoTime();
        System.out.printf("soak: %d create/change/close cycles of each of %d kinds%n", cycles,
                kinds.length);
        System.out.printf("%10s %12s%n", "cycle", "VmRSS KiB");
        for (long i = 1; i <= cycles; i++) {
            for (FeatureKind kind : kinds) {
                long watch;
                try (Feature f = kind.create()) {
                    watch = SceneProbe.watch(f.handle());
                    kind.change(f, (int) (i % 1000));
                    f.setColor(1, 0, 0, 1);
                }
                created++;
                if (SceneProbe.deaths(watch) == 1) {
                    destroyed++;
                }
                SceneProbe.unwatch(watch);
            }
            if (i % step == 0 || i == warmUp) {
                long rss = rssKiB();
                if (i == warmUp) {
                    rssAfterWarmUp = rss;
                }
                System.out.printf("%10d %12d%n", i, rss);
            }
        }
        long rssEnd = rssKiB();
        double seconds = (System.nanoTime() - start) / 1e9;
        long growth = (rssEnd - rssAfterWarmUp) * 1024;
        System.out.printf("soak: %d features created, %d destroyed, in %.1f s%n", created, destroyed, seconds);
        System.out.printf("soak: VmRSS %d KiB after warm-up (%d cycles), %d KiB at the end: %+d bytes,"
                + " %.3f bytes per cycle after warm-up%n", rssAfterWarmUp, warmUp, rssEnd, growth,
                (double) growth / Math.max(1, cycles - warmUp));
        boolean ok = true;
        if (destroyed != created) {
            System.out.println("soak: FAILED: " + (created - destroyed) + " features were not destroyed exactly once");
            ok = false;
        }
        if (growth > allowedGrowth) {
            System.out.println("soak: FAILED: resident memory grew by more than " + allowedGrowth + " bytes");
            ok = false;
        }
        System.exit(ok ? 0 : 1);
    }
}

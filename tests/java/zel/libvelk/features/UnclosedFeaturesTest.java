package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;
import zel.libvelk.features.probe.FeatureKind;

/**
 * The native memory of features that are never closed stays bounded, and the count behind it
 * follows what is open: a feature's close gives back what it added, and once everything is closed
 * or collected the count is 0. Runs in a JVM of its own, whose count nothing else touches.
 */
class UnclosedFeaturesTest {
    private static final long MIB = 1 << 20;

    static Stream<Arguments> budgets() {
        return Stream.of(
                Arguments.of("the maximum heap by default", List.<String>of(), -1L, 1),
                Arguments.of("16 MiB by the property",
                        List.of("-D" + NativeMemory.BUDGET_PROPERTY + "=16m"), 16 * MIB, 1),
                Arguments.of("16 MiB, four threads making features at once",
                        List.of("-D" + NativeMemory.BUDGET_PROPERTY + "=16m"), 16 * MIB, 4));
    }

    /**
     * 300,000 features never closed in a 64 MiB heap, on each of the threads: the count stays
     * within a few budgets and the resident set within the heap and four budgets. Without the
     * count it grows by some 750 MiB here.
     */
    @ParameterizedTest(name = "budget: {0}")
    @MethodSource("budgets")
    void featuresNeverClosedStayWithinTheBudgetInASmallHeap(String how, List<String> jvmArgs,
            long expectedBudget, int threads) throws Exception {
        String classPath = jarOf(UnclosedFeaturesChild.class) + File.pathSeparator + jarOf(Feature.class);
        List<String> command = new ArrayList<>(List.of(
                Path.of(System.getProperty("java.home"), "bin", "java").toString(), "-Xmx64m",
                "-Djava.library.path=" + System.getProperty("java.library.path")));
        command.addAll(jvmArgs);
        command.addAll(List.of("-cp", classPath, UnclosedFeaturesChild.class.getName(), "225000", "75000",
                String.valueOf(threads)));
        // Into a file, so that a child that hangs is seen by the timeout rather than by a read.
        Path log = Files.createTempFile("unclosed-features", ".log");
        String out;
        try {
            Process child = new ProcessBuilder(command).redirectErrorStream(true)
                    .redirectOutput(log.toFile()).start();
            boolean finished = child.waitFor(300, TimeUnit.SECONDS);
            if (!finished) {
                child.destroyForcibly().waitFor(30, TimeUnit.SECONDS);
            }
            out = Files.readString(log, StandardCharsets.UTF_8);
            assertTrue(finished, "child JVM did not finish in 300 s: " + command + "\nit printed: " + out);
            assertEquals(0, child.exitValue(), "child JVM exit status; it printed: " + out);
        } finally {
            Files.deleteIfExists(log);
        }
        Matcher m = Pattern.compile(
                "held-max=(\\d+) budget=(\\d+) max-heap=(\\d+) rss-start=(\\d+) rss-peak=(\\d+)").matcher(out);
        assertTrue(m.find(), "child output: " + out);
        long heldMax = Long.parseLong(m.group(1));
        long budget = Long.parseLong(m.group(2));
        long maxHeap = Long.parseLong(m.group(3));
        long rssGrowth = (Long.parseLong(m.group(5)) - Long.parseLong(m.group(4))) * 1024;
        System.out.printf("UnclosedFeaturesTest: %d x 300000 features never closed at -Xmx64m: at most %.1f"
                + " MiB counted against a budget of %.1f MiB; resident set grew by %.1f MiB%n", threads,
                heldMax / (double) MIB, budget / (double) MIB, rssGrowth / (double) MIB);

        assertEquals(expectedBudget < 0 ? maxHeap : expectedBudget, budget, "budget, " + how);
        // Past the budget a creating thread waits only briefly for the collector, then goes on;
        // on a loaded machine the collector may lag behind for a while, so the bound leaves room
        // for that. It is still far below the some 750 MiB that nothing but the Cleaner lets grow.
        assertTrue(heldMax <= 4 * budget, "native bytes counted at most " + heldMax
                + ", against a budget of " + budget);
        // A sanitizer's allocator keeps freed memory in quarantine, so under it only the count says.
        // The resident set holds the heap and what the count holds, which may lag as far as the
        // bound above: four budgets (several creating threads each free into an allocator arena
        // of their own, which the others do not reuse). Still far below the 750 MiB of the fault.
        if (!String.valueOf(System.getenv("LD_PRELOAD")).contains("asan")) {
            assertTrue(rssGrowth <= maxHeap + 4 * budget, "resident set grew by " + rssGrowth / MIB
                    + " MiB, against a budget of " + budget / MIB + " MiB and a heap of " + maxHeap / MIB + " MiB");
        }
    }

    @ParameterizedTest(name = "\"{0}\"")
    @CsvSource({"4096, 4096", "512k, 524288", "512K, 524288", "64m, 67108864", "' 2g ', 2147483648",
            "8589934592, 8589934592"})
    void theBudgetPropertyTakesBytesWithASuffix(String value, long bytes) {
        assertEquals(bytes, NativeMemory.budget(value));
    }

    /**
     * A budget larger than the count can hold, Long.MAX_VALUE (which a user writes to mean no
     * limit) among them, with a suffix or without, is the largest budget, not refused; values
     * up to it are taken as they are.
     */
    @ParameterizedTest(name = "\"{0}\"")
    @CsvSource({"9223372036854775807, -1", "+9223372036854775807, -1",
            "99999999999999999999, -1", "8589934592g, -1", "99999999999999g, -1",
            "9007199254740992k, -1", "4611686018427387904, -1", "2305843009213693951, -1",
            "2305843009213693950, 2305843009213693950", "1g, 1073741824", "7, 7"})
    void aLargeBudgetIsTheLargestTheCountHolds(String value, long expected) {
        long budget = NativeMemory.budget(value);
        assertEquals(expected < 0 ? NativeMemory.MAX_BUDGET : expected, budget, value);
        assertEquals(Long.MAX_VALUE / 4, NativeMemory.MAX_BUDGET, "the largest budget");
    }

    @ParameterizedTest(name = "\"{0}\"")
    @ValueSource(strings = {"0", "-5", "12x", "m", "1.5g"})
    void aBudgetPropertyThatNamesNoBytesIsRefusedByName(String value) {
        IllegalArgumentException e =
                assertThrows(IllegalArgumentException.class, () -> NativeMemory.budget(value));
        assertTrue(e.getMessage().contains(NativeMemory.BUDGET_PROPERTY), "message: " + e.getMessage());
    }

    @Test
    void noBudgetPropertyMeansTheMaximumHeap() {
        assertEquals(Runtime.getRuntime().maxMemory(), NativeMemory.budget(null));
        assertEquals(Runtime.getRuntime().maxMemory(), NativeMemory.budget(""));
    }

    /**
     * A seeded sequence of creations, appends, removals and closes. Every step that is no close
     * adds to the count what it adds to its feature's share (nothing but growth adds); a close
     * takes the feature's whole share away; a point set's share covers 12 bytes for every point it
     * has had at once, and at most twice that beyond an empty set. Then half of what is open is
     * closed and the rest is left to the collector, and the count goes back to 0.
     */
    @Test
    void theCountFollowsOpenFeaturesAndReturnsToZero() throws InterruptedException {
        assertEquals(0, NativeMemory.held(), "bytes counted before any feature");
        // In a method of its own, so that no local of this frame keeps a feature reachable.
        openAndCloseSome();
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(120);
        while (NativeMemory.held() != 0 && System.nanoTime() < deadline) {
            System.gc();
            Thread.sleep(20);
        }
        assertEquals(0, NativeMemory.held(), "bytes counted once every feature was closed or collected");
    }

    private static void openAndCloseSome() {
        Random random = new Random(14);
        Map<Feature, Long> share = new HashMap<>();
        Map<Feature, int[]> points = new HashMap<>(); // a set's size now and the most it has had
        List<Feature> open = new ArrayList<>();
        for (int step = 0; step < 3000; step++) {
            long before = NativeMemory.held();
            int op = random.nextInt(10);
            if (op < 2 || open.isEmpty()) {
                Feature f = FeatureKind.values()[random.nextInt(FeatureKind.values().length)].create();
                open.add(f);
                points.put(f, new int[2]);
                share.put(f, NativeMemory.held() - before);
                assertTrue(share.get(f) > 0, "step " + step + ": a new " + f + " counts " + share.get(f));
                continue;
            }
            Feature f = open.get(random.nextInt(open.size()));
            if (op == 9) {
                open.remove(f);
                f.close();
                f.close();
                assertEquals(before - share.get(f), NativeMemory.held(),
                        "step " + step + ": count after closing " + f + " with a share of " + share.get(f));
                continue;
            }
            int[] size = points.get(f);
            if (f instanceof PointSet3D s && op < 7) {
                // Mostly small appends, now and then a large one that doubles the array.
                int n = random.nextInt(op == 6 ? 3000 : 40);
                for (int i = 0; i < n; i++) s.addPoint(i, 0, 0);
                size[0] += n;
                size[1] = Math.max(size[1], size[0]);
            } else if (f instanceof PointSet3D s) {
                int index = random.nextInt(size[0] + 4) - 2;
                s.removePoint(index);
                if (index >= 0 && index < size[0]) size[0]--;
            } else {
                f.setColor(0, 1, 0, 1);
            }
            long delta = NativeMemory.held() - before;
            assertTrue(delta >= 0, "step " + step + ": " + f + " changed the count by " + delta);
            long total = share.merge(f, delta, Long::sum);
            if (f instanceof PointSet3D) {
                assertTrue(total >= 12L * size[1]
                                && total <= PointSet3D.NATIVE_BYTES + 24L * size[1],
                        "step " + step + ": a set that has had " + size[1] + " points counts " + total);
            }
        }
        for (Feature f : open.subList(0, open.size() / 2)) f.close();
    }

    /** Removals of points that are not there leave the set's share to follow its real size. */
    @Test
    void aSetCountsItsPointsAcrossRemovalsOfPointsThatAreNotThere() {
        long before = NativeMemory.held();
        try (PointSet3D set = new PointSet3D()) {
            for (int i = 0; i < 1000; i++) set.addPoint(i, 0, 0);
            for (int index : new int[] {-1, 1000, Integer.MAX_VALUE, Integer.MIN_VALUE}) {
                for (int i = 0; i < 1000; i++) set.removePoint(index);
            }
            for (int i = 0; i < 1000; i++) set.addPoint(i, 0, 0);
            long share = NativeMemory.held() - before;
            assertTrue(share >= 12L * 2000, "a set of 2000 points counts " + share + " bytes");
        }
        assertEquals(before, NativeMemory.held(), "count after closing the set");
    }

    private static String jarOf(Class<?> c) throws Exception {
        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }
}

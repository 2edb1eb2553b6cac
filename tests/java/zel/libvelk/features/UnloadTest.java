package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;

/**
 * A class loader that loaded the peers can be collected once its features are closed or
 * collected, and the library then loads again in a new loader, round after round, with no growth
 * of the process's memory. In a child JVM whose heap is committed and touched from the start, so
 * that what the resident set adds is native.
 */
class UnloadTest {
    private static final int ROUNDS = 10;
    private static final long MIB = 1 << 20;

    @Test
    void theJarUnloadsAndLoadsAgainInANewLoaderRoundAfterRound() throws Exception {
        List<String> command = new ArrayList<>(List.of(
                Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-Xms64m", "-Xmx64m", "-XX:+AlwaysPreTouch", "--enable-native-access=ALL-UNNAMED",
                "-cp", jarOf(UnloadChild.class).toString(), UnloadChild.class.getName(),
                jarOf(Feature.class).toString(), String.valueOf(ROUNDS)));
        Path log = Files.createTempFile("unload", ".log");
        String out;
        try {
            Process child = new ProcessBuilder(command).redirectErrorStream(true)
                    .redirectOutput(log.toFile()).start();
            boolean finished = child.waitFor(600, TimeUnit.SECONDS);
            if (!finished) child.destroyForcibly().waitFor(30, TimeUnit.SECONDS);
            out = Files.readString(log, StandardCharsets.UTF_8);
            assertTrue(finished, "child JVM did not finish: " + command + "\nit printed: " + out);
            assertEquals(0, child.exitValue(), "child JVM exit status; it printed: " + out);
        } finally {
            Files.deleteIfExists(log);
        }
        Matcher m = Pattern.compile("round=(\\d+) rss=(\\d+) retries=(\\d+)").matcher(out);
        List<Long> rss = new ArrayList<>();
        while (m.find()) rss.add(Long.parseLong(m.group(2)) * 1024);
        assertEquals(ROUNDS, rss.size(), "rounds that the child finished; it printed: " + out);
        // The first rounds warm the JVM up (classes, code, the JDK's own native buffers).
        long growth = rss.get(ROUNDS - 1) - rss.get(2);
        System.out.printf("UnloadTest: %d loaders collected and the library loaded again in each; resident"
                + " set from round 3 to round %d grew by %.1f MiB%n", ROUNDS, ROUNDS, growth / (double) MIB);
        // A round makes some 23 MB of native nodes, half of them left to the collector; leaked,
        // they would add some 77 MB over these rounds. The JVM's own memory grows too, on JDK 25
        // by a step of some 8 MiB every fifteen rounds or so, which the bound leaves room for. A
        // sanitizer's allocator keeps freed memory in quarantine, so under it only the collected
        // loaders say.
        if (!String.valueOf(System.getenv("LD_PRELOAD")).contains("asan")) {
            assertTrue(growth <= 32 * MIB, "resident set grew by " + growth / MIB + " MiB over "
                    + (ROUNDS - 3) + " rounds; the child printed: " + out);
        }
    }

    private static Path jarOf(Class<?> c) throws Exception {
        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI());
    }
}

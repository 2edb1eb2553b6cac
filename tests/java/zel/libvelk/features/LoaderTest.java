package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Where the loader looks and what it says when it fails, each case in a child JVM with the peers'
 * jar, or a copy of it whose resource names other places.
 */
class LoaderTest {
    private static final String GRANT = "--enable-native-access=ALL-UNNAMED";
    private static final String VERSION = NativeLibrary.VERSION;

    @TempDir
    static Path dir;

    /** The library of this build, as the jar's resource names it. */
    private static Path buildLibrary() throws IOException {
        Properties build = new Properties();
        try (InputStream in = NativeLibrary.class.getResourceAsStream(NativeLibrary.RESOURCE)) {
            build.load(in);
        }
        return Path.of(build.getProperty("library.path"));
    }

    /** A copy of the peers' jar in a folder of its own, its resource replaced by these lines. */
    private static Path jarNaming(String name, String... lines) throws Exception {
        Path folder = Files.createDirectories(dir.resolve(name).resolve("share/java"));
        Path jar = folder.resolve("velkfeatures.jar");
        Files.copy(jarOf(Feature.class), jar, StandardCopyOption.REPLACE_EXISTING);
        try (FileSystem fs = FileSystems.newFileSystem(jar)) {
            Path entry = fs.getPath("zel/libvelk/features", NativeLibrary.RESOURCE);
            Files.writeString(entry, String.join("\n", lines) + "\n");
        }
        return jar;
    }

    static Stream<Arguments> failures() throws Exception {
        String wrong = System.getProperty("velk.test.wrongVersionLibrary");
        return Stream.of(
                Arguments.of("path property", jarOf(Feature.class),
                        List.of("-Dzel.libvelk.features.library=/nonexistent/libx.so"),
                        List.of("cannot load libvelkfeatures: tried ",
                                "System.load(\"/nonexistent/libx.so\")", "zel.libvelk.features.library")),
                Arguments.of("every place", jarNaming("nowhere", "version=" + VERSION,
                                "library.relative=../../lib/libvelkfeatures.so.1",
                                "library.path=/nonexistent/abs/libvelkfeatures.so.1"),
                        List.of("-Djava.library.path=/nonexistent/dir"),
                        List.of("cannot load libvelkfeatures: tried ",
                                dir.resolve("nowhere/lib/libvelkfeatures.so.1") + " (no such file)",
                                "/nonexistent/abs/libvelkfeatures.so.1 (no such file)",
                                "System.loadLibrary(\"velkfeatures\")", "/nonexistent/dir",
                                "libvelkfeatures.so", "zel.libvelk.features.library")),
                Arguments.of("another version", jarOf(Feature.class),
                        List.of("-Dzel.libvelk.features.library=" + wrong),
                        List.of("libvelkfeatures 9.8.7 loaded from " + wrong,
                                "does not match velkfeatures.jar " + VERSION)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("failures")
    void theErrorNamesWhatWasTried(String how, Path jar, List<String> jvmArgs, List<String> mentions)
            throws Exception {
        List<String> args = new ArrayList<>(jvmArgs);
        args.add(GRANT);
        String out = runChild(jar, args);
        for (String m : mentions) assertTrue(out.contains(m), "message lacks " + m + ": " + out);
        assertTrue(!out.startsWith("loaded"), "loaded although it should not: " + out);
    }

    @Test
    void aJarFindsTheLibraryByItsPlaceRelativeToTheJar() throws Exception {
        Path folder = Files.createDirectories(dir.resolve("relative/share/java")).toRealPath();
        Path jar = jarNaming("relative", "version=" + VERSION,
                "library.relative=" + folder.relativize(buildLibrary()),
                "library.path=/nonexistent/abs/libvelkfeatures.so.1");
        assertEquals("loaded " + VERSION,
                runChild(jar, List.of(GRANT, "-Djava.library.path=/nonexistent/dir")).strip());
    }

    @Test
    void refusedNativeAccessNamesTheFlagThatGrantsIt() throws Exception {
        assumeTrue(Runtime.version().feature() >= 22, "native access is refused from JDK 22 on");
        String out = runChild(jarOf(Feature.class), List.of("--illegal-native-access=deny"));
        assertTrue(out.startsWith("cannot load libvelkfeatures: the JVM refuses native access to"
                + " ALL-UNNAMED; run java with --enable-native-access=ALL-UNNAMED"), out);
    }

    /**
     * A budget property that names no usable number of bytes fails every creation of every kind
     * with the same message, naming the property, the value and what is wrong with it; no class
     * initialisation fails on it.
     */
    @ParameterizedTest(name = "\"{0}\": {1}")
    @CsvSource({"0, not positive", "-5, not positive", "-99999999999999999999, not positive",
            "12x, not a number", "m, not a number", "1.5g, not a number", "' ', ", "0x10, not a number",
            "99999999999999g, too large", "99999999999999999999, too large",
            "9223372036854775807, too large", "8589934592g, too large"})
    void aBadBudgetPropertyFailsEveryCreationAlikeByName(String value, String problem) throws Exception {
        String out = runChild(jarOf(Feature.class),
                List.of(GRANT, "-Dzel.libvelk.features.maxNativeMemory=" + value), "create-each-twice");
        List<String> lines = out.lines().toList();
        assertEquals(6, lines.size(), "two tries of each of three kinds: " + out);
        String expected = problem == null ? "created"
                : "java.lang.IllegalArgumentException: zel.libvelk.features.maxNativeMemory=\"" + value
                        + "\": " + problem;
        for (String line : lines) {
            assertTrue(line.startsWith(expected), "expected " + expected + "..., got: " + out);
        }
    }

    /** Runs LoaderChild with the jar and returns what it printed; it must exit normally. */
    private static String runChild(Path jar, List<String> jvmArgs, String... args) throws Exception {
        String classPath = jarOf(LoaderChild.class) + File.pathSeparator + jar;
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        command.addAll(jvmArgs);
        command.addAll(List.of("-cp", classPath, LoaderChild.class.getName()));
        command.addAll(List.of(args));
        Process child = new ProcessBuilder(command).redirectErrorStream(true).start();
        assertTrue(child.waitFor(60, TimeUnit.SECONDS), "child JVM did not finish: " + command);
        String out = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, child.exitValue(), "child JVM exit status; it printed: " + out);
        return out;
    }

    private static Path jarOf(Class<?> c) throws Exception {
        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI());
    }
}

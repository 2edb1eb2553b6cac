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
    /** The library's name with the soname's major version, as an installation names it. */
    private static final String SONAME = "libvelkfeatures.so." + VERSION.split("\\.")[0];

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

    /** A FIFO: a loader that opened it would wait for a writer. */
    private static Path fifo() throws Exception {
        Path fifo = dir.resolve("fifo.so");
        if (!Files.exists(fifo)) {
            Process mkfifo = new ProcessBuilder("mkfifo", fifo.toString()).inheritIO().start();
            assertEquals(0, mkfifo.waitFor(), "mkfifo " + fifo);
        }
        return fifo;
    }

    /** A file with a library's name that holds text. */
    private static Path textFile() throws IOException {
        Path file = dir.resolve("text/libvelkfeatures.so");
        Files.createDirectories(file.getParent());
        Files.writeString(file, "not a library\n");
        return file;
    }

    private static Path emptyFile() throws IOException {
        Path file = dir.resolve("empty/libvelkfeatures.so");
        Files.createDirectories(file.getParent());
        Files.write(file, new byte[0]);
        return file;
    }

    static Stream<Arguments> failures() throws Exception {
        String property = "-Dzel.libvelk.features.library=";
        Path notLibrary = Path.of(System.getProperty("java.home"), "lib", "libjava.so");
        return Stream.of(
                Arguments.of("path property, no such file", jarOf(Feature.class),
                        List.of(property + "/nonexistent/libx.so"),
                        List.of("cannot load libvelkfeatures: tried the property"
                                + " zel.libvelk.features.library=\"/nonexistent/libx.so\", which"
                                + " does not exist")),
                Arguments.of("path property, a directory", jarOf(Feature.class),
                        List.of(property + dir),
                        List.of("zel.libvelk.features.library=\"" + dir
                                + "\", which is not a regular file")),
                Arguments.of("path property, a FIFO", jarOf(Feature.class),
                        List.of(property + fifo()),
                        List.of("zel.libvelk.features.library=\"" + fifo()
                                + "\", which is not a regular file")),
                Arguments.of("path property, a device", jarOf(Feature.class),
                        List.of(property + "/dev/zero"),
                        List.of("zel.libvelk.features.library=\"/dev/zero\", which is not a"
                                + " regular file")),
                Arguments.of("path property, a text file", jarOf(Feature.class),
                        List.of(property + textFile()),
                        List.of("zel.libvelk.features.library=\"" + textFile()
                                + "\", which is not a shared library")),
                Arguments.of("path property, an empty file", jarOf(Feature.class),
                        List.of(property + emptyFile()),
                        List.of("zel.libvelk.features.library=\"" + emptyFile()
                                + "\", which is not a shared library")),
                Arguments.of("path property, another library", jarOf(Feature.class),
                        List.of(property + notLibrary),
                        List.of("cannot use " + notLibrary
                                + ": it is not libvelkfeatures (it has no version)")),
                Arguments.of("every place", jarNaming("nowhere", "version=" + VERSION,
                                "library.relative=../../lib/" + SONAME,
                                "library.path=/nonexistent/abs/" + SONAME),
                        List.of("-Djava.library.path=/nonexistent/dir"),
                        List.of("cannot load libvelkfeatures: tried ",
                                dir.resolve("nowhere/lib/" + SONAME)
                                        + " (does not exist)",
                                "/nonexistent/abs/" + SONAME + " (does not exist)",
                                "System.loadLibrary(\"velkfeatures\")", "/nonexistent/dir",
                                "libvelkfeatures.so", "zel.libvelk.features.library")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("failures")
    void theErrorNamesWhatWasTried(String how, Path jar, List<String> jvmArgs, List<String> mentions)
            throws Exception {
        List<String> args = new ArrayList<>(jvmArgs);
        args.add(GRANT);
        String out = runChild(jar, args);
        for (String m : mentions) assertTrue(out.contains(m), "message lacks " + m + ": " + out);
        assertTrue(!out.startsWith("loaded") && !out.contains("tried loaded"), out);
        // A file that is no library must not reach the dynamic loader, whose failure the JVM
        // reports with a misleading warning about the stack guard.
        assertTrue(!out.contains("VM warning"), "the JVM warned: " + out);
    }

    /**
     * A library that cannot be loaded fails every creation of every kind alike, naming what was
     * tried and why, not only the first: no class initialisation fails on it.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("failures")
    void everyTryNamesTheCause(String how, Path jar, List<String> jvmArgs, List<String> mentions)
            throws Exception {
        List<String> args = new ArrayList<>(jvmArgs);
        args.add(GRANT);
        String out = runChild(jar, args, "create-each-twice");
        List<String> lines = out.lines().toList();
        assertEquals(6, lines.size(), "two tries of each of three kinds: " + out);
        for (String line : lines) {
            assertTrue(line.startsWith("java.lang.UnsatisfiedLinkError: "), "try: " + line);
            for (String m : mentions) assertTrue(line.contains(m), "a try lacks " + m + ": " + out);
        }
    }

    /**
     * A second class loader of the jar, while the first holds the library: the JVM lets one class
     * loader at a time bind a library, and a second copy from elsewhere (one on {@code
     * java.library.path}, or one that the property names once the first loader has loaded) would
     * bring a second frame gate and label lock into the process. So every try in the second
     * loader fails naming the copy that is loaded, and no second copy is ever loaded.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("secondLoaders")
    void aSecondClassLoaderNeverLoadsASecondCopy(String how, boolean onLibraryPath,
            boolean propertyNamesTheCopy, String why) throws Exception {
        Path other = Files.createDirectories(dir.resolve("second-copy"));
        Path copy = other.resolve(System.mapLibraryName("velkfeatures"));
        Files.copy(buildLibrary(), copy, StandardCopyOption.REPLACE_EXISTING);
        Path loaded = buildLibrary().toRealPath();
        List<String> command = new ArrayList<>(List.of(
                Path.of(System.getProperty("java.home"), "bin", "java").toString(), GRANT));
        if (onLibraryPath) command.add("-Djava.library.path=" + other);
        command.addAll(List.of("-cp", jarOf(TwoLoadersChild.class).toString(),
                TwoLoadersChild.class.getName(), jarOf(Feature.class).toString()));
        if (!onLibraryPath) command.add((propertyNamesTheCopy ? copy : loaded).toString());
        Process child = new ProcessBuilder(command).redirectErrorStream(true).start();
        assertTrue(child.waitFor(60, TimeUnit.SECONDS), "child JVM did not finish: " + command);
        String out = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, child.exitValue(), "child JVM exit status; it printed: " + out);

        List<String> lines = out.lines().toList();
        assertEquals(List.of("loader 0: created", "loader 0: created"), lines.subList(0, 2), out);
        for (String second : lines.subList(2, 4)) {
            assertTrue(second.startsWith("loader 1: java.lang.UnsatisfiedLinkError: "), out);
            assertTrue(second.contains(loaded.toString()), "names the loaded copy: " + out);
            assertTrue(second.contains(why), "says " + why + ": " + out);
        }
        assertEquals(List.of("mapped: " + loaded), lines.subList(4, lines.size()),
                "the one copy of the library in the process: " + out);
    }

    static Stream<Arguments> secondLoaders() {
        return Stream.of(
                Arguments.of("another copy on java.library.path", true, false,
                        "already loaded in another classloader"),
                Arguments.of("the property naming another copy", false, true,
                        "a second copy of the library is never loaded beside it"),
                Arguments.of("the property naming the loaded copy", false, false,
                        "already loaded in another classloader"));
    }

    /**
     * Libraries built under other version numbers than the jar's: a library of the jar's major
     * version and of its minor version or a later one serves the jar; any other is refused,
     * naming both versions.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("otherVersions")
    void aLibraryOfAnotherVersionServesTheJarOnlyWhenItIsALaterMinorOfItsMajor(String how,
            int major, int minor, int patch, boolean serves) throws Exception {
        String version = major + "." + minor + "." + patch;
        Path library = Path.of(System.getProperty("velk.test.otherVersions"),
                "libvelkfeatures-" + version + ".so");
        assertTrue(Files.isRegularFile(library), "the build made no " + library);
        String out = runChild(jarOf(Feature.class), List.of(GRANT,
                "-Dzel.libvelk.features.library=" + library), "version").strip();
        if (serves) {
            assertEquals("loaded " + version + " from " + library, out);
        } else {
            assertTrue(out.startsWith("libvelkfeatures " + version + " loaded from " + library
                    + " cannot serve velkfeatures.jar " + VERSION + ": "), out);
        }
    }

    static Stream<Arguments> otherVersions() {
        String[] own = VERSION.split("\\.");
        int major = Integer.parseInt(own[0]);
        int minor = Integer.parseInt(own[1]);
        int patch = Integer.parseInt(own[2]);
        List<Arguments> cases = new ArrayList<>(List.of(
                Arguments.of("a later patch", major, minor, patch + 7, true),
                Arguments.of("a later minor", major, minor + 1, 0, true),
                Arguments.of("the next major", major + 1, minor, patch, false)));
        if (minor > 0) cases.add(Arguments.of("an earlier minor", major, minor - 1, 9, false));
        if (major > 0) {
            cases.add(Arguments.of("the previous major", major - 1, minor + 5, 0, false));
        }
        return cases.stream();
    }

    /** Where the library was found, by what led there, and the file that libraryPath() names. */
    @Test
    void aJarFindsTheLibraryByItsPlaceRelativeToTheJar() throws Exception {
        Path folder = Files.createDirectories(dir.resolve("relative/share/java")).toRealPath();
        Path jar = jarNaming("relative", "version=" + VERSION,
                "library.relative=" + folder.relativize(buildLibrary()),
                "library.path=/nonexistent/abs/" + SONAME);
        assertEquals("loaded " + VERSION + " from " + buildLibrary(),
                runChild(jar, List.of(GRANT, "-Djava.library.path=/nonexistent/dir")).strip());
    }

    @Test
    void onTheLibraryPathTheFirstFileOfItsNameIsTheOneLoaded() throws Exception {
        Path jar = jarNaming("onpath", "version=" + VERSION,
                "library.path=/nonexistent/abs/" + SONAME);
        Path empty = Files.createDirectories(dir.resolve("onpath/empty"));
        String path = empty + File.pathSeparator + buildLibrary().getParent();
        assertEquals("loaded " + VERSION + " from "
                        + buildLibrary().getParent().resolve(System.mapLibraryName("velkfeatures")),
                runChild(jar, List.of(GRANT, "-Djava.library.path=" + path)).strip());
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
            "99999999999999g, ", "99999999999999999999, ", "9223372036854775807, ", "8589934592g, "})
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
    private static String runChild(Path jar, List<String> jvmArgs, String... args)
            throws Exception {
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

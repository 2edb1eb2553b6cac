package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** A library that cannot be loaded gives an error naming what was tried; run in a child JVM. */
class LoaderTest {
    static Stream<Arguments> failures() {
        return Stream.of(
                Arguments.of("path property",
                        List.of("-Dzel.libvelk.features.library=/nonexistent/libx.so"),
                        List.of("System.load(\"/nonexistent/libx.so\")", "zel.libvelk.features.library")),
                Arguments.of("library path",
                        List.of("-Djava.library.path=/nonexistent/dir"),
                        List.of("System.loadLibrary(\"velkfeatures\")", "/nonexistent/dir",
                                "libvelkfeatures.so", "zel.libvelk.features.library")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("failures")
    void theErrorNamesWhatWasTried(String how, List<String> jvmArgs, List<String> mentions)
            throws Exception {
        String classPath = jarOf(LoaderChild.class) + File.pathSeparator + jarOf(Feature.class);
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        command.addAll(jvmArgs);
        command.addAll(List.of("-cp", classPath, LoaderChild.class.getName()));
        Process child = new ProcessBuilder(command).redirectErrorStream(true).start();
        assertTrue(child.waitFor(60, TimeUnit.SECONDS), "child JVM did not finish: " + command);
        String out = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, child.exitValue(), "child JVM exit status; it printed: " + out);
        assertTrue(out.startsWith("cannot load libvelkfeatures: tried "), "message: " + out);
        for (String m : mentions) assertTrue(out.contains(m), "message lacks " + m + ": " + out);
    }

    private static String jarOf(Class<?> c) throws Exception {
        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }
}

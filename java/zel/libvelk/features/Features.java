package zel.libvelk.features;

import java.nio.file.Path;

/**
 * What the library as a whole answers.
 *
 * <p>The first feature made, or the first call here, loads libvelkfeatures, trying in turn:
 *
 * <ol>
 *   <li>the file that the system property {@code zel.libvelk.features.library} names, and
 *       nothing else when it is set: it must be a regular file that can be read and is a shared
 *       library (an ELF file), or the load fails saying which of these it is not;
 *   <li>the library where the build or the installation of this jar put it: first by its place
 *       relative to the jar (an installation moved as a whole), then by its absolute path;
 *   <li>{@code velkfeatures} on {@code java.library.path}.
 * </ol>
 *
 * <p>The library must be of this jar's major version, and of its minor version or a later one;
 * any other is refused with both versions named. When nothing loads, the {@link
 * UnsatisfiedLinkError} names every place that was tried and why it failed. From JDK 22 on the
 * module that loads it needs native access ({@code --enable-native-access=zel.libvelk.features},
 * or {@code ALL-UNNAMED} on the class path).
 *
 * <p>The system property {@code zel.libvelk.features.maxNativeMemory} sets the budget of native
 * memory that open features may hold before their creators help to release the unreachable ones,
 * in bytes with an optional suffix {@code k}, {@code m} or {@code g}; by default it is the maximum
 * heap size. In a JVM run with {@code -XX:+DisableExplicitGC}, which cannot be asked for a
 * collection, creators only release what was already found unreachable, and unclosed features
 * are bounded by the JVM's own collections alone. See {@link Feature}.
 */
public final class Features {
    private Features() {}

    /**
     * Loads libvelkfeatures, unless a feature already has, and returns its version.
     *
     * @return the loaded library's version, as major.minor.patch: this jar's, or a later minor
     *     version of its major one
     * @throws UnsatisfiedLinkError if the library cannot be loaded, or cannot serve this jar
     */
    public static String version() {
        NativeLibrary.load();
        return NativeLibrary.LIBRARY_VERSION;
    }

    /**
     * Loads libvelkfeatures, unless a feature already has, and returns the file it was loaded
     * from.
     *
     * @return the absolute path of the loaded file; for a library that the JVM found on {@code
     *     java.library.path}, the first file of its name there
     * @throws UnsatisfiedLinkError if the library cannot be loaded, or cannot serve this jar
     */
    public static Path libraryPath() {
        NativeLibrary.load();
        return NativeLibrary.LIBRARY_PATH;
    }
}

package zel.libvelk.features;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.security.CodeSource;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Properties;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Loads libvelkfeatures once, trying in turn:
 *
 * <ol>
 *   <li>the file that the system property {@value #PATH_PROPERTY} names by absolute path, and
 *       nothing else when it is set;
 *   <li>the copy of the library that the process has loaded already (by another class loader, or
 *       by native code), and nothing else when there is one: a second copy of the library in one
 *       process would bring a second frame gate and a second label lock, which keep nothing
 *       apart from the first;
 *   <li>the library where the build or the installation of this jar put it, as the jar's
 *       resource {@value #RESOURCE} records it: a path relative to the jar's own folder (an
 *       installation moved or unpacked elsewhere as a whole), then an absolute one;
 *   <li>{@code velkfeatures} on {@code java.library.path}.
 * </ol>
 *
 * <p>The loaded library must be of the jar's major version, and of its minor version or a later
 * one: a library that only adds to the interface serves an older jar. When nothing loads, the
 * error names everything that was tried and why it failed, at every try: {@link #load()} throws
 * the same message each time, and no class initialisation fails on it.
 */
final class NativeLibrary {
    /** System property naming the library file by absolute path. */
    static final String PATH_PROPERTY = "zel.libvelk.features.library";

    /** Resource beside this class, written by the build: the version and the library's places. */
    static final String RESOURCE = "velkfeatures.properties";

    private static final String NAME = "velkfeatures";

    /** The names that the library's file has: libvelkfeatures.so, and with its version numbers. */
    private static final Pattern FILE_NAME = Pattern.compile("libvelkfeatures\\.so(\\.[0-9]+)*");

    /** A line of /proc/self/maps that maps a file: its inode and its path. */
    private static final Pattern MAPPING =
            Pattern.compile("\\S+ \\S+ \\S+ \\S+ ([0-9]+) +(/.*)");

    /** The first bytes of every ELF file, shared libraries included; set before the loading. */
    private static final byte[] ELF_MAGIC = {0x7f, 'E', 'L', 'F'};

    /** The version of this jar. */
    static final String VERSION;

    /** The version of the loaded library, as major.minor.patch; null when none was loaded. */
    static final String LIBRARY_VERSION;

    /** The file that was loaded; null when none was. */
    static final Path LIBRARY_PATH;

    /** Why the library could not be loaded, or cannot serve this jar; null once it is loaded. */
    private static final Error FAILURE;

    private NativeLibrary() {}

    static {
        Properties build = new Properties();
        Path path = null;
        String version = null;
        Error failure = null;
        try {
            build = readResource();
            path = loadFirst(build);
            version = checkVersion(path, build.getProperty("version", ""));
        } catch (UnsatisfiedLinkError e) {
            failure = e;
        } catch (UncheckedIOException e) {
            failure = new UnsatisfiedLinkError("cannot load libvelkfeatures: " + e.getMessage());
            failure.initCause(e);
        }
        VERSION = build.getProperty("version", "");
        LIBRARY_PATH = failure == null ? path : null;
        LIBRARY_VERSION = failure == null ? version : null;
        FAILURE = failure;
    }

    /**
     * Makes sure the library is loaded; the first call loads it.
     *
     * @throws UnsatisfiedLinkError at every call if it could not be loaded, or cannot serve this
     *     jar, with the same message, whose cause is the first failure
     */
    static void load() {
        if (FAILURE != null) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError(FAILURE.getMessage());
            error.initCause(FAILURE);
            throw error;
        }
    }

    private static Properties readResource() {
        Properties build = new Properties();
        try (InputStream in = NativeLibrary.class.getResourceAsStream(RESOURCE)) {
            if (in != null) {
                build.load(in);
            }
        } catch (IOException e) {
            throw new UncheckedIOException("cannot read the resource " + RESOURCE, e);
        }
        return build;
    }

    /** Loads the library from the first way that works and returns the file it loaded. */
    private static Path loadFirst(Properties build) {
        Mapped loaded = loadedInProcess();
        String property = System.getProperty(PATH_PROPERTY);
        if (property != null && !property.isEmpty()) {
            return loadNamed(property, loaded);
        }
        if (loaded != null) {
            return loadAgain(loaded);
        }
        List<String> tried = new ArrayList<>();
        for (Path place : places(build)) {
            if (loadPlace(place, tried)) {
                return place;
            }
        }
        return loadFromLibraryPath(tried);
    }

    /** Loads the file that the property names, which must be the copy loaded already, if any. */
    private static Path loadNamed(String property, Mapped loaded) {
        String from = "the property " + PATH_PROPERTY + "=\"" + property + "\"";
        Path file;
        try {
            file = Path.of(property).toAbsolutePath();
        } catch (InvalidPathException e) {
            throw failure(from + ", which is not a path: " + e.getMessage(), e);
        }
        String unfit = unfit(file);
        if (unfit != null) {
            throw failure(from + ", which " + unfit, null);
        }
        if (loaded != null && !(loaded.isThere() && sameFile(file, loaded.file()))) {
            throw failure(from + ", but this process has loaded " + loaded.file() + " already, and "
                    + "a second copy of the library is never loaded beside it", null);
        }
        try {
            System.load(file.toString());
            return file;
        } catch (UnsatisfiedLinkError e) {
            throw failure("System.load(\"" + property + "\") from " + from + ": "
                    + e.getMessage(), e);
        } catch (IllegalCallerException e) {
            throw refused(e);
        }
    }

    /**
     * Binds this class loader to the copy that the process has loaded already: possible when no
     * other class loader holds it (the JVM lets one at a time do so), and when its file is still
     * there, not replaced by another that would load as a second copy.
     */
    private static Path loadAgain(Mapped loaded) {
        String again = loaded.file() + ", which this process has loaded already";
        String never = "; a second copy of the library is never loaded beside it";
        if (!loaded.isThere()) {
            throw failure(again + ", from a file since deleted or replaced" + never, null);
        }
        try {
            System.load(loaded.file().toString());
            return loaded.file();
        } catch (UnsatisfiedLinkError e) {
            throw failure(again + ": " + e.getMessage() + never + " (load velkfeatures.jar in"
                    + " one class loader that the others share)", e);
        } catch (IllegalCallerException e) {
            throw refused(e);
        }
    }

    /** The places that the jar's resource records, the one relative to the jar first. */
    private static List<Path> places(Properties build) {
        List<Path> places = new ArrayList<>();
        String relative = build.getProperty("library.relative");
        Path jarFolder = jarFolder();
        if (relative != null && jarFolder != null) {
            places.add(jarFolder.resolve(relative).normalize());
        }
        String absolute = build.getProperty("library.path");
        if (absolute != null) {
            places.add(Path.of(absolute));
        }
        return places;
    }

    /** Loads the library from place; false, with what went wrong added to tried, if it fails. */
    private static boolean loadPlace(Path place, List<String> tried) {
        String unfit = unfit(place);
        if (unfit != null) {
            tried.add(place + " (" + unfit + ")");
            return false;
        }
        try {
            System.load(place.toString());
            return true;
        } catch (UnsatisfiedLinkError e) {
            tried.add(place + " (" + e.getMessage() + ")");
            return false;
        } catch (IllegalCallerException e) {
            throw refused(e);
        }
    }

    /** Loads the library from java.library.path, the last way; fails naming every way tried. */
    private static Path loadFromLibraryPath(List<String> tried) {
        String path = System.getProperty("java.library.path", "");
        try {
            System.loadLibrary(NAME);
            return onLibraryPath(path);
        } catch (UnsatisfiedLinkError e) {
            tried.add("System.loadLibrary(\"" + NAME + "\") on java.library.path=\"" + path
                    + "\" (" + e.getMessage() + ")");
            throw failure(String.join("; ", tried) + " (set " + PATH_PROPERTY
                    + " to the absolute path of " + System.mapLibraryName(NAME)
                    + " to load it from elsewhere)", e);
        } catch (IllegalCallerException e) {
            throw refused(e);
        }
    }

    /** A file that the process has mapped, and the inode that it had then. */
    private record Mapped(Path file, long inode) {
        /** Whether the file at the path is still the one mapped, not one that has replaced it. */
        boolean isThere() {
            try {
                return Files.getAttribute(file, "unix:ino") instanceof Long ino && ino == inode;
            } catch (IOException | UnsupportedOperationException | IllegalArgumentException e) {
                return false;
            }
        }
    }

    /**
     * The copy of the library that the process has mapped, if any: one that another class loader
     * loaded, or that native code linked. Null when there is none, or when the system does not
     * tell (no /proc).
     */
    private static Mapped loadedInProcess() {
        List<String> lines;
        try {
            lines = Files.readAllLines(Path.of("/proc/self/maps"));
        } catch (IOException | UncheckedIOException e) {
            return null;
        }
        for (String line : lines) {
            Matcher m = MAPPING.matcher(line);
            if (!m.matches()) continue;
            // A file deleted or replaced since it was mapped is still the copy that is loaded.
            String file = m.group(2);
            if (file.endsWith(" (deleted)")) file = file.substring(0, file.length() - 10);
            Path path = Path.of(file);
            Path name = path.getFileName();
            if (name != null && FILE_NAME.matcher(name.toString()).matches()) {
                return new Mapped(path, Long.parseLong(m.group(1)));
            }
        }
        return null;
    }

    /** Whether a and b are one file; false when either cannot be looked at. */
    private static boolean sameFile(Path a, Path b) {
        try {
            return Files.isSameFile(a, b);
        } catch (IOException e) {
            return false;
        }
    }

    /**
     * Why a file cannot be the library, checked before it is loaded: a directory, a FIFO, a
     * device or a file of another kind would reach the dynamic loader and fail there, after the
     * JVM has warned about a stack guard that has nothing to do with it, or block. Null when it
     * is a regular, readable file that starts as a shared library (an ELF file) does.
     */
    private static String unfit(Path file) {
        if (!Files.exists(file)) {
            return "does not exist";
        }
        if (!Files.isRegularFile(file)) {
            return "is not a regular file";
        }
        if (!Files.isReadable(file)) {
            return "cannot be read";
        }
        byte[] head;
        try (InputStream in = Files.newInputStream(file)) {
            head = in.readNBytes(ELF_MAGIC.length);
        } catch (IOException e) {
            return "cannot be read (" + e.getMessage() + ")";
        }
        if (!Arrays.equals(head, ELF_MAGIC)) {
            return "is not a shared library (it does not start as an ELF file does)";
        }
        return null;
    }

    /** The file that System.loadLibrary took: the first of that name on the path. */
    private static Path onLibraryPath(String path) {
        String name = System.mapLibraryName(NAME);
        for (String dir : path.split(File.pathSeparator)) {
            try {
                Path file = Path.of(dir.isEmpty() ? "." : dir, name);
                if (Files.isRegularFile(file)) {
                    return file.toAbsolutePath();
                }
            } catch (InvalidPathException e) {
                // Not a folder that the JVM could have searched either.
            }
        }
        return Path.of(name);
    }

    /** The folder of the jar that holds this class, or null when it is not a local file. */
    private static Path jarFolder() {
        CodeSource source = NativeLibrary.class.getProtectionDomain().getCodeSource();
        if (source == null || source.getLocation() == null
                || !"file".equals(source.getLocation().getProtocol())) {
            return null;
        }
        try {
            Path jar = Path.of(source.getLocation().toURI());
            // A link to the jar (a Maven repository's) counts from the jar itself.
            return Files.isRegularFile(jar) ? jar.toRealPath().getParent() : null;
        } catch (URISyntaxException | IllegalArgumentException | IOException e) {
            return null;
        }
    }

    /**
     * Checks the loaded library's version against the jar's and returns it. The library serves
     * this jar when its major version is the jar's and its minor version at least the jar's.
     */
    private static String checkVersion(Path loaded, String jarVersion) {
        int number;
        try {
            number = native_version();
        } catch (UnsatisfiedLinkError e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot use " + loaded
                    + ": it is not libvelkfeatures (it has no version)");
            error.initCause(e);
            throw error;
        }
        int major = number >>> 16;
        int minor = (number >>> 8) & 0xff;
        String found = major + "." + minor + "." + (number & 0xff);
        String[] own = jarVersion.split("\\.");
        if (own.length == 3 && !(Integer.parseInt(own[0]) == major
                && Integer.parseInt(own[1]) <= minor)) {
            throw new UnsatisfiedLinkError("libvelkfeatures " + found + " loaded from " + loaded
                    + " cannot serve velkfeatures.jar " + jarVersion + ": the jar needs a library "
                    + own[0] + "." + own[1] + " or a later " + own[0] + ".x");
        }
        return found;
    }

    private static UnsatisfiedLinkError failure(String tried, Throwable cause) {
        UnsatisfiedLinkError error =
                new UnsatisfiedLinkError("cannot load libvelkfeatures: tried " + tried);
        if (cause != null) {
            error.initCause(cause);
        }
        return error;
    }

    private static UnsatisfiedLinkError refused(IllegalCallerException cause) {
        Module module = NativeLibrary.class.getModule();
        String name = module.isNamed() ? module.getName() : "ALL-UNNAMED";
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load libvelkfeatures: the JVM"
                + " refuses native access to " + name + "; run java with --enable-native-access="
                + name + (module.isNamed() ? "" : " (or put Enable-Native-Access: ALL-UNNAMED"
                        + " into the manifest of the application's jar)")
                + ": " + cause.getMessage());
        error.initCause(cause);
        return error;
    }

    /** The loaded library's version: major, minor and patch in bits 16, 8 and 0 up. */
    private static native int native_version();
}

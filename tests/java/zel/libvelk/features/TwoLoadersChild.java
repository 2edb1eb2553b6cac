package zel.libvelk.features;

import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.TreeSet;

/**
 * Run in a child JVM, with the peers' jar named by its first argument and not on the class path:
 * loads the jar in two class loaders of its own, both kept alive, and tries twice in each to
 * create a point. A second argument is a file that the system property
 * zel.libvelk.features.library names from the second class loader on, as a program that sets it
 * late would. Prints one line per try, {@code loader <n>: created} or {@code loader <n>:
 * <class of what it threw>: <message>}, then {@code mapped: <file>} for every file of a name
 * starting with libvelkfeatures that the process has mapped.
 */
final class TwoLoadersChild {
    private TwoLoadersChild() {}

    public static void main(String[] args) throws Exception {
        URL jar = Path.of(args[0]).toUri().toURL();
        List<Object> kept = new ArrayList<>();
        for (int n = 0; n < 2; n++) {
            if (n == 1 && args.length > 1) {
                System.setProperty("zel.libvelk.features.library", args[1]);
            }
            URLClassLoader loader =
                    new URLClassLoader(new URL[] {jar}, ClassLoader.getPlatformClassLoader());
            kept.add(loader);
            for (int i = 0; i < 2; i++) {
                try {
                    kept.add(loader.loadClass("zel.libvelk.features.Point3D").getConstructor()
                            .newInstance());
                    System.out.println("loader " + n + ": created");
                } catch (InvocationTargetException e) {
                    System.out.println("loader " + n + ": " + describe(e.getCause()));
                } catch (Error e) {
                    System.out.println("loader " + n + ": " + describe(e));
                }
            }
        }
        for (String file : mapped()) System.out.println("mapped: " + file);
        if (kept.isEmpty()) throw new AssertionError("nothing kept");
    }

    private static String describe(Throwable t) {
        return t.getClass().getName() + ": " + t.getMessage();
    }

    /** The files of the process's mappings whose names start with libvelkfeatures. */
    private static TreeSet<String> mapped() throws IOException {
        TreeSet<String> files = new TreeSet<>();
        for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
            int slash = line.indexOf('/');
            if (slash < 0) continue;
            String file = line.substring(slash);
            if (file.substring(file.lastIndexOf('/') + 1).startsWith("libvelkfeatures")) {
                files.add(file);
            }
        }
        return files;
    }
}

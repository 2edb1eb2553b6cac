package zel.libvelk.features;

import java.io.IOException;
import java.lang.ref.WeakReference;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.TimeUnit;

/**
 * Run in a child JVM, with the peers' jar named by its first argument and not on the class path:
 * loads the jar in a class loader of its own, makes features there (closes some, leaves the rest
 * to the collector), drops the loader and waits until it has been collected; then again in a new
 * loader, for the number of rounds that the second argument gives. Prints, per round, {@code
 * round=<n> rss=<KiB> retries=<loads refused while the last loader's library was still being
 * unloaded>}, or {@code stuck: <why>} and exits with 1.
 */
final class UnloadChild {
    private static final long WAIT_SECONDS = 60;

    private UnloadChild() {}

    public static void main(String[] args) throws Exception {
        URL jar = Path.of(args[0]).toUri().toURL();
        int rounds = Integer.parseInt(args[1]);
        for (int round = 0; round < rounds; round++) {
            int retries = 0;
            WeakReference<ClassLoader> loader;
            while (true) {
                try {
                    loader = useInALoaderOfItsOwn(jar);
                    break;
                } catch (UnsatisfiedLinkError e) {
                    // The JDK unloads a collected loader's libraries on a thread of its own, a
                    // little after the loader itself is gone.
                    if (!String.valueOf(e.getMessage()).contains("already loaded in another classloader")
                            || ++retries > 100) {
                        throw e;
                    }
                    System.gc();
                    Thread.sleep(50);
                }
            }
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(WAIT_SECONDS);
            while (loader.get() != null) {
                if (System.nanoTime() > deadline) {
                    System.out.println("stuck: the loader of round " + round + " is still reachable after "
                            + WAIT_SECONDS + " s; threads: " + Thread.getAllStackTraces().keySet());
                    System.exit(1);
                }
                System.gc();
                Thread.sleep(20);
            }
            System.out.println("round=" + round + " rss=" + status("VmRSS") + " retries=" + retries);
        }
    }

    /** Loads the jar, uses every kind, and drops the loader; returns a weak reference to it. */
    private static WeakReference<ClassLoader> useInALoaderOfItsOwn(URL jar) throws Exception {
        URLClassLoader loader = new URLClassLoader(new URL[] {jar}, ClassLoader.getPlatformClassLoader());
        try {
            String version = (String) loader.loadClass("zel.libvelk.features.Features")
                    .getMethod("version").invoke(null);
            if (version.isEmpty()) throw new AssertionError("no version");
            for (String kind : new String[] {"Point3D", "PointSet3D", "Text"}) {
                Class<?> c = loader.loadClass("zel.libvelk.features." + kind);
                Method setColor = c.getMethod("setColor", float.class, float.class, float.class, float.class);
                for (int i = 0; i < (kind.equals("Text") ? 400 : 4000); i++) {
                    Object feature = c.getConstructor().newInstance();
                    setColor.invoke(feature, 1f, 0f, 0f, 1f);
                    if (i % 2 == 0) ((AutoCloseable) feature).close();
                }
            }
        } catch (java.lang.reflect.InvocationTargetException e) {
            if (e.getCause() instanceof Error error) throw error;
            throw e;
        } finally {
            loader.close();
        }
        return new WeakReference<>(loader);
    }

    private static long status(String field) throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith(field + ":")) {
                return Long.parseLong(line.substring(field.length() + 1).trim().split("\\s+")[0]);
            }
        }
        throw new IOException("no " + field + " in /proc/self/status");
    }
}

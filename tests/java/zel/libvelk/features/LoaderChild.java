package zel.libvelk.features;

import java.util.List;
import java.util.function.Supplier;

/**
 * Run in a child JVM: loads the library and prints its version and file, or the error. With the
 * argument {@code version} it loads through {@link Features} alone, for libraries that have
 * nothing but a version; else through a peer. With the argument {@code create-each-twice}, it
 * creates each kind twice instead and prints one line per try: the class and message of what it
 * threw, or {@code created}.
 */
final class LoaderChild {
    private LoaderChild() {}

    public static void main(String[] args) {
        if (args.length > 0 && args[0].equals("create-each-twice")) {
            List<Supplier<Feature>> kinds = List.of(Point3D::new, PointSet3D::new, Text::new);
            for (Supplier<Feature> kind : kinds) {
                for (int i = 0; i < 2; i++) {
                    try {
                        kind.get().close();
                        System.out.println("created");
                    } catch (RuntimeException | Error e) {
                        System.out.println(e.getClass().getName() + ": " + e.getMessage());
                    }
                }
            }
            return;
        }
        try {
            if (args.length == 0) {
                try (Point3D p = new Point3D()) {
                    if (p.handle() == 0) System.out.println("no node");
                }
            }
            System.out.println("loaded " + Features.version() + " from " + Features.libraryPath());
        } catch (UnsatisfiedLinkError e) {
            System.out.println(e.getMessage());
        }
    }
}

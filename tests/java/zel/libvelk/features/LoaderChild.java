package zel.libvelk.features;

import java.util.List;
import java.util.function.Supplier;

/**
 * Run in a child JVM: loads the library through a peer and prints the version or the error; with
 * the argument {@code create-each-twice}, creates each kind twice instead and prints one line per
 * try: the class and message of what it threw, or {@code created}.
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
        try (Point3D p = new Point3D()) {
            System.out.println("loaded " + Features.version() + (p.handle() != 0 ? "" : " (no node)"));
        } catch (UnsatisfiedLinkError e) {
            System.out.println(e.getMessage());
        }
    }
}

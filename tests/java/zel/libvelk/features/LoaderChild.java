package zel.libvelk.features;

/**
 * Run in a child JVM: loads the library and prints its version and file, or the error. With the
 * argument {@code version} it loads through {@link Features} alone, for libraries that have
 * nothing but a version; else through a peer.
 */
final class LoaderChild {
    private LoaderChild() {}

    public static void main(String[] args) {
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

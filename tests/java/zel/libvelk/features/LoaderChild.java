package zel.libvelk.features;

/** Run in a child JVM: loads the library through a peer and prints the version or the error. */
final class LoaderChild {
    private LoaderChild() {}

    public static void main(String[] args) {
        try (Point3D p = new Point3D()) {
            System.out.println("loaded " + Features.version() + (p.handle() != 0 ? "" : " (no node)"));
        } catch (UnsatisfiedLinkError e) {
            System.out.println(e.getMessage());
        }
    }
}

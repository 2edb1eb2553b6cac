package zel.libvelk.features;

/** Run in a child JVM: loads the library through a peer and prints how loading failed. */
final class LoaderChild {
    private LoaderChild() {}

    public static void main(String[] args) {
        try (Point3D p = new Point3D()) {
            System.out.println("loaded " + p);
            System.exit(2);
        } catch (UnsatisfiedLinkError e) {
            System.out.println(e.getMessage());
            System.exit(0);
        }
    }
}

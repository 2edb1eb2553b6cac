package zel.libvelk.render;

import zel.libvelk.scenehost.SceneHost;

/** Child of {@link NoDisplayTest}: makes a scene host and prints what became of it. */
public final class NoDisplayChild {
    private NoDisplayChild() {}

    public static void main(String[] args) {
        try (SceneHost host = new SceneHost(16, 16)) {
            host.render();
            System.out.println("rendered a frame");
        } catch (Throwable t) {
            System.out.println("threw " + t.getClass().getName() + ": " + t.getMessage());
        }
    }
}

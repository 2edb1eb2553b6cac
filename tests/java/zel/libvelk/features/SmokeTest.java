package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;
import zel.libvelk.features.probe.PointProbe;

class SmokeTest {
    @Test
    void pointMovesAndRecolours() {
        try (Point3D p = new Point3D()) {
            assertEquals(1, PointProbe.referenceCount(p.handle()));
            p.setPosition(1, 2, 3);
            p.setColor(0, 0, 1, 0.5f);
            assertArrayEquals(new float[] {1, 2, 3}, PointProbe.position(p.handle()));
            assertArrayEquals(new float[] {0, 0, 1, 0.5f}, PointProbe.color(p.handle()));
        }
    }
}

package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import java.lang.reflect.Method;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;
import zel.libvelk.features.probe.PeerMethods;
import zel.libvelk.features.probe.SceneProbe;
import zel.libvelk.features.probe.TextProbe;

/**
 * Handle 0 makes every native but the create natives do nothing. Each is called directly with
 * 0; under -Xcheck:jni a native that touched the JNIEnv wrongly would be reported, and one that
 * followed the null pointer would take the JVM down.
 */
class HandleZeroTest {
    static Stream<Method> settersAndDispose() {
        return Raw.natives().stream().filter(m -> !m.getName().startsWith("native_create"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("settersAndDispose")
    void handleZeroIsANoOp(Method m) {
        Class<?>[] types = m.getParameterTypes();
        assertEquals(long.class, types[0], m + " takes the handle first");
        Object[] args = new Object[types.length];
        args[0] = 0L;
        for (int i = 1; i < types.length; i++) args[i] = PeerMethods.sample(types[i]);
        assertDoesNotThrow(() -> Raw.invoke(m, args), m.getName() + "(0, ...)");
    }

    /** A zero handle changes no other feature: a live label next to the calls stays as it was. */
    @Test
    void handleZeroLeavesLiveFeaturesAlone() {
        try (Text t = new Text()) {
            t.setText("kept");
            int[] enums = TextProbe.enumerations(t.handle());
            settersAndDispose().forEach(this::handleZeroIsANoOp);
            assertArrayEquals("kept".codePoints().toArray(), TextProbe.codePoints(t.handle()),
                    "text of a live label after handle-0 calls");
            assertArrayEquals(enums, TextProbe.enumerations(t.handle()),
                    "enumerations of a live label after handle-0 calls");
            assertEquals(1, SceneProbe.referenceCount(t.handle()), "reference count");
            assertFalse(t.isClosed());
        }
    }
}

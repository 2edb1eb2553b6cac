package zel.libvelk.features.probe;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Set;
import java.util.function.LongConsumer;
import zel.libvelk.features.Feature;

/**
 * The public methods of a peer that reach its node, and a sample argument for any parameter type
 * of the peers' methods and natives, for the tests that call every one of them.
 */
public final class PeerMethods {
    /** The public instance methods of the peers that do not reach the node. */
    private static final Set<String> NOT_REACHING = Set.of("close", "isClosed", "toString");

    private PeerMethods() {}

    /**
     * Every public instance method of the peer, inherited ones included, that the peers' package
     * declares and that reaches the node: all but close(), isClosed() and toString(). In the order
     * of their signatures, so that a test walks them the same way every run.
     */
    public static List<Method> reachingTheNode(Class<? extends Feature> peer) {
        List<Method> methods = new ArrayList<>();
        for (Method m : peer.getMethods()) {
            if (m.getDeclaringClass().getPackage() != Feature.class.getPackage()) continue;
            if (Modifier.isStatic(m.getModifiers()) || NOT_REACHING.contains(m.getName())) continue;
            methods.add(m);
        }
        methods.sort(Comparator.comparing(Method::toString));
        return methods;
    }

    /**
     * An argument of the type that every method accepts: 0 for an int (an index, an offset, a
     * count), an enum's second constant (not the default, so that a setter changes something), an
     * array and a direct native-order buffer of two points, and an action that reads the node
     * for withHandle.
     */
    public static Object sample(Class<?> type) {
        if (type == float.class) return 0.5f;
        if (type == int.class) return 0;
        if (type == boolean.class) return true;
        if (type == String.class) return "x";
        if (type.isEnum()) {
            Object[] constants = type.getEnumConstants();
            return constants[Math.min(1, constants.length - 1)];
        }
        if (type == float[].class) return new float[6];
        if (type == FloatBuffer.class) {
            return ByteBuffer.allocateDirect(6 * Float.BYTES).order(ByteOrder.nativeOrder())
                    .asFloatBuffer();
        }
        if (type == LongConsumer.class) {
            // Reads the node, which a close() that did not wait for the action would have freed.
            return (LongConsumer) h -> {
                if (SceneProbe.referenceCount(h) < 1) throw new AssertionError("a node without references");
            };
        }
        throw new AssertionError("no sample argument of type " + type);
    }
}

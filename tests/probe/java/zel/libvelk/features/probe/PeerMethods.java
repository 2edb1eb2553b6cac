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
     * The peer's {@code addPoints(float[], int, int)}, which every kind that holds a growing
     * number of points has; null for a kind that has none.
     */
    public static Method addPoints(Class<? extends Feature> peer) {
        try {
            return peer.getMethod("addPoints", float[].class, int.class, int.class);
        } catch (NoSuchMethodException e) {
            return null;
        }
    }

    /**
     * Arguments that make a call do real work on a node of a point kind that holds points: a bulk
     * call handles one point (setPoints() {@code setPoints} of them), at index 0. An int before any
     * array or buffer is an index, 0, or the count after it, 1; the two after an array are its
     * offset, 0, and its length. The first array or buffer holds positions, 3 floats a point,
     * unless the method handles colours alone; a later one, or one of a method named for colours,
     * holds colours, 4 floats or bytes a point. Any other parameter takes {@link #sample}.
     */
    public static Object[] arguments(Method m, int setPoints) {
        Class<?>[] types = m.getParameterTypes();
        Object[] args = new Object[types.length];
        int points = m.getName().equals("setPoints") ? setPoints : 1;
        boolean colorsOnly = m.getName().contains("Color");
        int arrays = 0;
        int unit = 3;
        int intsBefore = 0;
        int intsAfter = -1; // counts once an array has come
        for (int i = 0; i < args.length; i++) {
            Class<?> type = types[i];
            boolean values = type == float[].class || type == byte[].class
                    || type == FloatBuffer.class || type == ByteBuffer.class;
            if (values) {
                unit = colorsOnly || arrays > 0 || type == byte[].class || type == ByteBuffer.class
                        ? 4 : 3;
                arrays++;
                intsAfter = 0;
            }
            if (type == int.class) {
                args[i] = intsAfter >= 0 ? (intsAfter++ == 0 ? 0 : unit * points)
                        : (intsBefore++ == 0 ? 0 : 1);
            } else if (type == float[].class) {
                args[i] = floats(unit * setPoints);
            } else if (type == byte[].class) {
                args[i] = new byte[unit * setPoints];
            } else if (type == FloatBuffer.class) {
                // Direct, so that the buffer natives run.
                FloatBuffer b = ByteBuffer.allocateDirect(4 * unit * points)
                        .order(ByteOrder.nativeOrder()).asFloatBuffer();
                args[i] = b.put(floats(unit * points)).flip();
            } else if (type == ByteBuffer.class) {
                args[i] = ByteBuffer.allocateDirect(unit * points);
            } else {
                args[i] = sample(type);
            }
        }
        return args;
    }

    private static float[] floats(int n) {
        float[] values = new float[n];
        for (int i = 0; i < n; i++) values[i] = i * 0.25f;
        return values;
    }

    /**
     * An argument of the type that every method accepts: 0 for an int (an index, an offset, a
     * count), 2 for a long (a point budget), an enum's second constant (not the default, so that a setter changes something), an
     * array and a direct native-order buffer of two points, or of bytes for two packed colours,
     * and an action that reads the node for withHandle.
     */
    public static Object sample(Class<?> type) {
        if (type == float.class) return 0.5f;
        if (type == int.class) return 0;
        if (type == long.class) return 2L;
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
        if (type == byte[].class) return new byte[8];
        if (type == ByteBuffer.class) return ByteBuffer.allocateDirect(8);
        // A native that takes an array or a direct buffer as an Object: the points' float[].
        if (type == Object.class) return new float[6];
        if (type == LongConsumer.class) {
            // Reads the node, which a close() that did not wait for the action would have freed.
            return (LongConsumer) h -> {
                if (SceneProbe.referenceCount(h) < 1) throw new AssertionError("a node without references");
            };
        }
        throw new AssertionError("no sample argument of type " + type);
    }
}

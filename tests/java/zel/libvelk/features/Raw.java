package zel.libvelk.features;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;
import zel.libvelk.features.probe.FeatureKind;

/** Calls the peers' private natives directly, to pass what the public methods never pass. */
final class Raw {
    /** The Java classes that declare natives: Feature, then the peer of every kind. */
    static final List<Class<?>> PEERS = peers();

    private static List<Class<?>> peers() {
        List<Class<?>> peers = new ArrayList<>();
        peers.add(Feature.class);
        for (FeatureKind kind : FeatureKind.values()) {
            peers.add(kind.peer());
        }
        return List.copyOf(peers);
    }

    private Raw() {}

    /** Every native method that the peers declare. */
    static List<Method> natives() {
        List<Method> natives = new ArrayList<>();
        for (Class<?> peer : PEERS) {
            for (Method m : peer.getDeclaredMethods()) {
                if (Modifier.isNative(m.getModifiers())) {
                    m.setAccessible(true);
                    natives.add(m);
                }
            }
        }
        return natives;
    }

    /** Calls the native of that name, which no peer overloads. */
    static Object call(Class<?> peer, String name, Object... args) {
        for (Method m : peer.getDeclaredMethods()) {
            if (m.getName().equals(name) && Modifier.isNative(m.getModifiers())) {
                return invoke(m, args);
            }
        }
        throw new AssertionError(peer.getSimpleName() + " declares no native " + name);
    }

    static Object invoke(Method m, Object... args) {
        try {
            m.setAccessible(true);
            return m.invoke(null, args);
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            if (cause instanceof RuntimeException) throw (RuntimeException) cause;
            if (cause instanceof Error) throw (Error) cause;
            throw new AssertionError(cause);
        } catch (IllegalAccessException e) {
            throw new AssertionError(e);
        }
    }
}

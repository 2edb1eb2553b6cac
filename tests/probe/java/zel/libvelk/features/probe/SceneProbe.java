package zel.libvelk.features.probe;

/**
 * Does with a handle what a host does with it: takes it as an {@code osg::Node*}, puts it into an
 * {@code osg::Group}, and watches the node's destruction through an {@code osg::Observer}.
 */
public final class SceneProbe {
    static {
        System.loadLibrary("velkfeatures_probe");
    }

    private SceneProbe() {}

    /** Starts counting the destructions of the node; returns the watch, for {@link #deaths}. */
    public static native long watch(long node);

    /** How often the watched node has been destroyed. */
    public static native int deaths(long watch);

    /** Stops watching and frees the watch. */
    public static native void unwatch(long watch);

    /** A new osg::Group holding one reference of its own, released by {@link #releaseGroup}. */
    public static native long newGroup();

    public static native void releaseGroup(long group);

    public static native boolean addChild(long group, long node);

    public static native boolean removeChild(long group, long node);

    public static native boolean hasChild(long group, long node);

    /** The node's osg::Referenced count. */
    public static native int referenceCount(long node);

    /** Takes a reference of the caller's, given back with {@link #unref}. */
    public static native void ref(long node);

    public static native void unref(long node);

    /** The node's drawables as an osg::Geode; -1 when it is none. */
    public static native int drawableCount(long node);

    /** osg::Object::className of the node. */
    public static native String className(long node);

    /** The library class that a dynamic_cast from osg::Node finds: the name of its kind (as
     *  {@link FeatureKind#toString}), "Feature" for another feature, or "none". */
    public static native String featureClass(long node);

    /**
     * Runs the action on this thread while holding the library's frame gate, as a host holds it
     * while it draws: a feature's native called on another thread meanwhile waits at the gate,
     * holding its feature's lock, until the action has returned.
     */
    public static native void whileFramed(Runnable action);
}

// Plays the host's part for JVM tests: takes a handle as an osg::Node*, puts it into an
// osg::Group, and watches for the node's destruction with an osg::Observer.

#include <cstdint>
#include <mutex>
#include <type_traits>

#include <jni.h>
#include <osg/Group>
#include <osg/Observer>
#include <velkfeatures/frameGate.h>
#include <velkfeatures/handle.h>

#include "feature_kinds.h"

using zel::libvelkfeatures::Feature;
using zel::libvelkfeatures::FrameGate;
using zel::libvelkfeatures::fromHandle;
using zel::libvelkfeatures::toHandle;

namespace {

/** Counts the destructions of the one object it watches; a node destroyed twice counts two. */
class DeathWatch : public osg::Observer {
public:
    explicit DeathWatch(const osg::Referenced* watched) : _watched(watched)
    {
        watched->addObserver(this);
    }

    ~DeathWatch()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_watched) _watched->removeObserver(this);
    }

    void
    objectDeleted(void*) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_deaths;
        _watched = nullptr;
    }

    int
    deaths()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _deaths;
    }

private:
    std::mutex _mutex;
    const osg::Referenced* _watched;
    int _deaths = 0;
};

} // namespace

extern "C" {

JNIEXPORT jlong JNICALL
Java_zel_libvelk_features_probe_SceneProbe_watch(JNIEnv*, jclass, jlong node)
{
    return toHandle(new DeathWatch(fromHandle<osg::Node>(node)));
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_probe_SceneProbe_deaths(JNIEnv*, jclass, jlong watch)
{
    return fromHandle<DeathWatch>(watch)->deaths();
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_SceneProbe_unwatch(JNIEnv*, jclass, jlong watch)
{
    delete fromHandle<DeathWatch>(watch);
}

JNIEXPORT jlong JNICALL
Java_zel_libvelk_features_probe_SceneProbe_newGroup(JNIEnv*, jclass)
{
    osg::Group* group = new osg::Group;
    group->ref();
    return toHandle(group);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_SceneProbe_releaseGroup(JNIEnv*, jclass, jlong group)
{
    fromHandle<osg::Group>(group)->unref();
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_probe_SceneProbe_addChild(JNIEnv*, jclass, jlong group, jlong node)
{
    return fromHandle<osg::Group>(group)->addChild(fromHandle<osg::Node>(node)) ? JNI_TRUE
                                                                                : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_probe_SceneProbe_removeChild(JNIEnv*, jclass, jlong group, jlong node)
{
    return fromHandle<osg::Group>(group)->removeChild(fromHandle<osg::Node>(node)) ? JNI_TRUE
                                                                                   : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_probe_SceneProbe_hasChild(JNIEnv*, jclass, jlong group, jlong node)
{
    return fromHandle<osg::Group>(group)->containsNode(fromHandle<osg::Node>(node)) ? JNI_TRUE
                                                                                    : JNI_FALSE;
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_probe_SceneProbe_referenceCount(JNIEnv*, jclass, jlong node)
{
    return fromHandle<osg::Node>(node)->referenceCount();
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_SceneProbe_ref(JNIEnv*, jclass, jlong node)
{
    fromHandle<osg::Node>(node)->ref();
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_SceneProbe_unref(JNIEnv*, jclass, jlong node)
{
    fromHandle<osg::Node>(node)->unref();
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_probe_SceneProbe_drawableCount(JNIEnv*, jclass, jlong node)
{
    osg::Geode* geode = fromHandle<osg::Node>(node)->asGeode();
    return geode ? static_cast<jint>(geode->getNumDrawables()) : -1;
}

JNIEXPORT jstring JNICALL
Java_zel_libvelk_features_probe_SceneProbe_className(JNIEnv* env, jclass, jlong node)
{
    return env->NewStringUTF(fromHandle<osg::Node>(node)->className());
}

/** The library class that the node is, found by dynamic_cast from osg::Node as a host would. */
JNIEXPORT jstring JNICALL
Java_zel_libvelk_features_probe_SceneProbe_featureClass(JNIEnv* env, jclass, jlong node)
{
    osg::Node* n = fromHandle<osg::Node>(node);
    const char* name = dynamic_cast<Feature*>(n) ? "Feature" : "none";
    velktest::forEachKind([&](auto* kind) {
        using T = std::remove_pointer_t<decltype(kind)>;
        if (dynamic_cast<T*>(n)) name = velktest::KindOf<T>::name;
    });
    return env->NewStringUTF(name);
}

/** Holds the frame gate, as a host does while it draws, around a Runnable run on this thread:
 *  natives that other threads call meanwhile wait at the gate, inside their feature's lock. */
JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_SceneProbe_whileFramed(JNIEnv* env, jclass, jobject action)
{
    jclass runnable = env->GetObjectClass(action);
    jmethodID run = runnable ? env->GetMethodID(runnable, "run", "()V") : nullptr;
    if (!run) return;
    FrameGate::Frame frame;
    env->CallVoidMethod(action, run);
}
}

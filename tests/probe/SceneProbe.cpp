// Plays the host's part for JVM tests: takes a handle as an osg::Node*, puts it into an
// osg::Group, and watches for the node's destruction with an osg::Observer.

#include <cstdint>
#include <mutex>
#include <type_traits>

#include <jni.h>
#include <osg/Group>
#include <osg/Observer>

#include "feature_kinds.h"

using zel::libvelkfeatures::Feature;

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

    void objectDeleted(void*) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_deaths;
        _watched = nullptr;
    }

    int deaths()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _deaths;
    }

private:
    std::mutex _mutex;
    const osg::Referenced* _watched;
    int _deaths = 0;
};

template <class T> T* at(jlong handle)
{
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(handle));
}

template <class T> jlong handleOf(T* object)
{
    return static_cast<jlong>(reinterpret_cast<std::intptr_t>(object));
}

} // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_zel_libvelk_features_probe_SceneProbe_watch(JNIEnv*, jclass, jlong node)
{
    return handleOf(new DeathWatch(at<osg::Node>(node)));
}

JNIEXPORT jint JNICALL Java_zel_libvelk_features_probe_SceneProbe_deaths(JNIEnv*, jclass, jlong watch)
{
    return at<DeathWatch>(watch)->deaths();
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_probe_SceneProbe_unwatch(JNIEnv*, jclass, jlong watch)
{
    delete at<DeathWatch>(watch);
}

JNIEXPORT jlong JNICALL Java_zel_libvelk_features_probe_SceneProbe_newGroup(JNIEnv*, jclass)
{
    osg::Group* group = new osg::Group;
    group->ref();
    return handleOf(group);
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_probe_SceneProbe_releaseGroup(JNIEnv*, jclass, jlong group)
{
    at<osg::Group>(group)->unref();
}

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_probe_SceneProbe_addChild(JNIEnv*, jclass, jlong group,
                                                                               jlong node)
{
    return at<osg::Group>(group)->addChild(at<osg::Node>(node)) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_probe_SceneProbe_removeChild(JNIEnv*, jclass,
                                                                                  jlong group, jlong node)
{
    return at<osg::Group>(group)->removeChild(at<osg::Node>(node)) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_probe_SceneProbe_hasChild(JNIEnv*, jclass, jlong group,
                                                                               jlong node)
{
    return at<osg::Group>(group)->containsNode(at<osg::Node>(node)) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_zel_libvelk_features_probe_SceneProbe_referenceCount(JNIEnv*, jclass, jlong node)
{
    return at<osg::Node>(node)->referenceCount();
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_probe_SceneProbe_ref(JNIEnv*, jclass, jlong node)
{
    at<osg::Node>(node)->ref();
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_probe_SceneProbe_unref(JNIEnv*, jclass, jlong node)
{
    at<osg::Node>(node)->unref();
}

JNIEXPORT jint JNICALL Java_zel_libvelk_features_probe_SceneProbe_drawableCount(JNIEnv*, jclass, jlong node)
{
    osg::Geode* geode = at<osg::Node>(node)->asGeode();
    return geode ? static_cast<jint>(geode->getNumDrawables()) : -1;
}

JNIEXPORT jstring JNICALL Java_zel_libvelk_features_probe_SceneProbe_className(JNIEnv* env, jclass, jlong node)
{
    return env->NewStringUTF(at<osg::Node>(node)->className());
}

/** The library class that the node is, found by dynamic_cast from osg::Node as a host would. */
JNIEXPORT jstring JNICALL Java_zel_libvelk_features_probe_SceneProbe_featureClass(JNIEnv* env, jclass,
                                                                                  jlong node)
{
    osg::Node* n = at<osg::Node>(node);
    const char* name = dynamic_cast<Feature*>(n) ? "Feature" : "none";
    velktest::forEachKind([&](auto* kind) {
        using T = std::remove_pointer_t<decltype(kind)>;
        if (dynamic_cast<T*>(n)) name = velktest::KindOf<T>::name;
    });
    return env->NewStringUTF(name);
}
}

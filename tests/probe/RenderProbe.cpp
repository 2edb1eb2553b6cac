// Test-only natives for the rendering tests: watch a node's destruction, and switch a feature's
// geometry from display lists to vertex buffer objects.

#include <cstdint>

#include <jni.h>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/observer_ptr>

namespace {
osg::Node* node(jlong h) { return reinterpret_cast<osg::Node*>(static_cast<std::intptr_t>(h)); }

osg::observer_ptr<osg::Node>* watcher(jlong w)
{
    return reinterpret_cast<osg::observer_ptr<osg::Node>*>(static_cast<std::intptr_t>(w));
}
} // namespace

extern "C" {
JNIEXPORT jlong JNICALL Java_zel_libvelk_features_probe_RenderProbe_watch(JNIEnv*, jclass, jlong h)
{
    return static_cast<jlong>(reinterpret_cast<std::intptr_t>(new osg::observer_ptr<osg::Node>(node(h))));
}

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_probe_RenderProbe_alive(JNIEnv*, jclass, jlong w)
{
    return watcher(w)->valid() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_probe_RenderProbe_unwatch(JNIEnv*, jclass, jlong w)
{
    delete watcher(w);
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_probe_RenderProbe_useVertexBufferObjects(JNIEnv*, jclass,
                                                                                       jlong h)
{
    osg::Geode* geode = node(h)->asGeode();
    for (unsigned int i = 0; geode && i < geode->getNumDrawables(); ++i) {
        if (osg::Geometry* geometry = geode->getDrawable(i)->asGeometry()) {
            geometry->setUseDisplayList(false);
            geometry->setUseVertexBufferObjects(true);
        }
    }
}
}

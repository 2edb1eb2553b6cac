// Test-only native for the rendering tests: switch a feature's geometry from display lists to
// vertex buffer objects.

#include <cstdint>

#include <jni.h>
#include <osg/Geode>
#include <osg/Geometry>

namespace {
osg::Node* node(jlong h) { return reinterpret_cast<osg::Node*>(static_cast<std::intptr_t>(h)); }
} // namespace

extern "C" {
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

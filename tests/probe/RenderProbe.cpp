// Test-only native for the rendering tests: switch a feature's geometry from display lists to
// vertex buffer objects.

#include <jni.h>
#include <osg/Geode>
#include <osg/Geometry>
#include <velkfeatures/handle.h>

extern "C" {
JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_RenderProbe_useVertexBufferObjects(JNIEnv*, jclass, jlong h)
{
    osg::Geode* geode = zel::libvelkfeatures::nodeFromHandle(h)->asGeode();
    for (unsigned int i = 0; geode && i < geode->getNumDrawables(); ++i) {
        if (osg::Geometry* geometry = geode->getDrawable(i)->asGeometry()) {
            geometry->setUseDisplayList(false);
            geometry->setUseVertexBufferObjects(true);
        }
    }
}
}

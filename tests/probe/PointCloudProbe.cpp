// Reads through the OpenSceneGraph API the colour a cloud draws in (the packed colour of its first
// point as floats, or, with no point to draw, the cloud's own colour that the next point takes)
// and the point size on the node of any point kind.

#include <jni.h>
#include <osg/Geometry>
#include <osg/Point>
#include <osg/StateSet>

#include <velkfeatures/handle.h>

#include "features/pointcloud3D.h"

extern "C" {

JNIEXPORT jfloatArray JNICALL
Java_zel_libvelk_features_probe_PointCloudProbe_drawnColor(JNIEnv* env, jclass, jlong handle)
{
    using zel::libvelkfeatures::PointCloud3D;
    const auto* cloud = zel::libvelkfeatures::fromHandle<const PointCloud3D>(handle);
    const osg::Geometry* geometry = cloud->getDrawable(0)->asGeometry();
    const auto* colors =
            geometry ? dynamic_cast<const osg::Vec4ubArray*>(geometry->getColorArray()) : nullptr;
    if (!colors) return nullptr;
    const osg::Vec4 colour =
            colors->empty() ? cloud->getColor() : PointCloud3D::unpack((*colors)[0]);
    jfloatArray array = env->NewFloatArray(4);
    if (array) env->SetFloatArrayRegion(array, 0, 4, colour.ptr());
    return array;
}

/** The size of the osg::Point on the node's own state set, of any point kind; 1 without one. */
JNIEXPORT jfloat JNICALL
Java_zel_libvelk_features_probe_PointCloudProbe_pointSize(JNIEnv*, jclass, jlong handle)
{
    const osg::Node* node = zel::libvelkfeatures::nodeFromHandle(handle);
    const osg::StateSet* state = node->getStateSet();
    const osg::Point* point =
            state ? dynamic_cast<const osg::Point*>(state->getAttribute(osg::StateAttribute::POINT))
                  : nullptr;
    return point ? point->getSize() : 1.0f;
}

} // extern "C"

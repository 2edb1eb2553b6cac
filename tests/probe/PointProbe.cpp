#include <jni.h>

#include <osg/Depth>
#include <osg/Point>
#include <osg/StateSet>
#include <velkfeatures/handle.h>

#include "features/point3D.h"
#include "features/pointset3D.h"

using zel::libvelkfeatures::Feature;
using zel::libvelkfeatures::fromHandle;
using zel::libvelkfeatures::Point3D;
using zel::libvelkfeatures::PointSet3D;

namespace {
jfloatArray
floats(JNIEnv* env, const float* values, jsize n)
{
    jfloatArray array = env->NewFloatArray(n);
    if (array) env->SetFloatArrayRegion(array, 0, n, values);
    return array;
}
} // namespace

extern "C" {
JNIEXPORT jfloatArray JNICALL
Java_zel_libvelk_features_probe_PointProbe_position(JNIEnv* env, jclass, jlong h)
{
    return floats(env, fromHandle<Point3D>(h)->getPosition().ptr(), 3);
}

JNIEXPORT jfloatArray JNICALL
Java_zel_libvelk_features_probe_PointProbe_color(JNIEnv* env, jclass, jlong h)
{
    return floats(env, fromHandle<Feature>(h)->getColor().ptr(), 4);
}

/** Point3D::setPosition, as native code that holds the node calls it. */
JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_PointProbe_setPositionNatively(
        JNIEnv*, jclass, jlong h, jfloat x, jfloat y, jfloat z)
{
    fromHandle<Point3D>(h)->setPosition(osg::Vec3(x, y, z));
}

/** Feature::setColor on a feature of any kind. */
JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_PointProbe_setColorNatively(
        JNIEnv*, jclass, jlong h, jfloat r, jfloat g, jfloat b, jfloat a)
{
    fromHandle<Feature>(h)->setColor(osg::Vec4(r, g, b, a));
}

/** Feature::setBlending on a feature of any kind. */
JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_PointProbe_setBlendingNatively(
        JNIEnv*, jclass, jlong h, jboolean blend)
{
    fromHandle<Feature>(h)->setBlending(blend != JNI_FALSE);
}

/** Whether the node's own state set blends, in the transparent bin, without depth writes. */
JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_probe_PointProbe_stateBlends(JNIEnv*, jclass, jlong h)
{
    const osg::StateSet* state = fromHandle<Feature>(h)->getStateSet();
    if (!state) return JNI_FALSE;
    const osg::Depth* depth =
            dynamic_cast<const osg::Depth*>(state->getAttribute(osg::StateAttribute::DEPTH));
    return state->getMode(GL_BLEND) == osg::StateAttribute::ON &&
                           state->getRenderingHint() == osg::StateSet::TRANSPARENT_BIN && depth &&
                           !depth->getWriteMask()
                   ? JNI_TRUE
                   : JNI_FALSE;
}

/** PointSet3D::changuePointPositionbyIndex. */
JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_PointProbe_movePointNatively(
        JNIEnv*, jclass, jlong h, jint index, jfloat x, jfloat y, jfloat z)
{
    fromHandle<PointSet3D>(h)->changuePointPositionbyIndex(
            osg::Vec3(x, y, z), static_cast<unsigned>(index));
}

/** The size of the osg::Point on the node's own state set; 0 when it has none. */
JNIEXPORT jfloat JNICALL
Java_zel_libvelk_features_probe_PointProbe_pointOnStateSet(JNIEnv*, jclass, jlong h)
{
    const osg::StateSet* state = fromHandle<osg::Node>(h)->getStateSet();
    const osg::Point* point =
            state ? dynamic_cast<const osg::Point*>(state->getAttribute(osg::StateAttribute::POINT))
                  : nullptr;
    return point ? point->getSize() : 0.0f;
}

/** Puts a new osg::Point of that size on the node's own state set, in place of any other. */
JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_PointProbe_replacePointNatively(
        JNIEnv*, jclass, jlong h, jfloat size)
{
    fromHandle<osg::Node>(h)->getOrCreateStateSet()->setAttribute(new osg::Point(size));
}
}

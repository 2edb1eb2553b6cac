// Reads a point set's drawn state through the OpenSceneGraph API: the vertex array of its
// geometry, primitive set 0 and the colour array.

#include <cstdint>
#include <vector>

#include <jni.h>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/PrimitiveSet>
#include <velkfeatures/handle.h>

namespace {

const osg::Geometry*
geometryOf(jlong handle)
{
    const osg::Geode* geode = zel::libvelkfeatures::fromHandle<const osg::Geode>(handle);
    return geode->getNumDrawables() == 1 ? geode->getDrawable(0)->asGeometry() : nullptr;
}

jfloatArray
floats(JNIEnv* env, const float* values, jsize n)
{
    jfloatArray array = env->NewFloatArray(n);
    if (array && n > 0) env->SetFloatArrayRegion(array, 0, n, values);
    return array;
}

} // namespace

extern "C" {

/** x, y, z of every vertex in order; null when the node has no single geometry of Vec3s. */
JNIEXPORT jfloatArray JNICALL
Java_zel_libvelk_features_probe_PointSetProbe_points(JNIEnv* env, jclass, jlong handle)
{
    const osg::Geometry* geometry = geometryOf(handle);
    if (!geometry) return nullptr;
    const osg::Vec3Array* vertices =
            dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray());
    if (!vertices) return nullptr;
    std::vector<float> flat;
    for (const osg::Vec3& v : *vertices)
        flat.insert(flat.end(), {v.x(), v.y(), v.z()});
    return floats(env, flat.data(), static_cast<jsize>(flat.size()));
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_probe_PointSetProbe_primitiveSetCount(JNIEnv*, jclass, jlong handle)
{
    const osg::Geometry* geometry = geometryOf(handle);
    return geometry ? static_cast<jint>(geometry->getNumPrimitiveSets()) : -1;
}

/** Mode, first and count of primitive set 0 as an osg::DrawArrays; null when it is none. */
JNIEXPORT jintArray JNICALL
Java_zel_libvelk_features_probe_PointSetProbe_drawArrays(JNIEnv* env, jclass, jlong handle)
{
    const osg::Geometry* geometry = geometryOf(handle);
    if (!geometry || geometry->getNumPrimitiveSets() == 0) return nullptr;
    const osg::DrawArrays* draw =
            dynamic_cast<const osg::DrawArrays*>(geometry->getPrimitiveSet(0));
    if (!draw) return nullptr;
    const jint values[] = {static_cast<jint>(draw->getMode()), draw->getFirst(), draw->getCount()};
    jintArray array = env->NewIntArray(3);
    if (array) env->SetIntArrayRegion(array, 0, 3, values);
    return array;
}

/** Element 0 of the geometry's colour array, the colour the points draw in. */
JNIEXPORT jfloatArray JNICALL
Java_zel_libvelk_features_probe_PointSetProbe_drawnColor(JNIEnv* env, jclass, jlong handle)
{
    const osg::Geometry* geometry = geometryOf(handle);
    if (!geometry) return nullptr;
    const osg::Vec4Array* colors = dynamic_cast<const osg::Vec4Array*>(geometry->getColorArray());
    if (!colors || colors->empty()) return nullptr;
    return floats(env, (*colors)[0].ptr(), 4);
}
}

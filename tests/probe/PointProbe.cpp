#include <jni.h>

#include "features/point3D.h"

using zel::libvelkfeatures::Feature;
using zel::libvelkfeatures::Point3D;

namespace {
template <class T> T* node(jlong handle) { return reinterpret_cast<T*>(static_cast<intptr_t>(handle)); }

jfloatArray floats(JNIEnv* env, const float* values, jsize n)
{
    jfloatArray array = env->NewFloatArray(n);
    if (array) env->SetFloatArrayRegion(array, 0, n, values);
    return array;
}
} // namespace

extern "C" {
JNIEXPORT jfloatArray JNICALL Java_zel_libvelk_features_probe_PointProbe_position(JNIEnv* env, jclass, jlong h)
{
    return floats(env, node<Point3D>(h)->getPosition().ptr(), 3);
}

JNIEXPORT jfloatArray JNICALL Java_zel_libvelk_features_probe_PointProbe_color(JNIEnv* env, jclass, jlong h)
{
    return floats(env, node<Feature>(h)->getColor().ptr(), 4);
}
}

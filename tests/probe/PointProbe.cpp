#include <jni.h>

#include <velkfeatures/handle.h>

#include "features/point3D.h"

using zel::libvelkfeatures::Feature;
using zel::libvelkfeatures::fromHandle;
using zel::libvelkfeatures::Point3D;

namespace {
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
    return floats(env, fromHandle<Point3D>(h)->getPosition().ptr(), 3);
}

JNIEXPORT jfloatArray JNICALL Java_zel_libvelk_features_probe_PointProbe_color(JNIEnv* env, jclass, jlong h)
{
    return floats(env, fromHandle<Feature>(h)->getColor().ptr(), 4);
}
}

/*
 * Creates a Point3D for Java and carries calls to it through the jlong handle that creation
 * returns. The position is converted here, between three floats and an osg::Vec3, while point size
 * and roundness go to templates instantiated for Point3D. When fromHandle gives null, setting the
 * position does nothing.
 */
#include "zel_libvelk_features_Point3D.h"

#include "features/point3D.h"
#include "jni_points.h"

using zel::libvelkfeatures::Point3D;
using namespace zel::libvelkfeatures::jni;

JNIEXPORT jlong JNICALL
Java_zel_libvelk_features_Point3D_native_1createPoint3D(JNIEnv* env, jclass)
{
    return create<Point3D>(env);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Point3D_native_1setPosition(
        JNIEnv* env, jclass, jlong handle, jfloat x, jfloat y, jfloat z)
{
    if (Point3D* point = fromHandle<Point3D>(handle))
        guarded(env, [&] { point->setPosition(osg::Vec3(x, y, z)); });
}

// Passes x, y, z for out from offset on: offset 3 means elements 3 to 5. A null point leaves out
// as it was.
JNIEXPORT void JNICALL
Java_zel_libvelk_features_Point3D_native_1getPosition(
        JNIEnv* env, jclass, jlong handle, jfloatArray out, jint offset)
{
    if (const Point3D* point = fromHandle<Point3D>(handle))
        copyOut(env, point->getPosition().ptr(), 3, out, offset);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Point3D_native_1setPointSize(
        JNIEnv* env, jclass, jlong handle, jfloat pixels)
{
    setPointSize<Point3D>(env, handle, pixels);
}

JNIEXPORT jfloat JNICALL
Java_zel_libvelk_features_Point3D_native_1getPointSize(JNIEnv*, jclass, jlong handle)
{
    // The getter receives no env, so it cannot report a failure to Java through one.
    return getPointSize<Point3D>(handle);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Point3D_native_1setRoundPoints(
        JNIEnv* env, jclass, jlong handle, jboolean round)
{
    setRoundPoints<Point3D>(env, handle, round);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_Point3D_native_1getRoundPoints(JNIEnv*, jclass, jlong handle)
{
    return getRoundPoints<Point3D>(handle);
}

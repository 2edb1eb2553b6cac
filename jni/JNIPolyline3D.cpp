#include "zel_libvelk_features_Polyline3D.h"

#include "features/polyline3D.h"
#include "jni_points.h"
#include "jni_support.h"

using zel::libvelkfeatures::Polyline3D;
using namespace zel::libvelkfeatures::jni;

// The bulk natives take vertices as java_records.h says: a float[] or a direct FloatBuffer,
// chosen by the Java class, an offset in floats and a count of vertices. Java checks every
// argument against its array or buffer and against the line; each native checks them once more,
// with the type of what it was given (anything but those is refused), so that native callers are
// safe too, and answers false, changing nothing, for a run of vertices that the line does not
// hold.

namespace {

/** Adds or replaces vertices, as op says, with count positions of xyz from offset on. */
template <void (Polyline3D::*op)(const osg::Vec3*, unsigned int)>
void
fill(JNIEnv* env, jlong handle, jobject xyz, jint offset, jint count)
{
    if (Polyline3D* line = fromHandle<Polyline3D>(handle))
        guarded(env, [&] {
            withRecords<JavaPositions<Access::reading>>(
                    env, xyz, offset, count, [&](const osg::Vec3* p, unsigned int n) {
                        (line->*op)(p, n);
                        return true;
                    });
        });
}

} // namespace

JNIEXPORT jlong JNICALL
Java_zel_libvelk_features_Polyline3D_native_1createPolyline3D(JNIEnv* env, jclass)
{
    return create<Polyline3D>(env);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Polyline3D_native_1addPoint(
        JNIEnv* env, jclass, jlong handle, jfloat x, jfloat y, jfloat z)
{
    addPoint<Polyline3D>(env, handle, x, y, z);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Polyline3D_native_1removePoint(
        JNIEnv* env, jclass, jlong handle, jint index)
{
    if (Polyline3D* line = fromHandle<Polyline3D>(handle))
        guarded(env, [&] { line->removePoint(static_cast<unsigned int>(index)); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Polyline3D_native_1setPointPosition(
        JNIEnv* env, jclass, jlong handle, jint index, jfloat x, jfloat y, jfloat z)
{
    if (Polyline3D* line = fromHandle<Polyline3D>(handle))
        guarded(env, [&] {
            line->setPointPosition(static_cast<unsigned int>(index), osg::Vec3(x, y, z));
        });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Polyline3D_native_1setLineWidth(
        JNIEnv* env, jclass, jlong handle, jfloat pixels)
{
    if (Polyline3D* line = fromHandle<Polyline3D>(handle))
        guarded(env, [&] {
            if (!line->setLineWidth(pixels))
                throwJava(env, "java/lang/IllegalArgumentException",
                        "libvelkfeatures: a line width is finite and above 0");
        });
}

JNIEXPORT jfloat JNICALL
Java_zel_libvelk_features_Polyline3D_native_1getLineWidth(JNIEnv*, jclass, jlong handle)
{
    const Polyline3D* line = fromHandle<Polyline3D>(handle);
    return line ? line->getLineWidth() : 0.0f;
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_Polyline3D_native_1getNumPoints(JNIEnv*, jclass, jlong handle)
{
    return getNumPoints<Polyline3D>(handle);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Polyline3D_native_1addPoints(
        JNIEnv* env, jclass, jlong handle, jobject xyz, jint offset, jint count)
{
    fill<&Polyline3D::addPoints>(env, handle, xyz, offset, count);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Polyline3D_native_1setPoints(
        JNIEnv* env, jclass, jlong handle, jobject xyz, jint offset, jint count)
{
    fill<&Polyline3D::setPoints>(env, handle, xyz, offset, count);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_Polyline3D_native_1setPointPositions(
        JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count)
{
    return setPointPositions<Polyline3D>(env, handle, index, xyz, offset, count);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_Polyline3D_native_1removePoints(
        JNIEnv* env, jclass, jlong handle, jint index, jint count)
{
    return removePoints<Polyline3D>(env, handle, index, count);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_Polyline3D_native_1getPoints(
        JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count)
{
    return getPoints<Polyline3D>(env, handle, index, xyz, offset, count);
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_Polyline3D_native_1nearestPoint(JNIEnv* env, jclass, jlong handle,
        jfloat ox, jfloat oy, jfloat oz, jfloat dx, jfloat dy, jfloat dz, jfloat maxDistance)
{
    return nearestPoint<Polyline3D>(env, handle, ox, oy, oz, dx, dy, dz, maxDistance);
}

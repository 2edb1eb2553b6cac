#include "zel_libvelk_features_PointSet3D.h"

#include "features/pointset3D.h"
#include "jni_points.h"
#include "jni_support.h"

using zel::libvelkfeatures::PointSet3D;
using namespace zel::libvelkfeatures::jni;

// The bulk natives take positions as java_records.h says: a float[] or a direct FloatBuffer,
// chosen by the Java class, an offset in floats and a count of points. Java checks every argument
// against its array or buffer and against the set; each native checks them once more, with the
// type of what it was given (anything but those is refused), so that native callers are safe too,
// and answers false, changing nothing, for a run of points that the set does not hold.

namespace {

/** Adds or replaces points, as op says, with count positions of xyz from offset on. */
template <void (PointSet3D::*op)(const osg::Vec3*, unsigned int)>
void
fill(JNIEnv* env, jlong handle, jobject xyz, jint offset, jint count)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] {
            withRecords<JavaPositions<Access::reading>>(
                    env, xyz, offset, count, [&](const osg::Vec3* p, unsigned int n) {
                        (set->*op)(p, n);
                        return true;
                    });
        });
}

} // namespace

JNIEXPORT jlong JNICALL
Java_zel_libvelk_features_PointSet3D_native_1createPointSet3D(JNIEnv* env, jclass)
{
    return create<PointSet3D>(env);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointSet3D_native_1addPoint(
        JNIEnv* env, jclass, jlong handle, jfloat x, jfloat y, jfloat z)
{
    addPoint<PointSet3D>(env, handle, x, y, z);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointSet3D_native_1removePoint(
        JNIEnv* env, jclass, jlong handle, jint index)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] { set->removePoint(static_cast<unsigned int>(index)); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointSet3D_native_1changuePointPositionbyIndex(
        JNIEnv* env, jclass, jlong handle, jfloat x, jfloat y, jfloat z, jint index)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] {
            set->changuePointPositionbyIndex(osg::Vec3(x, y, z), static_cast<unsigned int>(index));
        });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointSet3D_native_1setPointBudget(
        JNIEnv* env, jclass, jlong handle, jlong points)
{
    setPointBudget<PointSet3D>(env, handle, points);
}

JNIEXPORT jlong JNICALL
Java_zel_libvelk_features_PointSet3D_native_1getPointBudget(JNIEnv*, jclass, jlong handle)
{
    return getPointBudget<PointSet3D>(handle);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointSet3D_native_1setPointSize(
        JNIEnv* env, jclass, jlong handle, jfloat pixels)
{
    setPointSize<PointSet3D>(env, handle, pixels);
}

JNIEXPORT jfloat JNICALL
Java_zel_libvelk_features_PointSet3D_native_1getPointSize(JNIEnv*, jclass, jlong handle)
{
    return getPointSize<PointSet3D>(handle);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointSet3D_native_1setRoundPoints(
        JNIEnv* env, jclass, jlong handle, jboolean round)
{
    setRoundPoints<PointSet3D>(env, handle, round);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointSet3D_native_1getRoundPoints(JNIEnv*, jclass, jlong handle)
{
    return getRoundPoints<PointSet3D>(handle);
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_PointSet3D_native_1getNumPoints(JNIEnv*, jclass, jlong handle)
{
    return getNumPoints<PointSet3D>(handle);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointSet3D_native_1addPoints(
        JNIEnv* env, jclass, jlong handle, jobject xyz, jint offset, jint count)
{
    fill<&PointSet3D::addPoints>(env, handle, xyz, offset, count);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointSet3D_native_1setPoints(
        JNIEnv* env, jclass, jlong handle, jobject xyz, jint offset, jint count)
{
    fill<&PointSet3D::setPoints>(env, handle, xyz, offset, count);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointSet3D_native_1setPointPositions(
        JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count)
{
    return setPointPositions<PointSet3D>(env, handle, index, xyz, offset, count);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointSet3D_native_1removePoints(
        JNIEnv* env, jclass, jlong handle, jint index, jint count)
{
    return removePoints<PointSet3D>(env, handle, index, count);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointSet3D_native_1getPoints(
        JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count)
{
    return getPoints<PointSet3D>(env, handle, index, xyz, offset, count);
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_PointSet3D_native_1nearestPoint(JNIEnv* env, jclass, jlong handle,
        jfloat ox, jfloat oy, jfloat oz, jfloat dx, jfloat dy, jfloat dz, jfloat maxDistance)
{
    return nearestPoint<PointSet3D>(env, handle, ox, oy, oz, dx, dy, dz, maxDistance);
}

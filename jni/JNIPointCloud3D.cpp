#include "zel_libvelk_features_PointCloud3D.h"

#include "features/pointcloud3D.h"
#include "jni_points.h"
#include "jni_support.h"

using zel::libvelkfeatures::PointCloud3D;
using namespace zel::libvelkfeatures::jni;

// The bulk natives take positions and colours as java_records.h says, each a Java primitive
// array (float[], or byte[] for packed colours) or a direct buffer of the same element type,
// chosen by the Java class, with an offset in array elements and a count of points; bytes says
// which of the two a colour is, as the Java overload chose. Java checks every argument first;
// each native checks the element type of each array or buffer and the ranges once more, so that
// native callers are safe too, and answers false, changing nothing, for a run of points that the
// cloud does not hold.

namespace {

/** Runs op(colours, count) over count colours of rgba, packed when bytes is set and floats
 *  otherwise, read or written as access says: the one place where the flag becomes a type. */
template <Access access, class Op>
bool
withColors(JNIEnv* env, jobject rgba, jint offset, jboolean bytes, jint count, Op op)
{
    return bytes ? withRecords<JavaPackedColors<access>>(env, rgba, offset, count, op)
                 : withRecords<JavaFloatColors<access>>(env, rgba, offset, count, op);
}

/** Adds or replaces points: op(positions, colours or nothing, count), the colours as rgba holds
 *  them (none when it is null). Both ranges are checked before either array is pinned. */
template <class Op>
void
withPoints(JNIEnv* env, jobject xyz, jint xyzOffset, jobject rgba, jint rgbaOffset, jboolean bytes,
        jint count, Op op)
{
    JavaPositions<Access::reading> positions(env, xyz, xyzOffset, count);
    if (!positions.ok()) return;
    if (!rgba) {
        if (positions.pin())
            op(positions.get(), static_cast<const osg::Vec4ub*>(nullptr), unsigned(count));
        return;
    }
    withColors<Access::reading>(
            env, rgba, rgbaOffset, bytes, count, [&](const auto* colors, unsigned int n) {
                if (positions.pin()) op(positions.get(), colors, n);
                return true;
            });
}

/** Appends points (append) or replaces every point by them, in their colours or the cloud's. */
template <bool append>
void
fill(JNIEnv* env, jlong handle, jobject xyz, jint xyzOffset, jobject rgba, jint rgbaOffset,
        jboolean bytes, jint count)
{
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] {
            withPoints(env, xyz, xyzOffset, rgba, rgbaOffset, bytes, count,
                    [&](const osg::Vec3* p, const auto* c, unsigned int n) {
                        if constexpr (append)
                            c ? cloud->addPoints(p, c, n) : cloud->addPoints(p, n);
                        else
                            c ? cloud->setPoints(p, c, n) : cloud->setPoints(p, n);
                    });
        });
}

} // namespace

JNIEXPORT jlong JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1createPointCloud3D(JNIEnv* env, jclass)
{
    return create<PointCloud3D>(env);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1addPoint(
        JNIEnv* env, jclass, jlong handle, jfloat x, jfloat y, jfloat z)
{
    addPoint<PointCloud3D>(env, handle, x, y, z);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1addColoredPoint(JNIEnv* env, jclass, jlong handle,
        jfloat x, jfloat y, jfloat z, jfloat r, jfloat g, jfloat b, jfloat a)
{
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] { cloud->addPoint(osg::Vec3(x, y, z), osg::Vec4(r, g, b, a)); });
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1setPointColor(
        JNIEnv* env, jclass, jlong handle, jint index, jfloat r, jfloat g, jfloat b, jfloat a)
{
    bool done = false;
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] { done = cloud->setPointColor(unsigned(index), osg::Vec4(r, g, b, a)); });
    return done;
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1getNumPoints(JNIEnv*, jclass, jlong handle)
{
    return getNumPoints<PointCloud3D>(handle);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1addPoints(JNIEnv* env, jclass, jlong handle,
        jobject xyz, jint xyzOffset, jobject rgba, jint rgbaOffset, jboolean bytes, jint count)
{
    fill<true>(env, handle, xyz, xyzOffset, rgba, rgbaOffset, bytes, count);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1setPoints(JNIEnv* env, jclass, jlong handle,
        jobject xyz, jint xyzOffset, jobject rgba, jint rgbaOffset, jboolean bytes, jint count)
{
    fill<false>(env, handle, xyz, xyzOffset, rgba, rgbaOffset, bytes, count);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1setPointPositions(
        JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count)
{
    return setPointPositions<PointCloud3D>(env, handle, index, xyz, offset, count);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1setPointColors(JNIEnv* env, jclass, jlong handle,
        jint index, jobject rgba, jint offset, jboolean bytes, jint count)
{
    bool done = false;
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] {
            done = withColors<Access::reading>(
                    env, rgba, offset, bytes, count, [&](const auto* c, unsigned int n) {
                        return cloud->setPointColors(unsigned(index), c, n);
                    });
        });
    return done;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1removePoints(
        JNIEnv* env, jclass, jlong handle, jint index, jint count)
{
    return removePoints<PointCloud3D>(env, handle, index, count);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1getPoints(
        JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count)
{
    return getPoints<PointCloud3D>(env, handle, index, xyz, offset, count);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1getPointColors(JNIEnv* env, jclass, jlong handle,
        jint index, jobject rgba, jint offset, jboolean bytes, jint count)
{
    bool done = false;
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] {
            done = withColors<Access::writing>(
                    env, rgba, offset, bytes, count, [&](auto* out, unsigned int n) {
                        return cloud->getPointColors(unsigned(index), out, n);
                    });
        });
    return done;
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1setPointBudget(
        JNIEnv* env, jclass, jlong handle, jlong points)
{
    setPointBudget<PointCloud3D>(env, handle, points);
}

JNIEXPORT jlong JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1getPointBudget(JNIEnv*, jclass, jlong handle)
{
    return getPointBudget<PointCloud3D>(handle);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1setPointSize(
        JNIEnv* env, jclass, jlong handle, jfloat pixels)
{
    setPointSize<PointCloud3D>(env, handle, pixels);
}

JNIEXPORT jfloat JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1getPointSize(JNIEnv*, jclass, jlong handle)
{
    return getPointSize<PointCloud3D>(handle);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1setRoundPoints(
        JNIEnv* env, jclass, jlong handle, jboolean round)
{
    setRoundPoints<PointCloud3D>(env, handle, round);
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1getRoundPoints(JNIEnv*, jclass, jlong handle)
{
    return getRoundPoints<PointCloud3D>(handle);
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1nearestPoint(JNIEnv* env, jclass, jlong handle,
        jfloat ox, jfloat oy, jfloat oz, jfloat dx, jfloat dy, jfloat dz, jfloat maxDistance)
{
    return nearestPoint<PointCloud3D>(env, handle, ox, oy, oz, dx, dy, dz, maxDistance);
}

#include "zel_libvelk_features_PointSet3D.h"

#include "features/pointset3D.h"
#include "jni_support.h"

using zel::libvelkfeatures::PointSet3D;
using namespace zel::libvelkfeatures::jni;

// An index keeps its bits as unsigned int: -1 becomes 4294967295, which no set reaches.

JNIEXPORT jlong JNICALL Java_zel_libvelk_features_PointSet3D_native_1createPointSet3D(JNIEnv* env,
                                                                                      jclass)
{
    return create<PointSet3D>(env);
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1addPoint(JNIEnv* env, jclass,
                                                                             jlong handle, jfloat x,
                                                                             jfloat y, jfloat z)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] { set->addPoint(osg::Vec3(x, y, z)); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1removePoint(JNIEnv* env, jclass,
                                                                                jlong handle,
                                                                                jint index)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] { set->removePoint(static_cast<unsigned int>(index)); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1changuePointPositionbyIndex(
    JNIEnv* env, jclass, jlong handle, jfloat x, jfloat y, jfloat z, jint index)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] {
            set->changuePointPositionbyIndex(osg::Vec3(x, y, z), static_cast<unsigned int>(index));
        });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1setPointSize(JNIEnv* env,
                                                                                 jclass,
                                                                                 jlong handle,
                                                                                 jfloat pixels)
{
    setPointSize<PointSet3D>(env, handle, pixels);
}

JNIEXPORT jfloat JNICALL Java_zel_libvelk_features_PointSet3D_native_1getPointSize(JNIEnv*, jclass,
                                                                                   jlong handle)
{
    return getPointSize<PointSet3D>(handle);
}

// The bulk natives. Java checks every argument against its array or buffer (offset and count
// in floats, count a whole number of points) and against the set; each native checks them once
// more, so that native callers are safe too, and answers false, changing nothing, for a run of
// points that the set does not hold. The floats go once, with one memory copy, straight between
// the Java array or direct buffer and the set's own storage.

namespace {

static_assert(sizeof(osg::Vec3) == 3 * sizeof(float), "osg::Vec3 is three packed floats");

/** Whether count points from float offset on lie inside floats floats; raises an
 *  IndexOutOfBoundsException when they do not. */
bool inside(JNIEnv* env, jlong floats, jint offset, jint count)
{
    if (offset >= 0 && count >= 0 && offset + 3 * jlong(count) <= floats) return true;
    throwJava(env, "java/lang/IndexOutOfBoundsException",
              "libvelkfeatures: points outside the array or buffer");
    return false;
}

/** The points of a Java float array from float offset on, pinned while this lives
 *  (GetPrimitiveArrayCritical, as the JDK's own zip natives take arrays), so that they are
 *  copied once, by a plain memory copy, with no room cleared for them first. No JNI call may
 *  come while it lives; a C++ exception releases it on its way out, before the guard raises the
 *  Java exception. */
class PinnedPoints {
public:
    /** Pins count points of xyz from float offset on; written says whether they are written. */
    PinnedPoints(JNIEnv* env, jfloatArray xyz, jint offset, jint count, bool written = false)
        : _env(env), _xyz(xyz), _mode(written ? 0 : JNI_ABORT)
    {
        if (inside(env, env->GetArrayLength(xyz), offset, count))
            _floats = static_cast<float*>(env->GetPrimitiveArrayCritical(xyz, nullptr));
        // A null _floats here has the JVM's own exception pending.
        if (_floats) _points = reinterpret_cast<osg::Vec3*>(_floats + offset);
    }
    ~PinnedPoints()
    {
        if (_floats) _env->ReleasePrimitiveArrayCritical(_xyz, _floats, _mode);
    }
    PinnedPoints(const PinnedPoints&) = delete;
    PinnedPoints& operator=(const PinnedPoints&) = delete;

    /** The first point; null, with an exception pending, when the array could not be pinned. */
    osg::Vec3* get() const { return _points; }

private:
    JNIEnv* _env;
    jfloatArray _xyz;
    jint _mode;
    float* _floats = nullptr;
    osg::Vec3* _points = nullptr;
};

/** The points of a direct buffer from float offset on; null, with an exception pending, when the
 *  buffer has no address or fewer than count points there. */
osg::Vec3* directPoints(JNIEnv* env, jobject xyz, jint offset, jint count)
{
    float* floats = static_cast<float*>(env->GetDirectBufferAddress(xyz));
    if (!floats) {
        throwJava(env, "java/lang/IllegalArgumentException", "libvelkfeatures: no direct buffer");
        return nullptr;
    }
    if (!inside(env, env->GetDirectBufferCapacity(xyz), offset, count)) return nullptr;
    return reinterpret_cast<osg::Vec3*>(floats + offset);
}

} // namespace

JNIEXPORT jint JNICALL Java_zel_libvelk_features_PointSet3D_native_1getNumPoints(JNIEnv*, jclass,
                                                                                 jlong handle)
{
    PointSet3D* set = fromHandle<PointSet3D>(handle);
    return set ? static_cast<jint>(set->getNumPoints()) : 0;
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1addPoints(
    JNIEnv* env, jclass, jlong handle, jfloatArray xyz, jint offset, jint count)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] {
            PinnedPoints points(env, xyz, offset, count);
            if (points.get()) set->addPoints(points.get(), unsigned(count));
        });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1addPointsBuffer(
    JNIEnv* env, jclass, jlong handle, jobject xyz, jint offset, jint count)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] {
            if (const osg::Vec3* points = directPoints(env, xyz, offset, count))
                set->addPoints(points, unsigned(count));
        });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1setPoints(
    JNIEnv* env, jclass, jlong handle, jfloatArray xyz, jint offset, jint count)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] {
            PinnedPoints points(env, xyz, offset, count);
            if (points.get()) set->setPoints(points.get(), unsigned(count));
        });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1setPointsBuffer(
    JNIEnv* env, jclass, jlong handle, jobject xyz, jint offset, jint count)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] {
            if (const osg::Vec3* points = directPoints(env, xyz, offset, count))
                set->setPoints(points, unsigned(count));
        });
}

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_PointSet3D_native_1setPointPositions(
    JNIEnv* env, jclass, jlong handle, jint index, jfloatArray xyz, jint offset, jint count)
{
    bool done = false;
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] {
            PinnedPoints points(env, xyz, offset, count);
            if (points.get())
                done = set->setPointPositions(unsigned(index), points.get(), unsigned(count));
        });
    return done;
}

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_PointSet3D_native_1setPointPositionsBuffer(
    JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count)
{
    bool done = false;
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] {
            if (const osg::Vec3* points = directPoints(env, xyz, offset, count))
                done = set->setPointPositions(unsigned(index), points, unsigned(count));
        });
    return done;
}

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_PointSet3D_native_1removePoints(
    JNIEnv* env, jclass, jlong handle, jint index, jint count)
{
    bool done = false;
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] { done = set->removePoints(unsigned(index), unsigned(count)); });
    return done;
}

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_PointSet3D_native_1getPoints(
    JNIEnv* env, jclass, jlong handle, jint index, jfloatArray xyz, jint offset, jint count)
{
    bool done = false;
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] {
            PinnedPoints out(env, xyz, offset, count, true);
            if (out.get()) done = set->getPoints(unsigned(index), out.get(), unsigned(count));
        });
    return done;
}

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_PointSet3D_native_1getPointsBuffer(
    JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count)
{
    bool done = false;
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] {
            if (osg::Vec3* out = directPoints(env, xyz, offset, count))
                done = set->getPoints(unsigned(index), out, unsigned(count));
        });
    return done;
}

JNIEXPORT jint JNICALL Java_zel_libvelk_features_PointSet3D_native_1nearestPoint(
    JNIEnv* env, jclass, jlong handle, jfloat ox, jfloat oy, jfloat oz, jfloat dx, jfloat dy,
    jfloat dz, jfloat maxDistance)
{
    return nearestPoint<PointSet3D>(env, handle, ox, oy, oz, dx, dy, dz, maxDistance);
}

#include "zel_libvelk_features_Polyline3D.h"

#include "direct_buffer.h"
#include "features/polyline3D.h"
#include "jni_support.h"

using zel::libvelkfeatures::Polyline3D;
using namespace zel::libvelkfeatures::jni;

// An index keeps its bits as unsigned int: -1 becomes 4294967295, which no set reaches.

JNIEXPORT jlong JNICALL
Java_zel_libvelk_features_Polyline3D_native_1createPolyline3D(JNIEnv* env, jclass)
{
    return create<Polyline3D>(env);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Polyline3D_native_1addPoint(
        JNIEnv* env, jclass, jlong handle, jfloat x, jfloat y, jfloat z)
{
    if (Polyline3D* set = fromHandle<Polyline3D>(handle))
        guarded(env, [&] { set->addPoint(osg::Vec3(x, y, z)); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Polyline3D_native_1removePoint(
        JNIEnv* env, jclass, jlong handle, jint index)
{
    if (Polyline3D* set = fromHandle<Polyline3D>(handle))
        guarded(env, [&] { set->removePoint(static_cast<unsigned int>(index)); });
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

// The bulk natives. Java checks every argument against its array or buffer (offset and count
// in floats, count a whole number of points) and against the set; each native checks them once
// more, so that native callers are safe too, and answers false, changing nothing, for a run of
// points that the set does not hold. The floats go once, with one memory copy, straight between
// the Java array or direct buffer and the set's own storage. Both reach the set through one road,
// DirectSource and DirectDestination: a direct buffer may start at any byte, and its points are
// then copied once more, through an aligned array, so that no misaligned osg::Vec3 is formed.

namespace {

static_assert(sizeof(osg::Vec3) == 3 * sizeof(float), "osg::Vec3 is three packed floats");

/** Whether count points from float offset on lie inside floats floats; raises an
 *  IndexOutOfBoundsException when they do not. */
bool
inside(JNIEnv* env, jlong floats, jint offset, jint count)
{
    if (offset >= 0 && count >= 0 && offset + 3 * jlong(count) <= floats) return true;
    throwJava(env, "java/lang/IndexOutOfBoundsException",
            "libvelkfeatures: points outside the array or buffer");
    return false;
}

/** The bytes of count points of a Java float array from float offset on, pinned while this lives
 *  (GetPrimitiveArrayCritical, as the JDK's own zip natives take arrays), so that they are
 *  copied once, by a plain memory copy, with no room cleared for them first. No JNI call may
 *  come while it lives; a C++ exception releases it on its way out, before the guard raises the
 *  Java exception. */
class PinnedFloats {
public:
    /** Pins count points of xyz from float offset on; written says whether they are written. */
    PinnedFloats(JNIEnv* env, jfloatArray xyz, jint offset, jint count, bool written = false)
        : _env(env), _xyz(xyz), _mode(written ? 0 : JNI_ABORT)
    {
        if (inside(env, env->GetArrayLength(xyz), offset, count))
            _floats = env->GetPrimitiveArrayCritical(xyz, nullptr);
        // A null _floats here has the JVM's own exception pending.
        if (_floats) _bytes = static_cast<unsigned char*>(_floats) + sizeof(float) * offset;
    }
    ~PinnedFloats()
    {
        if (_floats) _env->ReleasePrimitiveArrayCritical(_xyz, _floats, _mode);
    }
    PinnedFloats(const PinnedFloats&) = delete;
    PinnedFloats& operator=(const PinnedFloats&) = delete;

    /** The first point's bytes; null, with an exception pending, when the array could not be
     *  pinned. */
    unsigned char*
    get() const
    {
        return _bytes;
    }

private:
    JNIEnv* _env;
    jfloatArray _xyz;
    jint _mode;
    void* _floats = nullptr;
    unsigned char* _bytes = nullptr;
};

/** The bytes of count points of a direct buffer from float offset on; null, with an exception
 *  pending, when the buffer has no address or fewer than count points there. */
unsigned char*
directFloats(JNIEnv* env, jobject xyz, jint offset, jint count)
{
    return directBufferBytes(env, xyz, sizeof(float), offset, 3 * jlong(count));
}

using Points = DirectSource<osg::Vec3>;
using PointsOut = DirectDestination<osg::Vec3>;

/** Copies points index on of set into bytes through an aligned array; true when the set holds
 *  them, and only then are the bytes written. */
bool
copyPointsOut(const Polyline3D& set, jint index, unsigned char* bytes, jint count)
{
    PointsOut out(bytes, unsigned(count));
    if (!set.getPoints(unsigned(index), out.get(), unsigned(count))) return false;
    out.commit();
    return true;
}

} // namespace

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_Polyline3D_native_1getNumPoints(JNIEnv*, jclass, jlong handle)
{
    Polyline3D* set = fromHandle<Polyline3D>(handle);
    return set ? static_cast<jint>(set->getNumPoints()) : 0;
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Polyline3D_native_1addPoints(
        JNIEnv* env, jclass, jlong handle, jfloatArray xyz, jint offset, jint count)
{
    if (Polyline3D* set = fromHandle<Polyline3D>(handle))
        guarded(env, [&] {
            PinnedFloats floats(env, xyz, offset, count);
            if (floats.get())
                set->addPoints(Points(floats.get(), unsigned(count)).get(), unsigned(count));
        });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Polyline3D_native_1addPointsBuffer(
        JNIEnv* env, jclass, jlong handle, jobject xyz, jint offset, jint count)
{
    if (Polyline3D* set = fromHandle<Polyline3D>(handle))
        guarded(env, [&] {
            if (const unsigned char* bytes = directFloats(env, xyz, offset, count))
                set->addPoints(Points(bytes, unsigned(count)).get(), unsigned(count));
        });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Polyline3D_native_1setPoints(
        JNIEnv* env, jclass, jlong handle, jfloatArray xyz, jint offset, jint count)
{
    if (Polyline3D* set = fromHandle<Polyline3D>(handle))
        guarded(env, [&] {
            PinnedFloats floats(env, xyz, offset, count);
            if (floats.get())
                set->setPoints(Points(floats.get(), unsigned(count)).get(), unsigned(count));
        });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Polyline3D_native_1setPointsBuffer(
        JNIEnv* env, jclass, jlong handle, jobject xyz, jint offset, jint count)
{
    if (Polyline3D* set = fromHandle<Polyline3D>(handle))
        guarded(env, [&] {
            if (const unsigned char* bytes = directFloats(env, xyz, offset, count))
                set->setPoints(Points(bytes, unsigned(count)).get(), unsigned(count));
        });
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_Polyline3D_native_1setPointPositions(
        JNIEnv* env, jclass, jlong handle, jint index, jfloatArray xyz, jint offset, jint count)
{
    bool done = false;
    if (Polyline3D* set = fromHandle<Polyline3D>(handle))
        guarded(env, [&] {
            PinnedFloats floats(env, xyz, offset, count);
            if (floats.get())
                done = set->setPointPositions(unsigned(index),
                        Points(floats.get(), unsigned(count)).get(), unsigned(count));
        });
    return done;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_Polyline3D_native_1setPointPositionsBuffer(
        JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count)
{
    bool done = false;
    if (Polyline3D* set = fromHandle<Polyline3D>(handle))
        guarded(env, [&] {
            if (const unsigned char* bytes = directFloats(env, xyz, offset, count))
                done = set->setPointPositions(
                        unsigned(index), Points(bytes, unsigned(count)).get(), unsigned(count));
        });
    return done;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_Polyline3D_native_1removePoints(
        JNIEnv* env, jclass, jlong handle, jint index, jint count)
{
    bool done = false;
    if (Polyline3D* set = fromHandle<Polyline3D>(handle))
        guarded(env, [&] { done = set->removePoints(unsigned(index), unsigned(count)); });
    return done;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_Polyline3D_native_1getPoints(
        JNIEnv* env, jclass, jlong handle, jint index, jfloatArray xyz, jint offset, jint count)
{
    bool done = false;
    if (Polyline3D* set = fromHandle<Polyline3D>(handle))
        guarded(env, [&] {
            PinnedFloats floats(env, xyz, offset, count, true);
            if (floats.get()) done = copyPointsOut(*set, index, floats.get(), count);
        });
    return done;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_Polyline3D_native_1getPointsBuffer(
        JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count)
{
    bool done = false;
    if (Polyline3D* set = fromHandle<Polyline3D>(handle))
        guarded(env, [&] {
            if (unsigned char* bytes = directFloats(env, xyz, offset, count))
                done = copyPointsOut(*set, index, bytes, count);
        });
    return done;
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_Polyline3D_native_1nearestPoint(JNIEnv* env, jclass, jlong handle,
        jfloat ox, jfloat oy, jfloat oz, jfloat dx, jfloat dy, jfloat dz, jfloat maxDistance)
{
    return nearestPoint<Polyline3D>(env, handle, ox, oy, oz, dx, dy, dz, maxDistance);
}

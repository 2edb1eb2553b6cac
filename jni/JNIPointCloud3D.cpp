#include "zel_libvelk_features_PointCloud3D.h"

#include <cstddef>
#include <optional>
#include <type_traits>

#include "direct_buffer.h"
#include "features/pointcloud3D.h"
#include "jni_support.h"

using zel::libvelkfeatures::PointCloud3D;
using namespace zel::libvelkfeatures::jni;

// An index keeps its bits as unsigned int: -1 becomes 4294967295, which no cloud reaches.
//
// The bulk natives take positions and colours each as a Java primitive array (float[], or byte[]
// for packed colours) or a direct buffer of the same element type, chosen by the Java class,
// with an offset in array elements and a count of points. Java checks every argument first;
// each native checks the ranges once more, so that native callers are safe too, and answers
// false, changing nothing, for a run of points that the cloud does not hold.

namespace {

static_assert(sizeof(osg::Vec3) == 3 * sizeof(float), "osg::Vec3 is three packed floats");
static_assert(sizeof(osg::Vec4) == 4 * sizeof(float), "osg::Vec4 is four packed floats");
static_assert(sizeof(osg::Vec4ub) == 4, "osg::Vec4ub is four bytes");

/** count values of type T (a position, a float colour or a packed colour) in a Java array or
 *  direct buffer from element offset on, read or (Written) written. Arrays are pinned
 *  (GetPrimitiveArrayCritical) only by pin(), once every other JNI call of the native is done; no
 *  JNI call may come while that lasts. A direct buffer is reached through DirectSource or
 *  DirectDestination, which copy it when its address does not suit T. */
template <class T, class Scalar, bool Written> class Values {
    using Direct = std::conditional_t<Written, DirectDestination<T>, DirectSource<T>>;

public:
    using Record = std::conditional_t<Written, T, const T>;
    static constexpr jlong kScalars = sizeof(T) / sizeof(Scalar);

    /** Checks the range; false, with an exception pending, when from cannot hold it. */
    Values(JNIEnv* env, jobject from, jint offset, jint count)
        : _env(env), _from(from), _offset(offset)
    {
        if (env->GetDirectBufferAddress(from)) {
            unsigned char* bytes =
                    directBufferBytes(env, from, sizeof(Scalar), offset, kScalars * count);
            if (!bytes) return;
            _direct.emplace(bytes, std::size_t(count));
            _values = _direct->get();
        } else {
            const jlong length = env->GetArrayLength(static_cast<jarray>(from));
            if (offset < 0 || count < 0 || offset + kScalars * count > length) {
                throwJava(env, "java/lang/IndexOutOfBoundsException",
                        "libvelkfeatures: values outside the array");
                return;
            }
        }
        _ok = true;
    }
    ~Values()
    {
        if (_pinned)
            _env->ReleasePrimitiveArrayCritical(
                    static_cast<jarray>(_from), _pinned, Written ? 0 : JNI_ABORT);
    }
    Values(const Values&) = delete;
    Values& operator=(const Values&) = delete;

    /** Whether the range was accepted. */
    bool
    ok() const
    {
        return _ok;
    }

    /** Pins an array; false, with the JVM's exception pending, when that fails. */
    bool
    pin()
    {
        if (_values) return true;
        _pinned = _env->GetPrimitiveArrayCritical(static_cast<jarray>(_from), nullptr);
        if (!_pinned) return false;
        _values = reinterpret_cast<Record*>(static_cast<Scalar*>(_pinned) + _offset);
        return true;
    }

    Record*
    get() const
    {
        return _values;
    }

    /** Makes the values written through get() the buffer's own, once they are final. */
    void
    written()
    {
        if constexpr (Written)
            if (_direct) _direct->commit();
    }

private:
    JNIEnv* _env;
    jobject _from;
    jint _offset;
    bool _ok = false;
    void* _pinned = nullptr;
    std::optional<Direct> _direct;
    Record* _values = nullptr;
};

template <bool Written> using Positions = Values<osg::Vec3, jfloat, Written>;
template <bool Written> using FloatColors = Values<osg::Vec4, jfloat, Written>;
template <bool Written> using PackedColors = Values<osg::Vec4ub, jbyte, Written>;

/** Adds or replaces points: op(positions, colours or nothing, count), the colours as rgba holds
 *  them (none when it is null). */
template <class Op>
void
withPoints(JNIEnv* env, jobject xyz, jint xyzOffset, jobject rgba, jint rgbaOffset, jboolean bytes,
        jint count, Op op)
{
    Positions<false> positions(env, xyz, xyzOffset, count);
    if (!positions.ok()) return;
    if (!rgba) {
        if (positions.pin())
            op(positions.get(), static_cast<const osg::Vec4ub*>(nullptr), unsigned(count));
    } else if (bytes) {
        PackedColors<false> colors(env, rgba, rgbaOffset, count);
        if (colors.ok() && positions.pin() && colors.pin())
            op(positions.get(), colors.get(), unsigned(count));
    } else {
        FloatColors<false> colors(env, rgba, rgbaOffset, count);
        if (colors.ok() && positions.pin() && colors.pin())
            op(positions.get(), colors.get(), unsigned(count));
    }
}

/** Runs op(values, count) over count values of type V of from, written or read as V says. */
template <class V, class Op>
bool
withValues(JNIEnv* env, jobject from, jint offset, jint count, Op op)
{
    V values(env, from, offset, count);
    if (!values.ok() || !values.pin()) return false;
    if (!op(values.get(), unsigned(count))) return false;
    values.written();
    return true;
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
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] { cloud->addPoint(osg::Vec3(x, y, z)); });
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
    PointCloud3D* cloud = fromHandle<PointCloud3D>(handle);
    return cloud ? static_cast<jint>(cloud->getNumPoints()) : 0;
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1addPoints(JNIEnv* env, jclass, jlong handle,
        jobject xyz, jint xyzOffset, jobject rgba, jint rgbaOffset, jboolean bytes, jint count)
{
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] {
            withPoints(env, xyz, xyzOffset, rgba, rgbaOffset, bytes, count,
                    [&](const osg::Vec3* p, const auto* c, unsigned int n) {
                        if (c)
                            cloud->addPoints(p, c, n);
                        else
                            cloud->addPoints(p, n);
                    });
        });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1setPoints(JNIEnv* env, jclass, jlong handle,
        jobject xyz, jint xyzOffset, jobject rgba, jint rgbaOffset, jboolean bytes, jint count)
{
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] {
            withPoints(env, xyz, xyzOffset, rgba, rgbaOffset, bytes, count,
                    [&](const osg::Vec3* p, const auto* c, unsigned int n) {
                        if (c)
                            cloud->setPoints(p, c, n);
                        else
                            cloud->setPoints(p, n);
                    });
        });
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1setPointPositions(
        JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count)
{
    bool done = false;
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] {
            done = withValues<Positions<false>>(
                    env, xyz, offset, count, [&](const osg::Vec3* p, unsigned int n) {
                        return cloud->setPointPositions(unsigned(index), p, n);
                    });
        });
    return done;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1setPointColors(JNIEnv* env, jclass, jlong handle,
        jint index, jobject rgba, jint offset, jboolean bytes, jint count)
{
    bool done = false;
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] {
            auto recolour = [&](const auto* c, unsigned int n) {
                return cloud->setPointColors(unsigned(index), c, n);
            };
            done = bytes ? withValues<PackedColors<false>>(env, rgba, offset, count, recolour)
                         : withValues<FloatColors<false>>(env, rgba, offset, count, recolour);
        });
    return done;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1removePoints(
        JNIEnv* env, jclass, jlong handle, jint index, jint count)
{
    bool done = false;
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] { done = cloud->removePoints(unsigned(index), unsigned(count)); });
    return done;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1getPoints(
        JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count)
{
    bool done = false;
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] {
            done = withValues<Positions<true>>(
                    env, xyz, offset, count, [&](osg::Vec3* out, unsigned int n) {
                        return cloud->getPoints(unsigned(index), out, n);
                    });
        });
    return done;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1getPointColors(JNIEnv* env, jclass, jlong handle,
        jint index, jobject rgba, jint offset, jboolean bytes, jint count)
{
    bool done = false;
    if (PointCloud3D* cloud = fromHandle<PointCloud3D>(handle))
        guarded(env, [&] {
            auto read = [&](auto* out, unsigned int n) {
                return cloud->getPointColors(unsigned(index), out, n);
            };
            done = bytes ? withValues<PackedColors<true>>(env, rgba, offset, count, read)
                         : withValues<FloatColors<true>>(env, rgba, offset, count, read);
        });
    return done;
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

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_PointCloud3D_native_1nearestPoint(JNIEnv* env, jclass, jlong handle,
        jfloat ox, jfloat oy, jfloat oz, jfloat dx, jfloat dy, jfloat dz, jfloat maxDistance)
{
    return nearestPoint<PointCloud3D>(env, handle, ox, oy, oz, dx, dy, dz, maxDistance);
}

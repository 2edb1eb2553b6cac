#ifndef ZEL_LIBVELKFEATURES_JNI_POINTS
#define ZEL_LIBVELKFEATURES_JNI_POINTS 1

// The natives that every kind made of points has alike, for its JNI unit: each is one call of
// the node, the same for every such kind T. Bulk records cross as java_records.h says. An index
// keeps its bits as unsigned int: -1 becomes 4294967295, which no kind reaches.

#include <jni.h>
#include <osg/Vec3>

#include "java_records.h"
#include "jni_support.h"

namespace zel {
namespace libvelkfeatures {
namespace jni {

/** setPointSize of T: a size that the feature refuses (not finite and above 0) raises an
 *  IllegalArgumentException. */
template <class T>
inline void
setPointSize(JNIEnv* env, jlong handle, jfloat pixels) noexcept
{
    if (T* feature = fromHandle<T>(handle))
        guarded(env, [&] {
            if (!feature->setPointSize(pixels))
                throwJava(env, "java/lang/IllegalArgumentException",
                        "libvelkfeatures: a point size is finite and above 0");
        });
}

/** getPointSize of T; 0 for handle 0. */
template <class T>
inline jfloat
getPointSize(jlong handle) noexcept
{
    const T* feature = fromHandle<T>(handle);
    return feature ? feature->getPointSize() : 0.0f;
}

/** setPointBudget of T: a budget below 0 raises an IllegalArgumentException. */
template <class T>
inline void
setPointBudget(JNIEnv* env, jlong handle, jlong points) noexcept
{
    if (T* feature = fromHandle<T>(handle))
        guarded(env, [&] {
            if (!feature->setPointBudget(points))
                throwJava(env, "java/lang/IllegalArgumentException",
                        "libvelkfeatures: a point budget is 0 or more");
        });
}

/** getPointBudget of T; 0 for handle 0. */
template <class T>
inline jlong
getPointBudget(jlong handle) noexcept
{
    const T* feature = fromHandle<T>(handle);
    return feature ? static_cast<jlong>(feature->getPointBudget()) : 0;
}

/** setRoundPoints of T. */
template <class T>
inline void
setRoundPoints(JNIEnv* env, jlong handle, jboolean round) noexcept
{
    if (T* feature = fromHandle<T>(handle))
        guarded(env, [&] { feature->setRoundPoints(round != JNI_FALSE); });
}

/** getRoundPoints of T; false for handle 0. */
template <class T>
inline jboolean
getRoundPoints(jlong handle) noexcept
{
    const T* feature = fromHandle<T>(handle);
    return feature && feature->getRoundPoints() ? JNI_TRUE : JNI_FALSE;
}

/** getNumPoints of T; 0 for handle 0. */
template <class T>
inline jint
getNumPoints(jlong handle) noexcept
{
    const T* feature = fromHandle<T>(handle);
    return feature ? static_cast<jint>(feature->getNumPoints()) : 0;
}

/** nearestPoint of T; -1 for handle 0, and an IllegalArgumentException for a ray that the
 *  feature refuses. */
template <class T>
inline jint
nearestPoint(JNIEnv* env, jlong handle, jfloat ox, jfloat oy, jfloat oz, jfloat dx, jfloat dy,
        jfloat dz, jfloat maxDistance) noexcept
{
    jint nearest = -1;
    if (const T* feature = fromHandle<T>(handle))
        guarded(env, [&] {
            nearest = feature->nearestPoint(
                    osg::Vec3(ox, oy, oz), osg::Vec3(dx, dy, dz), maxDistance);
        });
    return nearest;
}

/** addPoint of T, in the feature's own colour. */
template <class T>
inline void
addPoint(JNIEnv* env, jlong handle, jfloat x, jfloat y, jfloat z) noexcept
{
    if (T* feature = fromHandle<T>(handle))
        guarded(env, [&] { feature->addPoint(osg::Vec3(x, y, z)); });
}

/** setPointPositions of T: count positions of xyz from element offset on to points index on. */
template <class T>
inline jboolean
setPointPositions(
        JNIEnv* env, jlong handle, jint index, jobject xyz, jint offset, jint count) noexcept
{
    bool done = false;
    if (T* feature = fromHandle<T>(handle))
        guarded(env, [&] {
            done = withRecords<JavaPositions<Access::reading>>(
                    env, xyz, offset, count, [&](const osg::Vec3* p, unsigned int n) {
                        return feature->setPointPositions(unsigned(index), p, n);
                    });
        });
    return done;
}

/** getPoints of T: the positions of count points from index on into xyz from element offset
 *  on. */
template <class T>
inline jboolean
getPoints(JNIEnv* env, jlong handle, jint index, jobject xyz, jint offset, jint count) noexcept
{
    bool done = false;
    if (const T* feature = fromHandle<T>(handle))
        guarded(env, [&] {
            done = withRecords<JavaPositions<Access::writing>>(
                    env, xyz, offset, count, [&](osg::Vec3* out, unsigned int n) {
                        return feature->getPoints(unsigned(index), out, n);
                    });
        });
    return done;
}

/** removePoints of T. */
template <class T>
inline jboolean
removePoints(JNIEnv* env, jlong handle, jint index, jint count) noexcept
{
    bool done = false;
    if (T* feature = fromHandle<T>(handle))
        guarded(env, [&] { done = feature->removePoints(unsigned(index), unsigned(count)); });
    return done;
}

} // namespace jni
} // namespace libvelkfeatures
} // namespace zel

#endif

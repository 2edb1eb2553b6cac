/*
 * Carries calls on a Java peer's jlong handle to the native Feature behind it, for its release,
 * colour and blending. Each native turns the handle into a pointer first and does nothing more
 * when that is null. Calls that change or release the feature run inside guarded(), as C++
 * exceptions must not unwind into the JVM; the getters run without it.
 */
#include "zel_libvelk_features_Feature.h"

#include "features/Feature.h"
#include "jni_support.h"

using zel::libvelkfeatures::Feature;
using namespace zel::libvelkfeatures::jni;

// Gives up one reference; if it was the last, the handle dangles afterwards and must not be passed
// to any native again.
JNIEXPORT void JNICALL
Java_zel_libvelk_features_Feature_native_1dispose(JNIEnv* env, jclass, jlong handle)
{
    // The last reference runs observers and the delete handler, which may allocate.
    if (Feature* feature = fromHandle<Feature>(handle)) guarded(env, [&] { feature->unref(); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Feature_native_1setColor(
        JNIEnv* env, jclass, jlong handle, jfloat r, jfloat g, jfloat b, jfloat a)
{
    if (Feature* feature = fromHandle<Feature>(handle))
        guarded(env, [&] { feature->setColor(osg::Vec4(r, g, b, a)); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Feature_native_1getColor(
        JNIEnv* env, jclass, jlong handle, jfloatArray out, jint offset)
{
    if (const Feature* feature = fromHandle<Feature>(handle))
        copyOut(env, feature->getColor().ptr(), 4, out, offset);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Feature_native_1setBlending(
        JNIEnv* env, jclass, jlong handle, jboolean blend)
{
    // A jboolean is an unsigned byte, so comparing with JNI_FALSE takes any nonzero value, 2 as
    // well as 1, as true.
    if (Feature* feature = fromHandle<Feature>(handle))
        guarded(env, [&] { feature->setBlending(blend != JNI_FALSE); });
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_Feature_native_1getBlending(JNIEnv*, jclass, jlong handle)
{
    const Feature* feature = fromHandle<Feature>(handle);
    // && binds tighter than ?:, so a null feature yields JNI_FALSE, which Java cannot tell from
    // blending being off.
    return feature && feature->getBlending() ? JNI_TRUE : JNI_FALSE;
}

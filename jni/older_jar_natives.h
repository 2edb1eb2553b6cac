#ifndef ZEL_LIBVELKFEATURES_OLDER_JAR_NATIVES
#define ZEL_LIBVELKFEATURES_OLDER_JAR_NATIVES 1

// Natives that no peer of this jar declares any more, kept because jars of 1.0 and 1.1 call them
// and a library accepts every jar of its major version up to its own minor one: PointSet3D's
// bulk operations on a direct FloatBuffer, which now take the one road of java_records.h. Each
// refuses an object that is no direct buffer, as it always did.

#include <jni.h>

extern "C" {

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1addPointsBuffer(
        JNIEnv* env, jclass, jlong handle, jobject xyz, jint offset, jint count);

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1setPointsBuffer(
        JNIEnv* env, jclass, jlong handle, jobject xyz, jint offset, jint count);

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_PointSet3D_native_1setPointPositionsBuffer(
        JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count);

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_PointSet3D_native_1getPointsBuffer(
        JNIEnv* env, jclass, jlong handle, jint index, jobject xyz, jint offset, jint count);
}

#endif

// The floor of a JNI call: natives that take the library's signatures and do nothing.

#include "zel_libvelk_bench_Floor.h"

#include <mutex>
#include <shared_mutex>

#include "features/frameGateSlots.h"

JNIEXPORT jlong JNICALL Java_zel_libvelk_bench_Floor_create(JNIEnv*, jclass)
{
    return 1;
}

JNIEXPORT void JNICALL Java_zel_libvelk_bench_Floor_dispose(JNIEnv*, jclass, jlong) {}

JNIEXPORT void JNICALL Java_zel_libvelk_bench_Floor_setPosition(JNIEnv*, jclass, jlong, jfloat,
                                                                jfloat, jfloat)
{
}

JNIEXPORT void JNICALL Java_zel_libvelk_bench_Floor_setColor(JNIEnv*, jclass, jlong, jfloat, jfloat,
                                                             jfloat, jfloat)
{
}

JNIEXPORT void JNICALL Java_zel_libvelk_bench_Floor_addPoint(JNIEnv*, jclass, jlong, jfloat, jfloat,
                                                             jfloat)
{
}

JNIEXPORT void JNICALL Java_zel_libvelk_bench_Floor_changuePointPositionbyIndex(JNIEnv*, jclass,
                                                                                jlong, jfloat,
                                                                                jfloat, jfloat,
                                                                                jint)
{
}

JNIEXPORT void JNICALL Java_zel_libvelk_bench_Floor_setText(JNIEnv*, jclass, jlong, jstring) {}

JNIEXPORT void JNICALL Java_zel_libvelk_bench_Floor_copyText(JNIEnv* env, jclass, jlong,
                                                             jstring text)
{
    if (const char* chars = env->GetStringUTFChars(text, nullptr))
        env->ReleaseStringUTFChars(text, chars);
}

// The same empty native inside a change of a frame gate: the gate's own code, compiled into this
// library (a gate of its own, which no frame ever holds), so that the entry is measured as the
// library's natives inline it. And inside a shared lock of a plain std::shared_mutex, beside it.

JNIEXPORT void JNICALL Java_zel_libvelk_bench_Floor_gatedSetPosition(JNIEnv*, jclass, jlong, jfloat,
                                                                     jfloat, jfloat)
{
    zel::libvelkfeatures::gate::Change change;
}

namespace {
std::shared_mutex sharedMutex;
}

JNIEXPORT void JNICALL Java_zel_libvelk_bench_Floor_sharedMutexSetPosition(JNIEnv*, jclass, jlong,
                                                                           jfloat, jfloat, jfloat)
{
    std::shared_lock<std::shared_mutex> lock(sharedMutex);
}

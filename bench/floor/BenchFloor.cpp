// The floor of a JNI call: natives that take the library's signatures and do nothing; and the
// floors of other measures: a plain loop that picks a point, the allocator's count of bytes.

#include "zel_libvelk_bench_Floor.h"

#include <malloc.h>

#include <cmath>
#include <limits>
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

#include <malloc.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "features/frameGateSlots.h"
}

// The floor of a JNI call: natives that take the library's signatures and do nothing; and the
// floors of other measures: a plain loop that picks a point, the allocator's count of bytes.

#include "zel_libvelk_bench_Floor.h"

#include <malloc.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "features/frameGateSlots.h"

JNIEXPORT jlong JNICALL
Java_zel_libvelk_bench_Floor_create(JNIEnv*, jclass)
{
    return 1;
}

JNIEXPORT void JNICALL
Java_zel_libvelk_bench_Floor_dispose(JNIEnv*, jclass, jlong)
{
}

JNIEXPORT void JNICALL
Java_zel_libvelk_bench_Floor_setPosition(JNIEnv*, jclass, jlong, jfloat, jfloat, jfloat)
{
}

JNIEXPORT void JNICALL
Java_zel_libvelk_bench_Floor_setColor(JNIEnv*, jclass, jlong, jfloat, jfloat, jfloat, jfloat)
{
}

JNIEXPORT void JNICALL
Java_zel_libvelk_bench_Floor_addPoint(JNIEnv*, jclass, jlong, jfloat, jfloat, jfloat)
{
}

JNIEXPORT void JNICALL
Java_zel_libvelk_bench_Floor_changuePointPositionbyIndex(
        JNIEnv*, jclass, jlong, jfloat, jfloat, jfloat, jint)
{
}

JNIEXPORT void JNICALL
Java_zel_libvelk_bench_Floor_setText(JNIEnv*, jclass, jlong, jstring)
{
}

JNIEXPORT void JNICALL
Java_zel_libvelk_bench_Floor_copyText(JNIEnv* env, jclass, jlong, jstring text)
{
    if (const char* chars = env->GetStringUTFChars(text, nullptr))
        env->ReleaseStringUTFChars(text, chars);
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_bench_Floor_nearestPoint(JNIEnv* env, jclass, jfloatArray xyz, jfloat ox,
        jfloat oy, jfloat oz, jfloat dx, jfloat dy, jfloat dz, jfloat maxDistance)
{
    const jsize n = env->GetArrayLength(xyz) / 3;
    void* pinned = env->GetPrimitiveArrayCritical(xyz, nullptr);
    if (!pinned) return -1;
    const float* p = static_cast<const float*>(pinned);
    const double length = std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz);
    const float ux = float(dx / length), uy = float(dy / length), uz = float(dz / length);
    const float limit2 = maxDistance * maxDistance;
    int nearest = -1;
    float nearest2 = std::numeric_limits<float>::infinity();
    for (jsize i = 0; i < n; ++i, p += 3) {
        const float vx = p[0] - ox, vy = p[1] - oy, vz = p[2] - oz;
        const float t = vx * ux + vy * uy + vz * uz;
        const float cx = vy * uz - vz * uy, cy = vz * ux - vx * uz, cz = vx * uy - vy * ux;
        const float off2 = cx * cx + cy * cy + cz * cz;
        const float r2 = vx * vx + vy * vy + vz * vz;
        if (t >= 0.0f && off2 <= limit2 && r2 < nearest2) {
            nearest2 = r2;
            nearest = int(i);
        }
    }
    env->ReleasePrimitiveArrayCritical(xyz, pinned, JNI_ABORT);
    return nearest;
}

JNIEXPORT jlong JNICALL
Java_zel_libvelk_bench_Floor_mallocBytes(JNIEnv*, jclass)
{
    const struct mallinfo2 info = mallinfo2();
    return jlong(info.uordblks + info.hblkhd);
}

// The same empty native inside a change of a frame gate: the gate's own code, compiled into this
// library (a gate of its own, which no frame ever holds) and inlined, so that the entry itself is
// measured; the library's natives reach it through FrameGate::Change, one call more. And inside a
// shared lock of a plain std::shared_mutex, beside it.

JNIEXPORT void JNICALL
Java_zel_libvelk_bench_Floor_gatedSetPosition(JNIEnv*, jclass, jlong, jfloat, jfloat, jfloat)
{
    zel::libvelkfeatures::gate::InlineChange change;
}

namespace {
std::shared_mutex sharedMutex;
}

JNIEXPORT void JNICALL
Java_zel_libvelk_bench_Floor_sharedMutexSetPosition(JNIEnv*, jclass, jlong, jfloat, jfloat, jfloat)
{
    std::shared_lock<std::shared_mutex> lock(sharedMutex);
}

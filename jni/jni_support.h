#ifndef ZEL_LIBVELKFEATURES_JNI_SUPPORT
#define ZEL_LIBVELKFEATURES_JNI_SUPPORT 1

// What every JNI unit shares: the native handle (its conversions are the installed handle.h's),
// the guard that keeps C++ exceptions out of the JVM and holds the frame gate, the create
// pattern, and the copy of a few floats out to a Java array.

#include <exception>
#include <new>
#include <stdexcept>

#include <jni.h>

#include "features/frameGate.h"
#include "features/handle.h"

namespace zel {
namespace libvelkfeatures {
namespace jni {

using libvelkfeatures::fromHandle;
using libvelkfeatures::toHandle;

/** Raises a Java exception of the given class, unless one is pending already. */
inline void
throwJava(JNIEnv* env, const char* className, const char* message)
{
    if (env->ExceptionCheck()) return;
    jclass cls = env->FindClass(className);
    if (cls) env->ThrowNew(cls, message);
    // When FindClass fails, the JVM has raised its own error, which reaches Java just as well.
}

/** Runs body; a C++ exception becomes a pending Java exception instead of unwinding into the
 *  JVM: std::bad_alloc an OutOfMemoryError, std::invalid_argument (an argument that the node
 *  refuses) an IllegalArgumentException, anything else an Error naming it. */
template <class Body>
inline void
caught(JNIEnv* env, Body&& body) noexcept
{
    try {
        body();
    } catch (const std::bad_alloc&) {
        throwJava(env, "java/lang/OutOfMemoryError", "libvelkfeatures: native allocation failed");
    } catch (const std::invalid_argument& e) {
        throwJava(env, "java/lang/IllegalArgumentException", e.what());
    } catch (const std::exception& e) {
        throwJava(env, "java/lang/Error", e.what());
    } catch (...) {
        throwJava(env, "java/lang/Error", "libvelkfeatures: unknown native exception");
    }
}

/** Runs body as a change of the frame gate, so that it never meets a host's draw, with its C++
 *  exceptions caught. */
template <class Body>
inline void
guarded(JNIEnv* env, Body&& body) noexcept
{
    caught(env, [&] {
        FrameGate::Change change;
        body();
    });
}

/** The create pattern: a new feature holding one reference for the Java side, as a handle; 0
 *  with a pending OutOfMemoryError when it cannot be built. */
template <class T>
inline jlong
create(JNIEnv* env) noexcept
{
    jlong handle = 0;
    guarded(env, [&] {
        T* feature = new T;
        feature->ref();
        handle = toHandle(feature);
    });
    return handle;
}

/** Copies n floats into out from index offset on; raises a NullPointerException or an
 *  IndexOutOfBoundsException instead, copying nothing, when out is null or too short. */
inline void
copyOut(JNIEnv* env, const float* values, jsize n, jfloatArray out, jint offset)
{
    if (!out) {
        throwJava(env, "java/lang/NullPointerException", "libvelkfeatures: no array");
        return;
    }
    if (offset < 0 || jlong(offset) + n > env->GetArrayLength(out)) {
        throwJava(env, "java/lang/IndexOutOfBoundsException",
                "libvelkfeatures: floats outside the array");
        return;
    }
    env->SetFloatArrayRegion(out, offset, n, values);
}

} // namespace jni
} // namespace libvelkfeatures
} // namespace zel

#endif

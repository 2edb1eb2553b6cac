// The natives of zel.libvelk.readers.PointCloudFiles: each converts its arguments, tests the
// handle of the points it works on and calls one operation. The Java class owns the policy.

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <jni.h>

#include "pointCloudFiles.h"
#include "zel_libvelk_readers_PointCloudFiles.h"

using zel::libvelkreaders::CloudData;
using zel::libvelkreaders::CloudFileError;
using zel::libvelkreaders::CloudFileFormat;
using zel::libvelkreaders::CloudReadCancelled;

namespace {

void throwJava(JNIEnv* env, const char* className, const char* message)
{
    if (env->ExceptionCheck()) return;
    jclass cls = env->FindClass(className);
    if (cls) env->ThrowNew(cls, message);
}

/** Runs body; a C++ exception becomes a pending Java exception: a fault of the file an
 *  IOException with the fault (the Java side names the file), a cancelled read an
 *  InterruptedIOException, memory an OutOfMemoryError. A Java exception already pending (one that
 *  the progress listener threw) is left as it is. */
template <class Body> void guarded(JNIEnv* env, Body&& body) noexcept
{
    try {
        body();
    } catch (const CloudReadCancelled& e) {
        throwJava(env, "java/io/InterruptedIOException", e.fault().c_str());
    } catch (const CloudFileError& e) {
        throwJava(env, "java/io/IOException", e.fault().c_str());
    } catch (const std::bad_alloc&) {
        throwJava(env, "java/lang/OutOfMemoryError", "libvelkreaders: native allocation failed");
    } catch (const std::exception& e) {
        throwJava(env, "java/lang/Error", e.what());
    } catch (...) {
        throwJava(env, "java/lang/Error", "libvelkreaders: unknown native exception");
    }
}

CloudData* fromHandle(jlong handle)
{
    return reinterpret_cast<CloudData*>(static_cast<std::intptr_t>(handle));
}

jlong toHandle(CloudData* data)
{
    return static_cast<jlong>(reinterpret_cast<std::intptr_t>(data));
}

/** The bytes of a Java byte array: a file name as the platform encodes it. */
std::string bytes(JNIEnv* env, jbyteArray array)
{
    std::string s(static_cast<std::size_t>(env->GetArrayLength(array)), '\0');
    env->GetByteArrayRegion(array, 0, static_cast<jsize>(s.size()),
                            reinterpret_cast<jbyte*>(&s[0]));
    return s;
}

/** A direct buffer over count elements of values from first on; null outside them. */
template <class T> jobject view(JNIEnv* env, std::vector<T>& values, jint first, jint count)
{
    if (first < 0 || count < 0 || std::size_t(first) + std::size_t(count) > values.size())
        return nullptr;
    return env->NewDirectByteBuffer(values.data() + first, jlong(count) * jlong(sizeof(T)));
}

} // namespace

JNIEXPORT jlong JNICALL Java_zel_libvelk_readers_PointCloudFiles_native_1read(JNIEnv* env, jclass,
                                                                              jbyteArray path,
                                                                              jobject listener)
{
    jlong handle = 0;
    guarded(env, [&] {
        jmethodID progress = nullptr;
        if (listener) {
            jclass cls = env->GetObjectClass(listener);
            progress = env->GetMethodID(cls, "progress", "(JJ)Z");
            if (!progress) return;
        }
        auto report = [&](std::uint64_t done, std::uint64_t total) {
            if (!listener) return true;
            jboolean go = env->CallBooleanMethod(listener, progress, static_cast<jlong>(done),
                                                 static_cast<jlong>(total));
            // A listener that throws stops the read; its exception reaches the caller.
            return !env->ExceptionCheck() && go;
        };
        CloudData* data =
            new CloudData(zel::libvelkreaders::readCloudData(bytes(env, path), report));
        handle = toHandle(data);
    });
    return handle;
}

JNIEXPORT jlong JNICALL Java_zel_libvelk_readers_PointCloudFiles_native_1allocate(JNIEnv* env,
                                                                                  jclass,
                                                                                  jint count)
{
    jlong handle = 0;
    guarded(env, [&] {
        CloudData* data = new CloudData;
        handle = toHandle(data);
        data->positions.resize(static_cast<std::size_t>(count));
        data->colors.resize(static_cast<std::size_t>(count));
    });
    if (env->ExceptionCheck() && handle) {
        delete fromHandle(handle);
        handle = 0;
    }
    return handle;
}

JNIEXPORT jlong JNICALL Java_zel_libvelk_readers_PointCloudFiles_native_1size(JNIEnv*, jclass,
                                                                              jlong handle)
{
    CloudData* data = fromHandle(handle);
    return data ? static_cast<jlong>(data->positions.size()) : 0;
}

JNIEXPORT jboolean JNICALL Java_zel_libvelk_readers_PointCloudFiles_native_1hasColors(JNIEnv*,
                                                                                      jclass,
                                                                                      jlong handle)
{
    CloudData* data = fromHandle(handle);
    return data && !data->colors.empty();
}

JNIEXPORT jobject JNICALL Java_zel_libvelk_readers_PointCloudFiles_native_1positions(
    JNIEnv* env, jclass, jlong handle, jint first, jint count)
{
    CloudData* data = fromHandle(handle);
    return data ? view(env, data->positions, first, count) : nullptr;
}

JNIEXPORT jobject JNICALL Java_zel_libvelk_readers_PointCloudFiles_native_1colors(
    JNIEnv* env, jclass, jlong handle, jint first, jint count)
{
    CloudData* data = fromHandle(handle);
    return data ? view(env, data->colors, first, count) : nullptr;
}

JNIEXPORT void JNICALL Java_zel_libvelk_readers_PointCloudFiles_native_1write(JNIEnv* env, jclass,
                                                                              jlong handle,
                                                                              jbyteArray path,
                                                                              jint format)
{
    CloudData* data = fromHandle(handle);
    if (!data) return;
    guarded(env, [&] {
        zel::libvelkreaders::writeCloudData(bytes(env, path), static_cast<CloudFileFormat>(format),
                                            data->positions.data(), data->colors.data(),
                                            data->positions.size());
    });
}

JNIEXPORT void JNICALL Java_zel_libvelk_readers_PointCloudFiles_native_1free(JNIEnv*, jclass,
                                                                             jlong handle)
{
    delete fromHandle(handle);
}

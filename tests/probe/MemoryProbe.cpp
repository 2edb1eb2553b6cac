// The bytes that the process's allocator holds for its callers, for JVM tests that hold the peers'
// estimates of native memory against what features really allocate: mallinfo2's bytes in use,
// chunk headers and mapped blocks included, or the sanitizer allocator's count of live bytes when
// the sanitizers replace the allocator.

#include <jni.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of live bytes (sanitizer/allocator_interface.h, which the
// compiler need not install).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

extern "C" {

JNIEXPORT jlong JNICALL
Java_zel_libvelk_features_probe_MemoryProbe_bytesInUse(JNIEnv*, jclass)
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<jlong>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<jlong>(info.uordblks + info.hblkhd);
#endif
}

} // extern "C"

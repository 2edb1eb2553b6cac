// Claims to be libvelkfeatures of the version that the build gives it and nothing more, so that
// the loader's version check meets libraries of other versions than the jar's.
#include <jni.h>

extern "C" JNIEXPORT jint JNICALL
Java_zel_libvelk_features_NativeLibrary_native_1version(JNIEnv*, jclass)
{
    return (VELK_OTHER_MAJOR << 16) | (VELK_OTHER_MINOR << 8) | VELK_OTHER_PATCH;
}

// Claims to be libvelkfeatures 9.8.7 and nothing more, so that the loader's version check meets a
// library of another version.
#include <jni.h>

extern "C" JNIEXPORT jint JNICALL Java_zel_libvelk_features_NativeLibrary_native_1version(JNIEnv*,
                                                                                          jclass)
{
    return (9 << 16) | (8 << 8) | 7;
}

#include "zel_libvelk_features_NativeLibrary.h"

#include "velkfeatures/version.h"

// The version that the Java loader checks against its jar's.
JNIEXPORT jint JNICALL
Java_zel_libvelk_features_NativeLibrary_native_1version(JNIEnv*, jclass)
{
    return VELKFEATURES_VERSION_NUMBER;
}

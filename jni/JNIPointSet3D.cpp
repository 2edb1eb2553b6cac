#include "zel_libvelk_features_PointSet3D.h"

#include "features/pointset3D.h"
#include "jni_support.h"

using zel::libvelkfeatures::PointSet3D;
using namespace zel::libvelkfeatures::jni;

// An index keeps its bits as unsigned int: -1 becomes 4294967295, which no set reaches.

JNIEXPORT jlong JNICALL Java_zel_libvelk_features_PointSet3D_native_1createPointSet3D(JNIEnv* env,
                                                                                      jclass)
{
    return create<PointSet3D>(env);
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1addPoint(JNIEnv* env, jclass,
                                                                             jlong handle, jfloat x,
                                                                             jfloat y, jfloat z)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] { set->addPoint(osg::Vec3(x, y, z)); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1removePoint(JNIEnv* env, jclass,
                                                                                jlong handle,
                                                                                jint index)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] { set->removePoint(static_cast<unsigned int>(index)); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_PointSet3D_native_1changuePointPositionbyIndex(
    JNIEnv* env, jclass, jlong handle, jfloat x, jfloat y, jfloat z, jint index)
{
    if (PointSet3D* set = fromHandle<PointSet3D>(handle))
        guarded(env, [&] {
            set->changuePointPositionbyIndex(osg::Vec3(x, y, z), static_cast<unsigned int>(index));
        });
}

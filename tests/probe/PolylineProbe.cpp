// Reads through the OpenSceneGraph API the line width on a node's own state set, for the JVM
// tests of the line kinds.

#include <jni.h>
#include <osg/LineWidth>
#include <osg/Node>
#include <osg/StateSet>
#include <velkfeatures/handle.h>

extern "C" {

/** The width of the osg::LineWidth on the node's own state set; 1, OpenGL's default, without
 *  one. */
JNIEXPORT jfloat JNICALL
Java_zel_libvelk_features_probe_PolylineProbe_lineWidth(JNIEnv*, jclass, jlong handle)
{
    const osg::Node* node = zel::libvelkfeatures::nodeFromHandle(handle);
    const osg::StateSet* state = node->getStateSet();
    const auto* width = state ? dynamic_cast<const osg::LineWidth*>(
                                        state->getAttribute(osg::StateAttribute::LINEWIDTH))
                              : nullptr;
    return width ? width->getWidth() : 1.0f;
}

/** Whether the node's own state set turns lighting off. */
JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_probe_PolylineProbe_unlit(JNIEnv*, jclass, jlong handle)
{
    const osg::StateSet* state = zel::libvelkfeatures::nodeFromHandle(handle)->getStateSet();
    return state && state->getMode(GL_LIGHTING) == osg::StateAttribute::OFF;
}

} // extern "C"

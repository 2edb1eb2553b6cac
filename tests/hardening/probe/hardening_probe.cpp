// Test-only JNI library for the hardening tests: reads what reached a feature's node, bit for bit
// and without interpreting it, renders scenes offscreen, and counts references and destructions.
// It is built with the enumeration check of the undefined-behaviour sanitizer off, because it
// reads back on purpose enumeration values that name no enumerator.

#include <jni.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/GraphicsContext>
#include <osg/Group>
#include <osg/Observer>
#include <osg/PrimitiveSet>
#include <osgDB/Registry>
#include <osgText/Font>
#include <osgText/Text>
#include <osgViewer/Viewer>

#include "features/Feature.h"
#include "features/point3D.h"

using zel::libvelkfeatures::Feature;
using zel::libvelkfeatures::Point3D;

namespace {

template <class T> T* at(jlong h) { return reinterpret_cast<T*>(static_cast<std::intptr_t>(h)); }
template <class T> jlong handleOf(T* p) { return static_cast<jlong>(reinterpret_cast<std::intptr_t>(p)); }

jfloatArray floats(JNIEnv* env, const float* values, jsize n)
{
    jfloatArray array = env->NewFloatArray(n);
    if (array) env->SetFloatArrayRegion(array, 0, n, values);
    return array;
}

jbyteArray bytes(JNIEnv* env, const std::string& s)
{
    jbyteArray array = env->NewByteArray(static_cast<jsize>(s.size()));
    if (array)
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(s.size()),
                                reinterpret_cast<const jbyte*>(s.data()));
    return array;
}

osg::Geometry* geometryOf(jlong h) { return at<osg::Geode>(h)->getDrawable(0)->asGeometry(); }
const osgText::Text* textOf(jlong h)
{
    return dynamic_cast<const osgText::Text*>(at<osg::Geode>(h)->getDrawable(0));
}

/** Counts the destruction of every object it watches. Never destroyed itself. */
class DestructionCounter : public osg::Observer {
public:
    void objectDeleted(void*) override { _count.fetch_add(1); }
    long count() const { return _count.load(); }

private:
    std::atomic<long> _count{0};
};

DestructionCounter& counter()
{
    static DestructionCounter* instance = new DestructionCounter;
    return *instance;
}

/** Records the file names that osgText asks osgDB to look for, then looks as usual. Font loading
 *  looks for the name exactly as osgText was given it before it tries anything else. */
class FontSpy : public osgDB::FindFileCallback {
public:
    std::string findDataFile(const std::string& file, const osgDB::Options* options,
                             osgDB::CaseSensitivity sensitivity) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            names.push_back(file);
        }
        return osgDB::Registry::instance()->findDataFileImplementation(file, options, sensitivity);
    }

    std::mutex mutex;
    std::vector<std::string> names;
};

FontSpy* fontSpy = nullptr;

/** A viewer drawing a group into an offscreen surface; used from one thread only. */
struct Scene {
    osg::ref_ptr<osgViewer::Viewer> viewer;
    osg::ref_ptr<osg::Group> root;
};

osg::ref_ptr<osg::GraphicsContext> offscreenContext(int width, int height, bool pbuffer)
{
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->x = 0;
    traits->y = 0;
    traits->width = width;
    traits->height = height;
    traits->red = traits->green = traits->blue = traits->alpha = 8;
    traits->depth = 24;
    traits->samples = 0;
    traits->sampleBuffers = 0;
    traits->sharedContext = nullptr;
    traits->windowDecoration = false;
    traits->doubleBuffer = false;
    traits->pbuffer = pbuffer;
    osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
    return gc.valid() && gc->valid() ? gc : nullptr;
}

} // namespace

extern "C" {

// --- what reached the node ---------------------------------------------------------------------

JNIEXPORT jfloatArray JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_color(JNIEnv* env, jclass, jlong h)
{
    return floats(env, at<Feature>(h)->getColor().ptr(), 4);
}

JNIEXPORT jfloatArray JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_pointPosition(JNIEnv* env, jclass, jlong h)
{
    return floats(env, at<Point3D>(h)->getPosition().ptr(), 3);
}

JNIEXPORT jfloatArray JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_pointSetVertices(JNIEnv* env, jclass, jlong h)
{
    const osg::Vec3Array* v = static_cast<const osg::Vec3Array*>(geometryOf(h)->getVertexArray());
    return floats(env, v->empty() ? nullptr : (*v)[0].ptr(), static_cast<jsize>(3 * v->size()));
}

/** The count that primitive set 0 draws, or -1 when it is not the one DrawArrays expected. */
JNIEXPORT jint JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_pointSetDrawCount(JNIEnv*, jclass, jlong h)
{
    osg::Geometry* g = geometryOf(h);
    if (g->getNumPrimitiveSets() != 1) return -1;
    const osg::DrawArrays* d = dynamic_cast<const osg::DrawArrays*>(g->getPrimitiveSet(0));
    return d ? d->getCount() : -1;
}

/** The label's string, one code point per element as osgText holds it. */
JNIEXPORT jintArray JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_textCodePoints(JNIEnv* env, jclass, jlong h)
{
    const osgText::String& text = textOf(h)->getText();
    const std::vector<jint> values(text.begin(), text.end());
    jintArray array = env->NewIntArray(static_cast<jsize>(values.size()));
    if (array) env->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return array;
}

/** Character height, aspect ratio, maximum width and height, position x y z, colour r g b a,
 *  backdrop offset horizontal and vertical, backdrop colour r g b a. */
JNIEXPORT jfloatArray JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_textFloats(JNIEnv* env, jclass, jlong h)
{
    const osgText::Text* t = textOf(h);
    const float values[] = {t->getCharacterHeight(), t->getCharacterAspectRatio(),
                            t->getMaximumWidth(), t->getMaximumHeight(),
                            t->getPosition().x(), t->getPosition().y(), t->getPosition().z(),
                            t->getColor().r(), t->getColor().g(), t->getColor().b(), t->getColor().a(),
                            t->getBackdropHorizontalOffset(), t->getBackdropVerticalOffset(),
                            t->getBackdropColor().r(), t->getBackdropColor().g(),
                            t->getBackdropColor().b(), t->getBackdropColor().a()};
    return floats(env, values, sizeof values / sizeof values[0]);
}

/** Character size mode, layout, alignment, axis alignment, backdrop type, auto-rotation. */
JNIEXPORT jintArray JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_textInts(JNIEnv* env, jclass, jlong h)
{
    const osgText::Text* t = textOf(h);
    const jint values[] = {t->getCharacterSizeMode(), t->getLayout(), t->getAlignment(),
                           t->getAxisAlignment(), t->getBackdropType(), t->getAutoRotateToScreen() ? 1 : 0};
    jintArray array = env->NewIntArray(6);
    if (array) env->SetIntArrayRegion(array, 0, 6, values);
    return array;
}

/** Starts recording the file names that font loading looks for, forgetting earlier ones. */
JNIEXPORT void JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_spyOnFontReads(JNIEnv*, jclass)
{
    if (!fontSpy) {
        fontSpy = new FontSpy;
        fontSpy->ref();
        osgDB::Registry::instance()->setFindFileCallback(fontSpy);
    }
    std::lock_guard<std::mutex> lock(fontSpy->mutex);
    fontSpy->names.clear();
}

/** The file names looked for since spyOnFontReads, each as its bytes. */
JNIEXPORT jobjectArray JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_fontReads(JNIEnv* env, jclass)
{
    std::vector<std::string> names;
    if (fontSpy) {
        std::lock_guard<std::mutex> lock(fontSpy->mutex);
        names = fontSpy->names;
    }
    jclass byteArray = env->FindClass("[B");
    if (!byteArray) return nullptr;
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(names.size()), byteArray, nullptr);
    for (jsize i = 0; out && i < static_cast<jsize>(names.size()); ++i) {
        jbyteArray b = bytes(env, names[i]);
        if (!b) return nullptr;
        env->SetObjectArrayElement(out, i, b);
        env->DeleteLocalRef(b);
    }
    return out;
}

// --- references and destruction ----------------------------------------------------------------

JNIEXPORT jint JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_referenceCount(JNIEnv*, jclass, jlong h)
{
    return at<osg::Referenced>(h)->referenceCount();
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_ref(JNIEnv*, jclass, jlong h)
{
    at<osg::Referenced>(h)->ref();
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_unref(JNIEnv*, jclass, jlong h)
{
    at<osg::Referenced>(h)->unref();
}

/** Counts the node's destruction in destroyed(). */
JNIEXPORT void JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_watch(JNIEnv*, jclass, jlong h)
{
    at<osg::Referenced>(h)->addObserver(&counter());
}

JNIEXPORT jlong JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_destroyed(JNIEnv*, jclass)
{
    return counter().count();
}

/** A new osg::Group holding one reference of the caller's. */
JNIEXPORT jlong JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_newGroup(JNIEnv*, jclass)
{
    osg::Group* group = new osg::Group;
    group->ref();
    return handleOf(group);
}

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_groupAdd(JNIEnv*, jclass, jlong group, jlong node)
{
    return at<osg::Group>(group)->addChild(at<osg::Node>(node)) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_groupRemove(JNIEnv*, jclass, jlong group, jlong node)
{
    return at<osg::Group>(group)->removeChild(at<osg::Node>(node)) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_groupChildren(JNIEnv*, jclass, jlong group)
{
    return static_cast<jint>(at<osg::Group>(group)->getNumChildren());
}

// --- offscreen rendering -----------------------------------------------------------------------

/** A scene drawn into an offscreen surface of the display, or 0 when there is no display. All
 *  scene calls must come from the thread that made it. */
JNIEXPORT jlong JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_newScene(JNIEnv*, jclass, jint width, jint height)
{
    osg::ref_ptr<osg::GraphicsContext> gc = offscreenContext(width, height, true);
    if (!gc) gc = offscreenContext(width, height, false);
    if (!gc) return 0;
    Scene* scene = new Scene;
    scene->root = new osg::Group;
    scene->viewer = new osgViewer::Viewer;
    scene->viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    osg::Camera* camera = scene->viewer->getCamera();
    camera->setGraphicsContext(gc.get());
    camera->setViewport(new osg::Viewport(0, 0, width, height));
    camera->setProjectionMatrixAsPerspective(45.0, double(width) / height, 0.1, 1000.0);
    camera->setViewMatrixAsLookAt(osg::Vec3d(0, -20, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    camera->setClearColor(osg::Vec4(0, 0, 0, 1));
    GLenum buffer = gc->getTraits()->doubleBuffer ? GL_BACK : GL_FRONT;
    camera->setDrawBuffer(buffer);
    camera->setReadBuffer(buffer);
    scene->viewer->setSceneData(scene->root.get());
    scene->viewer->realize();
    if (!scene->viewer->isRealized()) {
        delete scene;
        return 0;
    }
    return handleOf(scene);
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_sceneAdd(JNIEnv*, jclass, jlong s, jlong node)
{
    at<Scene>(s)->root->addChild(at<osg::Node>(node));
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_sceneRemove(JNIEnv*, jclass, jlong s, jlong node)
{
    at<Scene>(s)->root->removeChild(at<osg::Node>(node));
}

/** Draws one frame; returns the number of frames drawn so far. */
JNIEXPORT jint JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_sceneFrame(JNIEnv*, jclass, jlong s)
{
    Scene* scene = at<Scene>(s);
    scene->viewer->frame();
    return static_cast<jint>(scene->viewer->getFrameStamp()->getFrameNumber());
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_hardening_HardeningProbe_deleteScene(JNIEnv*, jclass, jlong s)
{
    Scene* scene = at<Scene>(s);
    scene->root->removeChildren(0, scene->root->getNumChildren());
    scene->viewer = nullptr;
    delete scene;
}

} // extern "C"

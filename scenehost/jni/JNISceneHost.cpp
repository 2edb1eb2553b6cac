// The natives of zel.libvelk.scenehost.SceneHost. A feature arrives as its handle, the address of
// the node, and is used as an osg::Node* without knowing its class, as any native host would.

#include "zel_libvelk_scenehost_SceneHost.h"

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <osgViewer/ViewerBase>

#include <velkfeatures/frameGate.h>
#include <velkfeatures/handle.h>

#include "SceneHost.h"

using zel::libvelkfeatures::fromHandle;
using zel::libvelkfeatures::nodeFromHandle;
using zel::libvelkfeatures::toHandle;
using zel::scenehost::Pick;
using zel::scenehost::SceneHost;
using zel::scenehost::WindowFrame;

namespace {

// The cast checks nothing, so the handle must come from native_create and must not have been
// passed to native_destroy yet.
SceneHost*
host(jlong handle)
{
    return fromHandle<SceneHost>(handle);
}

void
throwJava(JNIEnv* env, const char* className, const std::string& message)
{
    // FindClass and ThrowNew may not be called while an exception is pending, and the one already
    // raised is the first cause, so it is kept and the new message is dropped.
    if (env->ExceptionCheck()) return;
    // When the class cannot be found, FindClass returns null with its own error pending, so Java
    // still sees a failure.
    if (jclass cls = env->FindClass(className)) env->ThrowNew(cls, message.c_str());
}

/** Runs body and turns a C++ exception into a pending Java exception. */
template <class Body>
void
guarded(JNIEnv* env, Body&& body) noexcept
{
    // A C++ exception must not unwind into the JVM's frames, so it ends here. Callers keep their
    // result in a local captured by reference and set its default first; a body that throws leaves
    // that default, and Java ignores the returned value because the exception is raised as soon as
    // the native returns.
    try {
        body();
    } catch (const std::bad_alloc&) {
        throwJava(env, "java/lang/OutOfMemoryError", "SceneHost: native allocation failed");
    } catch (const std::runtime_error& e) {
        // DisplayLost is a runtime_error, so one that leaves a host call reaches Java as an
        // IllegalStateException whose message names the display.
        throwJava(env, "java/lang/IllegalStateException", e.what());
    } catch (const std::logic_error& e) {
        throwJava(env, "java/lang/IllegalStateException", e.what());
    } catch (const std::exception& e) {
        // This handler has to follow the three above, which catch classes derived from
        // std::exception and would never be reached after it. It gets the remaining ones, such as
        // std::bad_cast.
        throwJava(env, "java/lang/Error", e.what());
    } catch (...) {
        throwJava(env, "java/lang/Error", "SceneHost: unknown native exception");
    }
}

/** The string's modified UTF-8 bytes, copied straight into out; false with an exception pending
 *  when the JVM fails. Call it inside guarded(): making room may throw std::bad_alloc, which
 *  happens before any characters are taken from the JVM. */
bool
toString(JNIEnv* env, jstring string, std::string& out)
{
    // The length is in bytes, without the NUL. For a string holding only "é" it is 2, so out grows
    // to 3 bytes, the JVM fills them, and the last resize leaves 2.
    const jsize bytes = env->GetStringUTFLength(string);
    out.assign(static_cast<std::size_t>(bytes) + 1, '\0'); // the JVM writes a terminating NUL
    // The region is counted in UTF-16 units, not bytes, hence GetStringLength: 1 for "é", although
    // 2 bytes are written.
    env->GetStringUTFRegion(string, 0, env->GetStringLength(string), &out[0]);
    out.resize(static_cast<std::size_t>(bytes));
    return !env->ExceptionCheck();
}

} // namespace

JNIEXPORT jlong JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1create(JNIEnv* env, jclass, jint width, jint height)
{
    jlong handle = 0;
    // If the constructor throws, handle stays 0 and no host is left to destroy.
    guarded(env, [&] { handle = toHandle(new SceneHost(width, height)); });
    return handle;
}

JNIEXPORT void JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1destroy(JNIEnv*, jclass, jlong h)
{
    // The handle is dead after this. The other natives that take one dereference it, so the Java
    // side must not pass it again.
    delete host(h);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1add(JNIEnv* env, jclass, jlong h, jlong n)
{
    guarded(env, [&] { host(h)->addNode(nodeFromHandle(n)); });
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1remove(JNIEnv* env, jclass, jlong h, jlong n)
{
    bool removed = false;
    guarded(env, [&] { removed = host(h)->removeNode(nodeFromHandle(n)); });
    return removed ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1removeAll(JNIEnv* env, jclass, jlong h)
{
    guarded(env, [&] { host(h)->removeAllNodes(); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1setPointSize(JNIEnv*, jclass, jlong h, jfloat px)
{
    host(h)->setPointSize(px);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1setLighting(JNIEnv* env, jclass, jlong h, jboolean on)
{
    guarded(env, [&] { host(h)->setLighting(on != 0); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1setBackground(
        JNIEnv*, jclass, jlong h, jfloat r, jfloat g, jfloat b, jfloat a)
{
    host(h)->setBackground(osg::Vec4(r, g, b, a));
}

JNIEXPORT void JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1lookAt(JNIEnv*, jclass, jlong h, jdouble ex,
        jdouble ey, jdouble ez, jdouble cx, jdouble cy, jdouble cz, jdouble ux, jdouble uy,
        jdouble uz)
{
    host(h)->lookAt(osg::Vec3d(ex, ey, ez), osg::Vec3d(cx, cy, cz), osg::Vec3d(ux, uy, uz));
}

JNIEXPORT void JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1frameScene(JNIEnv*, jclass, jlong h)
{
    host(h)->frameScene();
}

JNIEXPORT void JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1render(JNIEnv* env, jclass, jlong h)
{
    guarded(env, [&] { host(h)->render(); });
}

JNIEXPORT jdouble JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1renderFrames(JNIEnv* env, jclass, jlong h, jint frames)
{
    double seconds = 0.0;
    // Only the total time crosses to Java, not the rest of the result.
    guarded(env, [&] { seconds = host(h)->renderFrames(frames).totalSeconds; });
    return seconds;
}

JNIEXPORT jdoubleArray JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1sceneBound(JNIEnv* env, jclass, jlong h)
{
    osg::BoundingSphere bound;
    guarded(env, [&] {
        // Features' setters change their bounds: read them between changes, as a frame does.
        zel::libvelkfeatures::FrameGate::Frame frame;
        // getBound() is no plain read: OSG recomputes bounds marked dirty, walking down the scene,
        // so the frame object must live until the copy is made. It is released when the body ends,
        // before the JVM calls below.
        bound = host(h)->scene()->getBound();
    });
    if (env->ExceptionCheck()) return nullptr;
    // A scene with nothing to bound has an invalid sphere, reported as radius -1.0; a single point
    // can have radius 0, so callers should test for a negative radius, not for zero.
    const jdouble values[4] = {bound.center().x(), bound.center().y(), bound.center().z(),
            bound.valid() ? bound.radius() : -1.0};
    jdoubleArray array = env->NewDoubleArray(4);
    // A null array means the JVM has an OutOfMemoryError pending, and returning null lets it
    // surface. The other natives that build arrays rely on the same rule.
    if (array) env->SetDoubleArrayRegion(array, 0, 4, values);
    return array;
}

JNIEXPORT jintArray JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1pixel(JNIEnv* env, jclass, jlong h, jint x, jint y)
{
    osg::Vec4ub p = host(h)->pixel(x, y);
    // The channels are unsigned bytes, so widening them to jint gives 0 to 255, where a Java byte
    // would show 255 as -1.
    const jint values[4] = {p.r(), p.g(), p.b(), p.a()};
    jintArray array = env->NewIntArray(4);
    if (array) env->SetIntArrayRegion(array, 0, 4, values);
    return array;
}

JNIEXPORT jdoubleArray JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1project(
        JNIEnv* env, jclass, jlong h, jdouble x, jdouble y, jdouble z)
{
    osg::Vec3d window = host(h)->project(osg::Vec3d(x, y, z));
    const jdouble values[2] = {window.x(), window.y()};
    jdoubleArray array = env->NewDoubleArray(2);
    if (array) env->SetDoubleArrayRegion(array, 0, 2, values);
    return array;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1writeImage(JNIEnv* env, jclass, jlong h, jstring path)
{
    bool written = false;
    guarded(env, [&] {
        std::string file;
        // When the path cannot be read, the host is not called, written stays false and the JVM's
        // exception is left pending.
        if (toString(env, path, file)) written = host(h)->writeImage(file);
    });
    return written ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1writeScene(JNIEnv* env, jclass, jlong h, jstring path)
{
    bool written = false;
    guarded(env, [&] {
        std::string file;
        if (toString(env, path, file)) written = host(h)->writeScene(file);
    });
    return written ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1copyArgb(JNIEnv* env, jclass, jlong h, jintArray argb)
{
    // The Java side checked the length. The copy goes straight into the array's memory.
    bool copied = false;
    // From here to the release the thread may make no other JNI call and should not block, as the
    // JVM may hold back garbage collection meanwhile. Only the copy belongs in between. On null,
    // copied stays false.
    if (void* out = env->GetPrimitiveArrayCritical(argb, nullptr)) {
        copied = host(h)->copyArgb(static_cast<std::uint32_t*>(out));
        // Mode 0 writes the data back if the JVM handed out a copy instead of the array itself,
        // and frees that copy. It must run even when copyArgb() returns false.
        env->ReleasePrimitiveArrayCritical(argb, out, 0);
    }
    return copied ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jdouble JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1lastReadSeconds(JNIEnv*, jclass, jlong h)
{
    return host(h)->lastReadSeconds();
}

JNIEXPORT jlongArray JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1pick(JNIEnv* env, jclass, jlong h, jint x, jint y)
{
    Pick pick;
    guarded(env, [&] { pick = host(h)->pick(x, y); });
    // Null stands for both a miss and a failure; Java tells them apart by the pending exception.
    if (!pick.node || env->ExceptionCheck()) return nullptr;
    const jlong values[2] = {toHandle(pick.node), pick.index};
    jlongArray array = env->NewLongArray(2);
    if (array) env->SetLongArrayRegion(array, 0, 2, values);
    return array;
}

JNIEXPORT void JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1openWindow(
        JNIEnv* env, jclass, jlong h, jint width, jint height, jstring title, jint model)
{
    guarded(env, [&] {
        std::string name;
        // The model is cast without a range check, so the Java constants must equal osgViewer's
        // enum values, for example 0 for SingleThreaded and 2 for DrawThreadPerContext.
        if (toString(env, title, name))
            host(h)->openWindow(
                    width, height, name, static_cast<osgViewer::ViewerBase::ThreadingModel>(model));
    });
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1windowFrame(JNIEnv* env, jclass, jlong h)
{
    bool more = false;
    guarded(env, [&] { more = host(h)->windowFrame(); });
    return more ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1closeWindow(JNIEnv* env, jclass, jlong h)
{
    guarded(env, [&] { host(h)->closeWindow(); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1requestClose(JNIEnv*, jclass, jlong h)
{
    host(h)->requestClose();
}

JNIEXPORT jintArray JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1takeClicks(JNIEnv* env, jclass, jlong h)
{
    // Clicks are flattened to x, y pairs: (3, 4) and (10, 20) become {3, 4, 10, 20}. Without
    // clicks Java gets an empty array, not null.
    std::vector<jint> xy;
    guarded(env, [&] {
        for (const auto& click : host(h)->takeClicks()) {
            xy.push_back(click.first);
            xy.push_back(click.second);
        }
    });
    if (env->ExceptionCheck()) return nullptr;
    jintArray array = env->NewIntArray(jsize(xy.size()));
    if (array) env->SetIntArrayRegion(array, 0, jsize(xy.size()), xy.data());
    return array;
}

JNIEXPORT jintArray JNICALL
Java_zel_libvelk_scenehost_SceneHost_native_1captureWindow(
        JNIEnv* env, jclass, jlong h, jdoubleArray matrices)
{
    // Width and height, then the pixels; the view and projection matrices into matrices.
    WindowFrame frame;
    bool captured = false;
    guarded(env, [&] { captured = host(h)->captureWindow(frame); });
    if (!captured || env->ExceptionCheck()) return nullptr;
    // The array needs at least 32 elements: the view fills 0 to 15, the projection 16 to 31, each
    // in OSG's memory order, with a translation in elements 12 to 14 of its matrix.
    env->SetDoubleArrayRegion(matrices, 0, 16, frame.view.ptr());
    env->SetDoubleArrayRegion(matrices, 16, 16, frame.projection.ptr());
    const jsize pixels = jsize(frame.argb.size());
    // The two extra elements hold the size, so a 640 by 480 frame of 307200 pixels gives 307202
    // elements, with the first pixel at index 2.
    jintArray array = env->NewIntArray(pixels + 2);
    if (!array) return nullptr;
    const jint size[2] = {frame.width, frame.height};
    env->SetIntArrayRegion(array, 0, 2, size);
    // The bits are copied unchanged, and Java's int is signed: opaque black, 0xFF000000, arrives
    // as -16777216.
    env->SetIntArrayRegion(array, 2, pixels, reinterpret_cast<const jint*>(frame.argb.data()));
    return array;
}

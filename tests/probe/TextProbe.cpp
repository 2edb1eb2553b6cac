// Reads a label's osgText::Text drawable through the osgText API, and gives the C++ values of
// osgText's enumerations so that tests can hold the Java enums against them.

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <jni.h>
#include <osgDB/Registry>
#include <osgText/Font>
#include <osgText/Text>
#include <velkfeatures/handle.h>

#include "features/text.h"

using zel::libvelkfeatures::Text;

namespace {

using Enumerators = std::vector<std::pair<const char*, int>>;
#define VELK_ENUMERATOR(name)                                                                      \
    {                                                                                              \
#name, osgText::Text::name                                                                 \
    }

// Every enumerator of the five enumerations that the Java side mirrors, in the order of their
// declaration in osgText/TextBase and osgText/Text.
const Enumerators kCharacterSizeMode = {VELK_ENUMERATOR(OBJECT_COORDS),
        VELK_ENUMERATOR(SCREEN_COORDS),
        VELK_ENUMERATOR(OBJECT_COORDS_WITH_MAXIMUM_SCREEN_SIZE_CAPPED_BY_FONT_HEIGHT)};
const Enumerators kLayout = {
        VELK_ENUMERATOR(LEFT_TO_RIGHT), VELK_ENUMERATOR(RIGHT_TO_LEFT), VELK_ENUMERATOR(VERTICAL)};
const Enumerators kAlignmentType = {VELK_ENUMERATOR(LEFT_TOP), VELK_ENUMERATOR(LEFT_CENTER),
        VELK_ENUMERATOR(LEFT_BOTTOM), VELK_ENUMERATOR(CENTER_TOP), VELK_ENUMERATOR(CENTER_CENTER),
        VELK_ENUMERATOR(CENTER_BOTTOM), VELK_ENUMERATOR(RIGHT_TOP), VELK_ENUMERATOR(RIGHT_CENTER),
        VELK_ENUMERATOR(RIGHT_BOTTOM), VELK_ENUMERATOR(LEFT_BASE_LINE),
        VELK_ENUMERATOR(CENTER_BASE_LINE), VELK_ENUMERATOR(RIGHT_BASE_LINE),
        VELK_ENUMERATOR(LEFT_BOTTOM_BASE_LINE), VELK_ENUMERATOR(CENTER_BOTTOM_BASE_LINE),
        VELK_ENUMERATOR(RIGHT_BOTTOM_BASE_LINE), VELK_ENUMERATOR(BASE_LINE)};
const Enumerators kAxisAlignment = {VELK_ENUMERATOR(XY_PLANE), VELK_ENUMERATOR(REVERSED_XY_PLANE),
        VELK_ENUMERATOR(XZ_PLANE), VELK_ENUMERATOR(REVERSED_XZ_PLANE), VELK_ENUMERATOR(YZ_PLANE),
        VELK_ENUMERATOR(REVERSED_YZ_PLANE), VELK_ENUMERATOR(SCREEN),
        VELK_ENUMERATOR(USER_DEFINED_ROTATION)};
const Enumerators kBackdropType = {VELK_ENUMERATOR(DROP_SHADOW_BOTTOM_RIGHT),
        VELK_ENUMERATOR(DROP_SHADOW_CENTER_RIGHT), VELK_ENUMERATOR(DROP_SHADOW_TOP_RIGHT),
        VELK_ENUMERATOR(DROP_SHADOW_BOTTOM_CENTER), VELK_ENUMERATOR(DROP_SHADOW_TOP_CENTER),
        VELK_ENUMERATOR(DROP_SHADOW_BOTTOM_LEFT), VELK_ENUMERATOR(DROP_SHADOW_CENTER_LEFT),
        VELK_ENUMERATOR(DROP_SHADOW_TOP_LEFT), VELK_ENUMERATOR(OUTLINE), VELK_ENUMERATOR(NONE)};
#undef VELK_ENUMERATOR

const Enumerators*
enumeration(JNIEnv* env, jstring name)
{
    const char* chars = env->GetStringUTFChars(name, nullptr);
    if (!chars) return nullptr;
    const std::string n(chars);
    env->ReleaseStringUTFChars(name, chars);
    if (n == "CharacterSizeMode") return &kCharacterSizeMode;
    if (n == "Layout") return &kLayout;
    if (n == "AlignmentType") return &kAlignmentType;
    if (n == "AxisAlignment") return &kAxisAlignment;
    if (n == "BackdropType") return &kBackdropType;
    return nullptr;
}

Text*
textOf(jlong handle)
{
    return zel::libvelkfeatures::fromHandle<Text>(handle);
}

const osgText::Text*
drawableOf(jlong handle)
{
    const osg::Geode* geode = zel::libvelkfeatures::fromHandle<const osg::Geode>(handle);
    return geode->getNumDrawables() > 0 ? dynamic_cast<const osgText::Text*>(geode->getDrawable(0))
                                        : nullptr;
}

/** Reads the enumeration members as the int stored in them, without loading a value of the
 *  enumeration type: tests store integers that name no enumerator there. */
struct Peek : osgText::Text {
    template <class E>
    static jint
    stored(const E& field)
    {
        static_assert(sizeof(E) == sizeof(jint), "osgText enumerations are int-sized");
        jint value;
        std::memcpy(&value, &field, sizeof value);
        return value;
    }
    static jint
    of(const osgText::Text& t, int which)
    {
        switch (which) {
        case 0:
            return stored(t.*(&Peek::_characterSizeMode));
        case 1:
            return stored(t.*(&Peek::_layout));
        case 2:
            return stored(t.*(&Peek::_alignment));
        case 3:
            return stored(t.*(&Peek::_axisAlignment));
        default:
            return stored(t.*(&Peek::_backdropType));
        }
    }
};

jfloatArray
floats(JNIEnv* env, const float* values, jsize n)
{
    jfloatArray array = env->NewFloatArray(n);
    if (array) env->SetFloatArrayRegion(array, 0, n, values);
    return array;
}

jstring
fileOf(JNIEnv* env, const osgText::Font* font)
{
    return font ? env->NewStringUTF(font->getFileName().c_str()) : nullptr;
}

jbyteArray
bytes(JNIEnv* env, const std::string& s)
{
    jbyteArray array = env->NewByteArray(static_cast<jsize>(s.size()));
    if (array)
        env->SetByteArrayRegion(
                array, 0, static_cast<jsize>(s.size()), reinterpret_cast<const jbyte*>(s.data()));
    return array;
}

/** Records the file names that osgText asks osgDB to look for, then looks as usual. Font loading
 *  looks for the name exactly as osgText was given it before it tries anything else. */
class FontSpy : public osgDB::FindFileCallback {
public:
    std::string
    findDataFile(const std::string& file, const osgDB::Options* options,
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

} // namespace

extern "C" {

JNIEXPORT jobjectArray JNICALL
Java_zel_libvelk_features_probe_TextProbe_enumeratorNames(JNIEnv* env, jclass, jstring name)
{
    const Enumerators* e = enumeration(env, name);
    if (!e) return nullptr;
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) return nullptr;
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(e->size()), stringClass, nullptr);
    for (jsize i = 0; array && i < static_cast<jsize>(e->size()); ++i) {
        jstring s = env->NewStringUTF((*e)[i].first);
        if (!s) return nullptr;
        env->SetObjectArrayElement(array, i, s);
        env->DeleteLocalRef(s);
    }
    return array;
}

JNIEXPORT jintArray JNICALL
Java_zel_libvelk_features_probe_TextProbe_enumeratorValues(JNIEnv* env, jclass, jstring name)
{
    const Enumerators* e = enumeration(env, name);
    if (!e) return nullptr;
    std::vector<jint> values;
    for (const auto& entry : *e)
        values.push_back(entry.second);
    jintArray array = env->NewIntArray(static_cast<jsize>(values.size()));
    if (array) env->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return array;
}

/** The label's string as osgText holds it, one element per code point. */
JNIEXPORT jintArray JNICALL
Java_zel_libvelk_features_probe_TextProbe_codePoints(JNIEnv* env, jclass, jlong handle)
{
    const osgText::String& text = drawableOf(handle)->getText();
    std::vector<jint> values(text.begin(), text.end());
    jintArray array = env->NewIntArray(static_cast<jsize>(values.size()));
    if (array && !values.empty())
        env->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return array;
}

/** The bytes of the file name of the label's font; null while the label has no font of its own. */
JNIEXPORT jbyteArray JNICALL
Java_zel_libvelk_features_probe_TextProbe_fontFileBytes(JNIEnv* env, jclass, jlong handle)
{
    const osgText::Font* font = drawableOf(handle)->getFont();
    if (!font) return nullptr;
    const std::string& name = font->getFileName();
    jbyteArray array = env->NewByteArray(static_cast<jsize>(name.size()));
    if (array)
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(name.size()),
                reinterpret_cast<const jbyte*>(name.data()));
    return array;
}

/** Text::setText with the code points of the array. */
JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_TextProbe_setCodePointsNatively(
        JNIEnv* env, jclass, jlong handle, jintArray points)
{
    std::vector<jint> values(static_cast<std::size_t>(env->GetArrayLength(points)));
    env->GetIntArrayRegion(points, 0, static_cast<jsize>(values.size()), values.data());
    osgText::String text;
    text.assign(values.begin(), values.end());
    textOf(handle)->setText(text);
}

/** Text::setText with the bytes of the array as a std::string. */
JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_TextProbe_setBytesNatively(
        JNIEnv* env, jclass, jlong handle, jbyteArray bytes)
{
    std::string text(static_cast<std::size_t>(env->GetArrayLength(bytes)), '\0');
    env->GetByteArrayRegion(
            bytes, 0, static_cast<jsize>(text.size()), reinterpret_cast<jbyte*>(&text[0]));
    textOf(handle)->setText(text);
}

/** True while the label draws with osgText's default font: no font of its own, or that one. */
JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_probe_TextProbe_usesDefaultFont(JNIEnv*, jclass, jlong handle)
{
    std::lock_guard<std::mutex> lock(Text::osgTextMutex());
    const osgText::Font* font = drawableOf(handle)->getFont();
    return !font || font == osgText::Font::getDefaultFont().get() ? JNI_TRUE : JNI_FALSE;
}

/** The file that osgText itself resolves a font name to; null when it finds none. */
JNIEXPORT jstring JNICALL
Java_zel_libvelk_features_probe_TextProbe_resolveFont(JNIEnv* env, jclass, jstring name)
{
    const char* chars = env->GetStringUTFChars(name, nullptr);
    if (!chars) return nullptr;
    const std::string n(chars);
    env->ReleaseStringUTFChars(name, chars);
    std::lock_guard<std::mutex> lock(Text::osgTextMutex());
    osg::ref_ptr<osgText::Font> font = osgText::readRefFontFile(n);
    return fileOf(env, font.get());
}

/** Character size mode, layout, alignment, axis alignment and backdrop type, as stored. */
JNIEXPORT jintArray JNICALL
Java_zel_libvelk_features_probe_TextProbe_enumerations(JNIEnv* env, jclass, jlong handle)
{
    const osgText::Text& t = *drawableOf(handle);
    jint values[5];
    for (int i = 0; i < 5; ++i)
        values[i] = Peek::of(t, i);
    jintArray array = env->NewIntArray(5);
    if (array) env->SetIntArrayRegion(array, 0, 5, values);
    return array;
}

/** Character height, aspect ratio, maximum width, maximum height, horizontal and vertical
 *  backdrop offset. */
JNIEXPORT jfloatArray JNICALL
Java_zel_libvelk_features_probe_TextProbe_sizes(JNIEnv* env, jclass, jlong handle)
{
    const osgText::Text& t = *drawableOf(handle);
    const float values[] = {t.getCharacterHeight(), t.getCharacterAspectRatio(),
            t.getMaximumWidth(), t.getMaximumHeight(), t.getBackdropHorizontalOffset(),
            t.getBackdropVerticalOffset()};
    return floats(env, values, 6);
}

JNIEXPORT jfloatArray JNICALL
Java_zel_libvelk_features_probe_TextProbe_position(JNIEnv* env, jclass, jlong handle)
{
    return floats(env, drawableOf(handle)->getPosition().ptr(), 3);
}

JNIEXPORT jfloatArray JNICALL
Java_zel_libvelk_features_probe_TextProbe_color(JNIEnv* env, jclass, jlong handle)
{
    return floats(env, drawableOf(handle)->getColor().ptr(), 4);
}

JNIEXPORT jfloatArray JNICALL
Java_zel_libvelk_features_probe_TextProbe_backdropColor(JNIEnv* env, jclass, jlong handle)
{
    return floats(env, drawableOf(handle)->getBackdropColor().ptr(), 4);
}

/** Sets, on the drawable itself, the values that TextProbe.java lists for changeNatively. */
JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_TextProbe_changeNatively(JNIEnv*, jclass, jlong handle)
{
    std::lock_guard<std::mutex> lock(Text::osgTextMutex());
    osgText::Text& t = const_cast<osgText::Text&>(*drawableOf(handle));
    t.setCharacterSize(2.5f, 0.5f);
    t.setCharacterSizeMode(osgText::Text::SCREEN_COORDS);
    t.setMaximumWidth(7.0f);
    t.setMaximumHeight(3.0f);
    t.setLayout(osgText::Text::RIGHT_TO_LEFT);
    t.setAlignment(osgText::Text::CENTER_TOP);
    t.setAxisAlignment(osgText::Text::XZ_PLANE);
    t.setPosition(osg::Vec3(4.0f, 5.0f, 6.0f));
    t.setBackdropType(osgText::Text::OUTLINE);
    t.setBackdropColor(osg::Vec4(0.25f, 0.5f, 0.75f, 1.0f));
    t.setBackdropOffset(-0.25f, 0.5f);
    t.setAutoRotateToScreen(true);
    t.setColor(osg::Vec4(0.5f, 0.0f, 1.0f, 0.5f));
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_probe_TextProbe_autoRotateToScreen(JNIEnv*, jclass, jlong handle)
{
    return drawableOf(handle)->getAutoRotateToScreen() ? JNI_TRUE : JNI_FALSE;
}

/** Starts recording the file names that font loading looks for, forgetting earlier ones. */
JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_TextProbe_spyOnFontReads(JNIEnv*, jclass)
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
JNIEXPORT jobjectArray JNICALL
Java_zel_libvelk_features_probe_TextProbe_fontReads(JNIEnv* env, jclass)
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

/** Runs action.run() with the lock under which labels call into osgText held on this thread, so
 *  that a label's create, setter or release blocks until it returns. An exception that action
 *  throws reaches the caller once the lock is free again. */
JNIEXPORT void JNICALL
Java_zel_libvelk_features_probe_TextProbe_whileLabelsLocked(JNIEnv* env, jclass, jobject action)
{
    jclass runnable = env->GetObjectClass(action);
    jmethodID run = runnable ? env->GetMethodID(runnable, "run", "()V") : nullptr;
    if (!run) return;
    std::lock_guard<std::mutex> lock(Text::osgTextMutex());
    env->CallVoidMethod(action, run);
}
}

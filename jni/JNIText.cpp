#include "zel_libvelk_features_Text.h"

#include <optional>
#include <string>

#include "features/text.h"
#include "jni_support.h"

using zel::libvelkfeatures::Text;
using namespace zel::libvelkfeatures::jni;

namespace {

/** The Java string as its modified UTF-8 bytes, unconverted; the empty string for a null
 *  reference; nothing when the JVM cannot supply the characters, in which case it has an
 *  exception pending. */
std::optional<std::string> jstring2string(JNIEnv* env, jstring string)
{
    if (!string) return std::string();
    const char* chars = env->GetStringUTFChars(string, nullptr);
    if (!chars) return std::nullopt;

    // The characters go back once copied, and also when the copy fails.
    struct Release {
        JNIEnv* env;
        jstring string;
        const char* chars;
        ~Release() { env->ReleaseStringUTFChars(string, chars); }
    } release{env, string, chars};
    return std::string(chars);
}

using StringSetter = void (Text::*)(const std::string&);

void setString(JNIEnv* env, jlong handle, jstring string, StringSetter setter)
{
    if (Text* text = fromHandle<Text>(handle))
        guarded(env, [&] {
            if (std::optional<std::string> value = jstring2string(env, string))
                (text->*setter)(*value);
        });
}

/** Runs op on the label behind handle, if there is one. */
template <class Op> void withText(JNIEnv* env, jlong handle, Op&& op)
{
    if (Text* text = fromHandle<Text>(handle)) guarded(env, [&] { op(*text); });
}

} // namespace

JNIEXPORT jlong JNICALL Java_zel_libvelk_features_Text_native_1createText(JNIEnv* env, jclass)
{
    return create<Text>(env);
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setText(JNIEnv* env, jclass,
                                                                      jlong handle, jstring text)
{
    setString(env, handle, text, &Text::setText);
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setFont(JNIEnv* env, jclass,
                                                                      jlong handle, jstring font)
{
    setString(env, handle, font, &Text::setFont);
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setCharacterSize(JNIEnv* env, jclass,
                                                                               jlong handle,
                                                                               jfloat height)
{
    withText(env, handle, [&](Text& t) { t.setCharacterSize(height); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setCharacterSizeMode(JNIEnv* env,
                                                                                   jclass,
                                                                                   jlong handle,
                                                                                   jint mode)
{
    withText(env, handle, [&](Text& t) {
        t.setCharacterSizeMode(static_cast<osgText::Text::CharacterSizeMode>(mode));
    });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setMaximumWidth(JNIEnv* env, jclass,
                                                                              jlong handle,
                                                                              jfloat width)
{
    withText(env, handle, [&](Text& t) { t.setMaximumWidth(width); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setMaximumHeight(JNIEnv* env, jclass,
                                                                               jlong handle,
                                                                               jfloat height)
{
    withText(env, handle, [&](Text& t) { t.setMaximumHeight(height); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setLayout(JNIEnv* env, jclass,
                                                                        jlong handle, jint layout)
{
    withText(env, handle,
             [&](Text& t) { t.setLayout(static_cast<osgText::Text::Layout>(layout)); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setAlignment(JNIEnv* env, jclass,
                                                                           jlong handle,
                                                                           jint alignment)
{
    withText(env, handle, [&](Text& t) {
        t.setAlignment(static_cast<osgText::Text::AlignmentType>(alignment));
    });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setAxisAlignment(JNIEnv* env, jclass,
                                                                               jlong handle,
                                                                               jint axis)
{
    withText(env, handle,
             [&](Text& t) { t.setAxisAlignment(static_cast<osgText::Text::AxisAlignment>(axis)); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setAutoRotateToScreen(JNIEnv* env,
                                                                                    jclass,
                                                                                    jlong handle,
                                                                                    jboolean flag)
{
    withText(env, handle, [&](Text& t) { t.setAutoRotateToScreen(flag != 0); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setBackdropType(JNIEnv* env, jclass,
                                                                              jlong handle,
                                                                              jint type)
{
    withText(env, handle,
             [&](Text& t) { t.setBackdropType(static_cast<osgText::Text::BackdropType>(type)); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setBackdropOffset(JNIEnv* env, jclass,
                                                                                jlong handle,
                                                                                jfloat horizontal,
                                                                                jfloat vertical)
{
    withText(env, handle, [&](Text& t) { t.setBackdropOffset(horizontal, vertical); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setBackdropColor(JNIEnv* env, jclass,
                                                                               jlong handle,
                                                                               jfloat r, jfloat g,
                                                                               jfloat b, jfloat a)
{
    withText(env, handle, [&](Text& t) { t.setBackdropColor(osg::Vec4(r, g, b, a)); });
}

JNIEXPORT void JNICALL Java_zel_libvelk_features_Text_native_1setPosition(JNIEnv* env, jclass,
                                                                          jlong handle, jfloat x,
                                                                          jfloat y, jfloat z)
{
    withText(env, handle, [&](Text& t) { t.setPosition(osg::Vec3(x, y, z)); });
}

/*
 * Lets Java code create a text label and change or read it through a jlong handle. The handle that
 * creation returns goes into each later call, and handle 0 makes a setter do nothing and a getter
 * answer zero or null. Setters and getters reach the label through one guarded path, except for
 * the font setter, which does its slow work before entering it. Strings are re-encoded in both
 * directions, because JNI speaks modified UTF-8 while osgText holds code points and file names are
 * standard UTF-8. Enumerations cross as plain ints, and vectors as runs of floats in an array that
 * the caller supplies.
 */
#include "zel_libvelk_features_Text.h"

#include <optional>
#include <string>
#include <string_view>

#include "features/text.h"
#include "jni_support.h"
#include "modified_utf8.h"

using zel::libvelkfeatures::Text;
using namespace zel::libvelkfeatures::jni;

namespace {

/** What decode makes of a Java string's characters, JNI's modified UTF-8: of no characters for a
 *  null reference; nothing when the JVM cannot supply the characters, in which case it has an
 *  exception pending. The characters go back to the JVM once decoded, and also when decoding
 *  fails. */
template <class Decode>
auto
fromJavaString(JNIEnv* env, jstring string, Decode decode)
        -> std::optional<decltype(decode(std::string_view()))>
{
    // Null is a value here and not a failure: the optional returned is filled, so callers can tell
    // it from the nullopt of a failed read.
    if (!string) return decode(std::string_view());
    const char* chars = env->GetStringUTFChars(string, nullptr);
    if (!chars) return std::nullopt;

    // The destructor runs after the return value has been built and also when decode throws. What
    // decode returns must therefore own its data, since a view into chars would dangle.
    struct Release {
        JNIEnv* env;
        jstring string;
        const char* chars;
        ~Release() { env->ReleaseStringUTFChars(string, chars); }
    } release{env, string, chars};
    // The length comes from the terminating zero. That loses nothing, because modified UTF-8
    // writes U+0000 as the two bytes C0 80 and so has no zero byte inside the text.
    return decode(std::string_view(chars));
}

/** The characters of a Java string, one code point each. */
std::optional<osgText::String>
jstring2codePoints(JNIEnv* env, jstring string)
{
    return fromJavaString(env, string, &codePointsOfModifiedUtf8);
}

/** A Java string in standard UTF-8, as the file system spells a file name. */
std::optional<std::string>
jstring2string(JNIEnv* env, jstring string)
{
    return fromJavaString(env, string, &utf8OfModifiedUtf8);
}

/** Runs op on the label behind handle, if there is one. */
template <class Op>
void
withText(JNIEnv* env, jlong handle, Op&& op)
{
    // The op must do its work before guarded returns, as callers capture locals by reference.
    if (Text* text = fromHandle<Text>(handle)) guarded(env, [&] { op(*text); });
}

/** What read answers of the label behind handle; zero, or null, for handle 0. */
template <class R, class Read>
R
readText(JNIEnv* env, jlong handle, Read&& read)
{
    // Value initialisation supplies the answer for handle 0: 0, 0.0f, JNI_FALSE or a null jstring,
    // according to R.
    R result{};
    withText(env, handle, [&](Text& t) { result = read(t); });
    return result;
}

/** A new Java string of the code points; null, with an exception pending, when the JVM cannot
 *  make one. */
jstring
javaString(JNIEnv* env, const osgText::String& text)
{
    // NewStringUTF expects modified UTF-8, in which a code point above U+FFFF is a surrogate pair
    // of three bytes each: U+1F600 goes as ED A0 BD ED B8 80, not as the four bytes of standard
    // UTF-8. The temporary string lives until the call has returned.
    return env->NewStringUTF(modifiedUtf8OfCodePoints(text).c_str());
}

} // namespace

JNIEXPORT jlong JNICALL
Java_zel_libvelk_features_Text_native_1createText(JNIEnv* env, jclass)
{
    return create<Text>(env);
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setText(JNIEnv* env, jclass, jlong handle, jstring text)
{
    withText(env, handle, [&](Text& t) {
        // When the characters cannot be read, the label keeps its old text and the JVM's exception
        // reaches Java. A null Java string does get here with a value, and so replaces the text.
        if (std::optional<osgText::String> value = jstring2codePoints(env, text)) t.setText(*value);
    });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setFont(JNIEnv* env, jclass, jlong handle, jstring font)
{
    // Reading a font file may take long: it runs outside the frame gate, which only handing the
    // font to the label enters.
    Text* text = fromHandle<Text>(handle);
    // Handle 0 leaves before the font file is read, so no file work is done for a label that does
    // not exist.
    if (!text) return;
    // Decoding the name and reading the file can both throw, so they need this outer wrapper; the
    // guarded call inside covers only the handover. Moving the read into that call would hold the
    // frame gate for as long as the file takes.
    caught(env, [&] {
        std::optional<std::string> name = jstring2string(env, font);
        if (!name) return;
        // An empty optional leaves the label's font as it was. The ref_ptr in read keeps the font
        // alive until setFont has returned, so passing the raw pointer is sound.
        if (std::optional<osg::ref_ptr<osgText::Font>> read = Text::readFont(*name))
            guarded(env, [&] { text->setFont(read->get()); });
    });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setCharacterSize(
        JNIEnv* env, jclass, jlong handle, jfloat height)
{
    withText(env, handle, [&](Text& t) { t.setCharacterSize(height); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setCharacterSizeMode(
        JNIEnv* env, jclass, jlong handle, jint mode)
{
    withText(env, handle, [&](Text& t) {
        // The cast keeps the number, so Java's constants must equal osgText's enumerators: 1 is
        // SCREEN_COORDS. The same holds for layout, alignment, axis alignment and backdrop type,
        // and their getters cast back the same way, so a value set can be compared with the value
        // read.
        t.setCharacterSizeMode(static_cast<osgText::Text::CharacterSizeMode>(mode));
    });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setMaximumWidth(
        JNIEnv* env, jclass, jlong handle, jfloat width)
{
    withText(env, handle, [&](Text& t) { t.setMaximumWidth(width); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setMaximumHeight(
        JNIEnv* env, jclass, jlong handle, jfloat height)
{
    withText(env, handle, [&](Text& t) { t.setMaximumHeight(height); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setLayout(JNIEnv* env, jclass, jlong handle, jint layout)
{
    withText(
            env, handle, [&](Text& t) { t.setLayout(static_cast<osgText::Text::Layout>(layout)); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setAlignment(
        JNIEnv* env, jclass, jlong handle, jint alignment)
{
    withText(env, handle,
            [&](Text& t) { t.setAlignment(static_cast<osgText::Text::AlignmentType>(alignment)); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setAxisAlignment(
        JNIEnv* env, jclass, jlong handle, jint axis)
{
    withText(env, handle,
            [&](Text& t) { t.setAxisAlignment(static_cast<osgText::Text::AxisAlignment>(axis)); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setAutoRotateToScreen(
        JNIEnv* env, jclass, jlong handle, jboolean flag)
{
    withText(env, handle, [&](Text& t) { t.setAutoRotateToScreen(flag != 0); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setBackdropType(JNIEnv* env, jclass, jlong handle, jint type)
{
    withText(env, handle,
            [&](Text& t) { t.setBackdropType(static_cast<osgText::Text::BackdropType>(type)); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setBackdropOffset(
        JNIEnv* env, jclass, jlong handle, jfloat horizontal, jfloat vertical)
{
    // Both offsets go in under one guarded call, so they change together.
    withText(env, handle, [&](Text& t) { t.setBackdropOffset(horizontal, vertical); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setBackdropColor(
        JNIEnv* env, jclass, jlong handle, jfloat r, jfloat g, jfloat b, jfloat a)
{
    withText(env, handle, [&](Text& t) { t.setBackdropColor(osg::Vec4(r, g, b, a)); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1setPosition(
        JNIEnv* env, jclass, jlong handle, jfloat x, jfloat y, jfloat z)
{
    withText(env, handle, [&](Text& t) { t.setPosition(osg::Vec3(x, y, z)); });
}

// The getters read the label's drawable at once, so that a change made by native code shows.

JNIEXPORT jstring JNICALL
Java_zel_libvelk_features_Text_native_1getText(JNIEnv* env, jclass, jlong handle)
{
    return readText<jstring>(env, handle, [&](Text& t) { return javaString(env, t.getText()); });
}

JNIEXPORT jstring JNICALL
Java_zel_libvelk_features_Text_native_1getFont(JNIEnv* env, jclass, jlong handle)
{
    // The file name is UTF-8, as the file system spells it; null stands for osgText's default.
    return readText<jstring>(env, handle, [&](Text& t) -> jstring {
        // A local copy keeps the name valid through the test and the conversion below.
        const std::string file = t.getFont();
        // This null comes with no exception pending, unlike the null of a failed javaString.
        if (file.empty()) return nullptr;
        // The encoding must be named for multi-byte characters to be joined: the bytes C3 A9
        // become the single code point U+00E9 and not two characters. Going through code points
        // also turns standard UTF-8 into the modified form that JNI needs.
        return javaString(env, osgText::String(file, osgText::String::ENCODING_UTF8));
    });
}

JNIEXPORT jfloat JNICALL
Java_zel_libvelk_features_Text_native_1getCharacterHeight(JNIEnv* env, jclass, jlong handle)
{
    return readText<jfloat>(env, handle, [](Text& t) { return t.getCharacterHeight(); });
}

JNIEXPORT jfloat JNICALL
Java_zel_libvelk_features_Text_native_1getCharacterAspectRatio(JNIEnv* env, jclass, jlong handle)
{
    return readText<jfloat>(env, handle, [](Text& t) { return t.getCharacterAspectRatio(); });
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_Text_native_1getCharacterSizeMode(JNIEnv* env, jclass, jlong handle)
{
    return readText<jint>(env, handle, [](Text& t) { return jint(t.getCharacterSizeMode()); });
}

JNIEXPORT jfloat JNICALL
Java_zel_libvelk_features_Text_native_1getMaximumWidth(JNIEnv* env, jclass, jlong handle)
{
    return readText<jfloat>(env, handle, [](Text& t) { return t.getMaximumWidth(); });
}

JNIEXPORT jfloat JNICALL
Java_zel_libvelk_features_Text_native_1getMaximumHeight(JNIEnv* env, jclass, jlong handle)
{
    return readText<jfloat>(env, handle, [](Text& t) { return t.getMaximumHeight(); });
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_Text_native_1getLayout(JNIEnv* env, jclass, jlong handle)
{
    return readText<jint>(env, handle, [](Text& t) { return jint(t.getLayout()); });
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_Text_native_1getAlignment(JNIEnv* env, jclass, jlong handle)
{
    return readText<jint>(env, handle, [](Text& t) { return jint(t.getAlignment()); });
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_Text_native_1getAxisAlignment(JNIEnv* env, jclass, jlong handle)
{
    return readText<jint>(env, handle, [](Text& t) { return jint(t.getAxisAlignment()); });
}

JNIEXPORT jint JNICALL
Java_zel_libvelk_features_Text_native_1getBackdropType(JNIEnv* env, jclass, jlong handle)
{
    return readText<jint>(env, handle, [](Text& t) { return jint(t.getBackdropType()); });
}

JNIEXPORT jboolean JNICALL
Java_zel_libvelk_features_Text_native_1getAutoRotateToScreen(JNIEnv* env, jclass, jlong handle)
{
    return readText<jboolean>(
            env, handle, [](Text& t) { return t.getAutoRotateToScreen() ? JNI_TRUE : JNI_FALSE; });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1getBackdropOffset(
        JNIEnv* env, jclass, jlong handle, jfloatArray out, jint offset)
{
    withText(env, handle, [&](Text& t) {
        // The label gives its offsets by separate getters, while copyOut takes one run of floats,
        // so they are gathered first: horizontal, then vertical. For handle 0 the caller's array
        // is left untouched.
        const float both[] = {t.getBackdropHorizontalOffset(), t.getBackdropVerticalOffset()};
        copyOut(env, both, 2, out, offset);
    });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1getBackdropColor(
        JNIEnv* env, jclass, jlong handle, jfloatArray out, jint offset)
{
    // The pointer leads to four adjacent floats in the order r, g, b, a. It is used within the
    // same full expression, so it stays valid even if the colour is a temporary.
    withText(env, handle,
            [&](Text& t) { copyOut(env, t.getBackdropColor().ptr(), 4, out, offset); });
}

JNIEXPORT void JNICALL
Java_zel_libvelk_features_Text_native_1getPosition(
        JNIEnv* env, jclass, jlong handle, jfloatArray out, jint offset)
{
    // Three floats, x, y and z, so the caller's array needs room for three from offset on.
    withText(env, handle, [&](Text& t) { copyOut(env, t.getPosition().ptr(), 3, out, offset); });
}

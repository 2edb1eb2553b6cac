// The exported Text natives called directly from C++ with a fake JNIEnv, for what only it can
// show: no JNIEnv call on handle 0, the Java string's characters reaching the label, the release
// of the characters, the failure and null-string paths, and the boolean flag byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <osg/ref_ptr>
#include <osgText/Font>
#include <osgText/Text>
#include <velkfeatures/handle.h>

#include "fake_jni_env.h"
#include "features/text.h"
#include "support.h"
#include "text_lock.h"
#include "zel_libvelk_features_Feature.h"
#include "zel_libvelk_features_Text.h"

using velktest::FakeJniEnv;
using velktest::FakeString;
using zel::libvelkfeatures::Text;
using TT = osgText::Text;

namespace {

// Tests that need this font loaded skip themselves when the file cannot be opened.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

::testing::AssertionResult lockIsFree()
{
    return velktest::osgTextLockIsFree();
}

// The length comes from the iterators, so a zero character is kept as an element and does not end
// the text. A vector also lets GoogleTest print both sides when they differ.
std::vector<unsigned int> codePoints(const osgText::String& s)
{
    return std::vector<unsigned int>(s.begin(), s.end());
}

// Makes and disposes of the label through the natives themselves, as Java would, with a fake that
// counts the JNIEnv calls. The handle stands for ownership of the label.
class TextNativesTest : public ::testing::Test {
protected:
    // Declared ahead of env, which is initialised from it: members are built in the order of
    // declaration.
    FakeJniEnv fake;
    JNIEnv* env = fake.env();
    FakeString javaString; // the Java string that the natives are given
    // Refers to javaString by address, so a test can fill in javaString.utf afterwards and the
    // native still sees it.
    jstring string = velktest::toJString(&javaString);
    jlong handle = 0;
    // Borrowed from the handle and not to be used once the handle has been disposed of.
    Text* text = nullptr;

    void SetUp() override
    {
        handle = Java_zel_libvelk_features_Text_native_1createText(env, nullptr);
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on with a
        // null label.
        ASSERT_NE(0, handle);
        text = zel::libvelkfeatures::fromHandle<Text>(handle);
        // Starting from zero lets each test read the counters as absolute numbers: 1 means one
        // call by the native under test.
        ASSERT_EQ(0, fake.calls()) << "creating a label calls nothing on the JNIEnv";
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when the handle may still
        // be 0.
        if (handle) Java_zel_libvelk_features_Feature_native_1dispose(env, nullptr, handle);
    }
    // Lets the tests read osgText's own state, so that a fault in a getter of Text cannot hide a
    // fault in a native.
    TT& drawable() { return dynamic_cast<TT&>(*text->getDrawable(0)); }
};

// The first two calls pass a real string: a native that fetched the characters before looking at
// the handle would raise the call count.
TEST_F(TextNativesTest, StringNativesWithHandleZeroMakeNoCallOnTheJniEnv)
{
    javaString.utf = "ignored";
    Java_zel_libvelk_features_Text_native_1setText(env, nullptr, 0, string);
    Java_zel_libvelk_features_Text_native_1setFont(env, nullptr, 0, string);
    Java_zel_libvelk_features_Text_native_1setText(env, nullptr, 0, nullptr);
    Java_zel_libvelk_features_Text_native_1setFont(env, nullptr, 0, nullptr);
    EXPECT_EQ(0, fake.calls());
    EXPECT_TRUE(drawable().getText().empty());
}

// The modified UTF-8 bytes that a JVM hands out, and the characters the label then shows (the
// decoding itself has a table of its own).
struct BytesCase {
    const char* name;
    // Modified UTF-8 writes the character zero as C0 80, so no case holds a real zero byte and
    // c_str() passes the whole string.
    std::string bytes;
    std::vector<unsigned int> codePoints;
};
void PrintTo(const BytesCase& c, std::ostream* out)
{
    *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in ::testing::Test a
// second time, next to the one from the fixture.
class TextNativesBytesTest : public TextNativesTest,
                             public ::testing::WithParamInterface<BytesCase> {};

TEST_P(TextNativesBytesTest, SetTextPutsTheCharactersInTheLabelAndReleasesThemOnceAfterDecoding)
{
    // The pointer stays good for the whole test, since the parameter it points into outlives the
    // body.
    javaString.utf = GetParam().bytes.c_str();
    Java_zel_libvelk_features_Text_native_1setText(env, nullptr, handle, string);
    EXPECT_TRUE(lockIsFree());

    EXPECT_EQ(1, fake.getStringUTFChars);
    EXPECT_EQ(string, fake.gotString);
    EXPECT_TRUE(fake.isCopyWasNull) << "no isCopy flag is asked for";
    EXPECT_EQ(1, fake.releaseStringUTFChars);
    EXPECT_EQ(string, fake.releasedString);
    // JNI wants back the very pointer that it handed out, so the address is compared and not the
    // contents.
    EXPECT_EQ(fake.handedOut, fake.releasedChars);
    EXPECT_FALSE(fake.releasedUnknownPointer);
    EXPECT_EQ(0u, fake.outstanding());
    EXPECT_EQ(0, fake.throwNew);
    EXPECT_EQ(0, fake.findClass);

    // The release scribbles over the characters before freeing them: the label shows the
    // string's characters only if they were decoded first.
    EXPECT_EQ(GetParam().codePoints, codePoints(drawable().getText()));
}

// Only the borrowing and the release are checked, with the same strings as for the text. Nothing
// is said about which font results.
TEST_P(TextNativesBytesTest, SetFontReleasesTheCharactersOnceAfterTheCopy)
{
    javaString.utf = GetParam().bytes.c_str();
    Java_zel_libvelk_features_Text_native_1setFont(env, nullptr, handle, string);
    EXPECT_TRUE(lockIsFree());
    EXPECT_EQ(1, fake.getStringUTFChars);
    EXPECT_EQ(string, fake.gotString);
    EXPECT_EQ(1, fake.releaseStringUTFChars);
    EXPECT_EQ(string, fake.releasedString);
    EXPECT_EQ(fake.handedOut, fake.releasedChars);
    EXPECT_EQ(0u, fake.outstanding());
    EXPECT_EQ(0, fake.throwNew);
}

// Traced: C3 A9 gives (3 << 6) + 0x29 = 0xE9, and E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC. ED
// A0 BD and ED B8 80 are the surrogates D83D and DE00, which join to 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600. Two literals are split before "B" and "5" because a hex escape would swallow
// those characters as further digits.
INSTANTIATE_TEST_SUITE_P(
    Strings, TextNativesBytesTest,
    ::testing::Values(BytesCase{"Ascii", "Hello", {'H', 'e', 'l', 'l', 'o'}},
                      BytesCase{"Empty", "", {}},
                      BytesCase{"ModifiedUtf8Nul",
                                "A\xC0\x80"
                                "B",
                                {'A', 0, 'B'}},
                      BytesCase{"TwoByteCharacter", "caf\xC3\xA9", {'c', 'a', 'f', 0xE9}},
                      BytesCase{"ThreeByteCharacter",
                                "\xE2\x82\xAC"
                                "5",
                                {0x20AC, '5'}},
                      BytesCase{"SurrogatePairAsTwoThreeByteSequences",
                                "x\xED\xA0\xBD\xED\xB8\x80y",
                                {'x', 0x1F600, 'y'}},
                      BytesCase{"Long", std::string(10000, 'q'),
                                std::vector<unsigned int>(10000, 'q')}),
    [](const ::testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

TEST_F(TextNativesTest, SetFontWithATrueTypePathLoadsThatFont)
{
    if (!std::ifstream(kDejaVu).good()) GTEST_SKIP() << kDejaVu << " is not installed";
    javaString.utf = kDejaVu;
    Java_zel_libvelk_features_Text_native_1setFont(env, nullptr, handle, string);
    const osgText::Font* font = drawable().getFont();
    ASSERT_NE(nullptr, font);
    // Only the file name is looked for, so the directory that osgText reports does not matter.
    EXPECT_NE(std::string::npos, font->getFileName().find("DejaVuSans.ttf"));
    EXPECT_EQ(1, fake.releaseStringUTFChars);
}

TEST_F(TextNativesTest, WhenTheJvmSuppliesNoCharactersTheTextStaysAndNothingIsReleased)
{
    // Set through the node and not through a native, so the counters are still zero when the call
    // under test starts.
    text->setText("keep me");
    const std::vector<unsigned int> before = codePoints(drawable().getText());
    // Together the two flags play a JVM that returns null and leaves its own exception pending.
    fake.failGetStringUTFChars = true;
    fake.exceptionPending = true;
    Java_zel_libvelk_features_Text_native_1setText(env, nullptr, handle, string);
    EXPECT_TRUE(lockIsFree());
    EXPECT_EQ(1, fake.getStringUTFChars);
    // No pointer was handed out, so there is nothing to give back.
    EXPECT_EQ(0, fake.releaseStringUTFChars);
    EXPECT_EQ(0, fake.throwNew) << "the JVM's own exception is left to reach Java";
    EXPECT_EQ(0, fake.findClass);
    EXPECT_EQ(before, codePoints(drawable().getText()));
}

TEST_F(TextNativesTest, WhenTheJvmSuppliesNoCharactersTheFontStaysAndNothingIsReleased)
{
    if (!std::ifstream(kDejaVu).good()) GTEST_SKIP() << kDejaVu << " is not installed";
    text->setFont(kDejaVu);
    const osgText::Font* before = drawable().getFont();
    // Without a loaded font the last comparison could hold between two null pointers and prove
    // nothing.
    ASSERT_NE(nullptr, before);
    fake.failGetStringUTFChars = true;
    fake.exceptionPending = true;
    Java_zel_libvelk_features_Text_native_1setFont(env, nullptr, handle, string);
    EXPECT_EQ(1, fake.getStringUTFChars);
    EXPECT_EQ(0, fake.releaseStringUTFChars);
    EXPECT_EQ(0, fake.throwNew);
    EXPECT_EQ(before, drawable().getFont());
}

TEST_F(TextNativesTest, ANullJavaStringSetsTheEmptyTextWithoutAskingTheJvm)
{
    text->setText("old");
    // Makes sure there is a text to clear, or the emptiness checked below would mean nothing.
    ASSERT_FALSE(drawable().getText().empty());
    Java_zel_libvelk_features_Text_native_1setText(env, nullptr, handle, nullptr);
    EXPECT_TRUE(drawable().getText().empty());
    EXPECT_EQ(0, fake.calls());
    EXPECT_TRUE(lockIsFree());
}

TEST_F(TextNativesTest, ANullJavaStringAsFontGivesTheDefaultFontWithoutAskingTheJvm)
{
    const osgText::Font* defaultFont = drawable().getFont();
    // If the file is absent the label simply keeps its default font, and the test still checks
    // that the JVM is not asked.
    if (std::ifstream(kDejaVu).good()) text->setFont(kDejaVu);
    Java_zel_libvelk_features_Text_native_1setFont(env, nullptr, handle, nullptr);
    EXPECT_EQ(defaultFont, drawable().getFont());
    EXPECT_EQ(0, fake.calls());
}

class TextNativesFlagTest : public TextNativesTest,
                            public ::testing::WithParamInterface<unsigned int> {};

TEST_P(TextNativesFlagTest, AutoRotateIsOnForAnyNonZeroFlagByte)
{
    // jboolean is an unsigned byte, so the values 0 to 255 pass through this cast unchanged.
    const jboolean flag = static_cast<jboolean>(GetParam());
    const bool on = flag != 0;
    // Starts from the opposite state, so the native has to act. With byte 2 the label starts off
    // and must end on; a native that compared the flag with JNI_TRUE, which is 1, would leave it
    // off.
    text->setAutoRotateToScreen(!on);
    Java_zel_libvelk_features_Text_native_1setAutoRotateToScreen(env, nullptr, handle, flag);
    EXPECT_EQ(on, drawable().getAutoRotateToScreen());
    EXPECT_EQ(0, fake.calls());
    EXPECT_TRUE(lockIsFree());
}

// 1 and 0 are the bytes JNI defines; 2 and 255 are non-zero bytes that must count as on too.
INSTANTIATE_TEST_SUITE_P(Flags, TextNativesFlagTest, ::testing::Values(1u, 2u, 255u, 0u),
                         [](const ::testing::TestParamInfo<unsigned int>& info) {
                             return "Byte" + std::to_string(info.param);
                         });

} // namespace

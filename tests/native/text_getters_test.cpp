// Each getter of Text reads its osgText drawable: a value set on the drawable itself, as native
// code may set it, is what the getter reports, and each getter reads its own property.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <osg/ref_ptr>
#include <osgText/Font>
#include <osgText/Text>

#include "features/text.h"
#include "support.h"
#include "text_lock.h"

using zel::libvelkfeatures::Text;
using TT = osgText::Text;

namespace {

// The cast is to a reference, so a first drawable of any other type throws std::bad_cast and fails
// the test at once. The result owns nothing: it is good only while the caller's node, or another
// reference, keeps the drawable alive.
osgText::Text& drawableOf(Text& text)
{
    return dynamic_cast<osgText::Text&>(*text.getDrawable(0));
}

// One property set on the drawable, and what the node's getter must report of it.
struct GetterCase {
    // Also the last part of the generated test's name, so it must be unique in the list and hold
    // only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Runs while the test holds the osgText lock, so it must touch only the drawable. A node
    // operation that takes the same lock would block on its own thread.
    std::function<void(TT&)> set;
    // Runs after the lock has been given back, so a getter is free to take it.
    std::function<void(const Text&)> check;
};
// GoogleTest finds this through the namespace of GetterCase. Without it a failure would print the
// raw bytes of the struct.
void PrintTo(const GetterCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextGetterTest : public ::testing::TestWithParam<GetterCase> {};

} // namespace

// The value is written behind the node's back and read through the node, so a getter that answered
// from a copy kept in the node would fail here.
TEST_P(TextGetterTest, ReportsWhatTheDrawableHolds)
{
    osg::ref_ptr<Text> text = new Text;
    {
        // The inner block ends the lock before check runs. std::mutex is not recursive, so a
        // getter that locks it must not be called from this scope.
        std::lock_guard<std::mutex> lock(Text::osgTextMutex());
        GetParam().set(drawableOf(*text));
    }
    GetParam().check(*text);
    EXPECT_TRUE(velktest::osgTextLockIsFree());
}

// The values differ from osgText's defaults, so a getter that missed the drawable could not pass
// by luck. Where a case covers two properties the two values differ as well, 3.5 and 0.25 for
// example, which shows up getters that were swapped.
INSTANTIATE_TEST_SUITE_P(
    Getters, TextGetterTest,
    ::testing::Values(
        GetterCase{"Text",
                   [](TT& d) {
                       osgText::String points;
                       // The zero in the middle would cut the text short if it passed through a C
                       // string, and 0x1F600 does not fit in 16 bits.
                       points.assign({'Z', 0xFC, 0, 0x6771, 0x1F600});
                       d.setText(points);
                   },
                   [](const Text& t) {
                       // begin() and end() come from two separate calls, so both calls must return
                       // the same string object, not a copy each.
                       EXPECT_EQ((std::vector<unsigned int>{'Z', 0xFC, 0, 0x6771, 0x1F600}),
                                 std::vector<unsigned int>(t.getText().begin(), t.getText().end()));
                   }},
        GetterCase{"CharacterHeightAndAspectRatio", [](TT& d) { d.setCharacterSize(3.5f, 0.25f); },
                   [](const Text& t) {
                       EXPECT_EQ(t.getCharacterHeight(), 3.5f);
                       EXPECT_EQ(t.getCharacterAspectRatio(), 0.25f);
                   }},
        GetterCase{"CharacterSizeMode", [](TT& d) { d.setCharacterSizeMode(TT::SCREEN_COORDS); },
                   [](const Text& t) { EXPECT_EQ(t.getCharacterSizeMode(), TT::SCREEN_COORDS); }},
        GetterCase{"MaximumWidthAndHeight",
                   [](TT& d) {
                       // The negative height must come back as it is, neither clamped nor turned
                       // positive.
                       d.setMaximumWidth(6.5f);
                       d.setMaximumHeight(-2.0f);
                   },
                   [](const Text& t) {
                       EXPECT_EQ(t.getMaximumWidth(), 6.5f);
                       EXPECT_EQ(t.getMaximumHeight(), -2.0f);
                   }},
        GetterCase{"Layout", [](TT& d) { d.setLayout(TT::VERTICAL); },
                   [](const Text& t) { EXPECT_EQ(t.getLayout(), TT::VERTICAL); }},
        GetterCase{"Alignment", [](TT& d) { d.setAlignment(TT::RIGHT_BOTTOM_BASE_LINE); },
                   [](const Text& t) { EXPECT_EQ(t.getAlignment(), TT::RIGHT_BOTTOM_BASE_LINE); }},
        GetterCase{"AxisAlignment", [](TT& d) { d.setAxisAlignment(TT::REVERSED_YZ_PLANE); },
                   [](const Text& t) { EXPECT_EQ(t.getAxisAlignment(), TT::REVERSED_YZ_PLANE); }},
        GetterCase{"AutoRotateToScreen", [](TT& d) { d.setAutoRotateToScreen(true); },
                   [](const Text& t) { EXPECT_TRUE(t.getAutoRotateToScreen()); }},
        GetterCase{"BackdropOffset", [](TT& d) { d.setBackdropOffset(0.25f, -0.125f); },
                   [](const Text& t) {
                       EXPECT_EQ(t.getBackdropHorizontalOffset(), 0.25f);
                       EXPECT_EQ(t.getBackdropVerticalOffset(), -0.125f);
                   }},
        GetterCase{"Position", [](TT& d) { d.setPosition(osg::Vec3(1, -2, 3)); },
                   [](const Text& t) { EXPECT_EQ(t.getPosition(), osg::Vec3(1, -2, 3)); }},
        GetterCase{"BackdropType", [](TT& d) { d.setBackdropType(TT::DROP_SHADOW_TOP_LEFT); },
                   [](const Text& t) { EXPECT_EQ(t.getBackdropType(), TT::DROP_SHADOW_TOP_LEFT); }},
        GetterCase{"BackdropColor",
                   [](TT& d) { d.setBackdropColor(osg::Vec4(0.1f, 0.2f, 0.3f, 0.4f)); },
                   [](const Text& t) {
                       // 0.1f has no exact binary form, yet exact equality holds: both sides round
                       // the same literals and the colour is only passed along.
                       EXPECT_EQ(t.getBackdropColor(), osg::Vec4(0.1f, 0.2f, 0.3f, 0.4f));
                   }}),
    [](const ::testing::TestParamInfo<GetterCase>& info) { return std::string(info.param.name); });

// The expected values come from a fresh osgText drawable instead of constants, so the test follows
// whatever defaults the library has and fails only if the node alters one.
TEST(TextGetters, ANewLabelReportsOsgTextsDefaults)
{
    osg::ref_ptr<Text> text = new Text;
    osg::ref_ptr<TT> fresh = new TT;
    EXPECT_TRUE(text->getText().empty());
    EXPECT_EQ(text->getFont(), "") << "a new label draws with osgText's default font";
    EXPECT_EQ(text->getCharacterHeight(), fresh->getCharacterHeight());
    EXPECT_EQ(text->getCharacterAspectRatio(), fresh->getCharacterAspectRatio());
    EXPECT_EQ(text->getCharacterSizeMode(), fresh->getCharacterSizeMode());
    EXPECT_EQ(text->getMaximumWidth(), fresh->getMaximumWidth());
    EXPECT_EQ(text->getMaximumHeight(), fresh->getMaximumHeight());
    EXPECT_EQ(text->getLayout(), fresh->getLayout());
    EXPECT_EQ(text->getAlignment(), fresh->getAlignment());
    EXPECT_EQ(text->getAxisAlignment(), fresh->getAxisAlignment());
    EXPECT_EQ(text->getAutoRotateToScreen(), fresh->getAutoRotateToScreen());
    EXPECT_EQ(text->getPosition(), fresh->getPosition());
    EXPECT_EQ(text->getBackdropType(), fresh->getBackdropType());
    EXPECT_EQ(text->getBackdropHorizontalOffset(), fresh->getBackdropHorizontalOffset());
    EXPECT_EQ(text->getBackdropVerticalOffset(), fresh->getBackdropVerticalOffset());
    EXPECT_EQ(text->getBackdropColor(), fresh->getBackdropColor());
}

TEST(TextGetters, TheFontIsTheFileOsgTextLoadedAndTheLockIsTakenAndGivenBack)
{
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    osg::ref_ptr<Text> text = new Text;
    // The name goes in through the node here; further down the font is changed on the drawable
    // itself. The getter has to follow both.
    text->setFont(dejavu);
    EXPECT_EQ(text->getFont(), dejavu);
    EXPECT_TRUE(velktest::osgTextLockIsFree());
    {
        std::lock_guard<std::mutex> lock(Text::osgTextMutex());
        // The cast names the overload that takes a font object instead of a file name. A null font
        // puts osgText's default back.
        drawableOf(*text).setFont(static_cast<osgText::Font*>(nullptr));
    }
    EXPECT_EQ(text->getFont(), "") << "after the drawable went back to the default font";
}

// A new Text, each setter reaching the osgText drawable, the character size rules, the
// live colour reference, ownership of the drawable, and the osgText lock: taken by every operation
// that calls into osgText, and free afterwards.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <osg/ref_ptr>
#include <osgText/Text>

#include "features/text.h"
#include "support.h"
#include "text_lock.h"

using velktest::DeletionWatch;
using zel::libvelkfeatures::Text;
using TT = osgText::Text;

namespace {

// Gives the tests the drawable itself, for reading results and for changes that bypass the node. A
// first drawable of another type throws std::bad_cast. The reference keeps nothing alive.
osgText::Text& drawableOf(Text& text)
{
    return dynamic_cast<osgText::Text&>(*text.getDrawable(0));
}

::testing::AssertionResult lockIsFree()
{
    return velktest::osgTextLockIsFree();
}

// Copies the characters out, so the result stays as it was when the drawable's text changes later.
// Zero characters are kept as elements.
std::vector<unsigned int> codePoints(const osgText::String& s)
{
    return std::vector<unsigned int>(s.begin(), s.end());
}

/** Every property that Text can set, as the drawable reports it. */
struct Snapshot {
    // Snapshot is filled by position in of(), so these fields and that list must stay in the same
    // order. Swapping two of the floats in one place only would still compile.
    float height, aspect, maxWidth, maxHeight;
    TT::CharacterSizeMode mode;
    TT::Layout layout;
    TT::AlignmentType alignment;
    TT::AxisAlignment axis;
    bool autoRotate;
    osg::Vec3 position;
    osg::Vec4 colour, backdropColour;
    TT::BackdropType backdrop;
    float backdropH, backdropV;
    // A copy, not a reference: a snapshot taken before a change must not follow the change.
    std::vector<unsigned int> text;
    // Compared by address and not owned, so it tells whether the drawable still uses the same font
    // object.
    const osgText::Font* font;

    // Reads the drawable directly and not through the getters of Text, so the comparisons do not
    // depend on them.
    static Snapshot of(const TT& d)
    {
        return Snapshot{d.getCharacterHeight(),
                        d.getCharacterAspectRatio(),
                        d.getMaximumWidth(),
                        d.getMaximumHeight(),
                        d.getCharacterSizeMode(),
                        d.getLayout(),
                        d.getAlignment(),
                        d.getAxisAlignment(),
                        d.getAutoRotateToScreen(),
                        d.getPosition(),
                        d.getColor(),
                        d.getBackdropColor(),
                        d.getBackdropType(),
                        d.getBackdropHorizontalOffset(),
                        d.getBackdropVerticalOffset(),
                        codePoints(d.getText()),
                        d.getFont()};
    }
};

// The mode is left out because one caller changes it on purpose; callers compare it themselves
// where it matters. The floats are compared exactly, as they are only stored and read back. A
// field added to Snapshot needs a line here too, or a change in it goes unnoticed.
void expectSameExceptMode(const Snapshot& a, const Snapshot& b)
{
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.aspect, b.aspect);
    EXPECT_EQ(a.maxWidth, b.maxWidth);
    EXPECT_EQ(a.maxHeight, b.maxHeight);
    EXPECT_EQ(a.layout, b.layout);
    EXPECT_EQ(a.alignment, b.alignment);
    EXPECT_EQ(a.axis, b.axis);
    EXPECT_EQ(a.autoRotate, b.autoRotate);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.colour, b.colour);
    EXPECT_EQ(a.backdropColour, b.backdropColour);
    EXPECT_EQ(a.backdrop, b.backdrop);
    EXPECT_EQ(a.backdropH, b.backdropH);
    EXPECT_EQ(a.backdropV, b.backdropV);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.font, b.font);
}

TEST(TextNew, HasExactlyOneDrawableAnOsgTextWithItsDefaults)
{
    osg::ref_ptr<Text> text = new Text;
    EXPECT_TRUE(lockIsFree());
    // Fatal on failure, because the next line takes the first drawable.
    ASSERT_EQ(1u, text->getNumDrawables());
    // The pointer form of the cast gives null for another type, which the next assertion reports,
    // where the reference form in drawableOf would throw.
    osgText::Text* drawable = dynamic_cast<osgText::Text*>(text->getDrawable(0));
    ASSERT_NE(nullptr, drawable);

    osg::ref_ptr<osgText::Text> fresh = new osgText::Text;
    const Snapshot mine = Snapshot::of(*drawable), defaults = Snapshot::of(*fresh);
    expectSameExceptMode(defaults, mine);
    // Needed on its own, since expectSameExceptMode does not look at the mode.
    EXPECT_EQ(defaults.mode, mine.mode);
    EXPECT_EQ(nullptr, text->getStateSet());
    // The local variable is a plain pointer and adds nothing to the count.
    EXPECT_EQ(2, drawable->referenceCount()) << "held by _text and by the drawable list";
}

TEST(TextNew, GetColorIsTheDrawablesDefaultColourByLiveReference)
{
    osg::ref_ptr<Text> text = new Text;
    osgText::Text& drawable = drawableOf(*text);
    // Must stay bound as a reference. A copy would still hold the old colour after the two changes
    // below.
    const osg::Vec4& colour = text->getColor();
    // Comparing addresses shows that the node hands out the drawable's own colour and not an equal
    // one stored elsewhere.
    EXPECT_EQ(&drawable.getColor(), &colour);
    osg::ref_ptr<osgText::Text> fresh = new osgText::Text;
    EXPECT_EQ(fresh->getColor(), colour);

    text->setColor(osg::Vec4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(osg::Vec4(0.1f, 0.2f, 0.3f, 0.4f), colour);
    // This change bypasses the node, so the new value is visible only if the reference leads into
    // the drawable.
    drawable.setColor(osg::Vec4(0.9f, 0.8f, 0.7f, 0.6f));
    EXPECT_EQ(osg::Vec4(0.9f, 0.8f, 0.7f, 0.6f), colour) << "whoever set it";
    EXPECT_TRUE(lockIsFree());
}

// One setter call on the node, and what the drawable must then report.
struct SetterCase {
    // Used in the generated test's name as well, hence unique and made of letters and digits only.
    const char* name;
    // Called with the lock free: the setters take it themselves, and the calling thread must not
    // own it already.
    std::function<void(Text&)> set;
    // Takes the osgText drawable and not the node, so a setter is judged by what osgText holds,
    // whatever the node's getters say.
    std::function<void(const TT&)> check;
};
void PrintTo(const SetterCase& c, std::ostream* out)
{
    *out << c.name;
}

// Both tests below run over the same list, so each case is tried on a new label and again on one
// that has already been changed.
class TextSetterTest : public ::testing::TestWithParam<SetterCase> {};

TEST_P(TextSetterTest, ReachesTheDrawable)
{
    osg::ref_ptr<Text> text = new Text;
    GetParam().set(*text);
    EXPECT_TRUE(lockIsFree());
    GetParam().check(drawableOf(*text));
    // The node keeps no copy: the drawable is still its only one.
    EXPECT_EQ(1u, text->getNumDrawables());
}

TEST_P(TextSetterTest, ReachesTheDrawableAfterOtherChangesToo)
{
    osg::ref_ptr<Text> text = new Text;
    text->setText("before");
    text->setCharacterSize(3.0f);
    text->setPosition(osg::Vec3(-1, -1, -1));
    GetParam().set(*text);
    GetParam().check(drawableOf(*text));
    EXPECT_TRUE(lockIsFree());
}

// An integer that names no enumerator goes on unchanged. The cases stay within each enumeration's
// range of values (the smallest bit-field that holds its enumerators): beyond it the cast itself is
// undefined in C++, and UndefinedBehaviorSanitizer rejects reading such a value back.
// AxisAlignment's enumerators fill its range 0..7, so it has no such value.
template <class E> E as(int value)
{
    // The list passes 3 for CharacterSizeMode and Layout, whose enumerators run from 0 to 2 and
    // need two bits, giving a range of 0..3. It passes 15 for AlignmentType and BackdropType,
    // which need four bits, giving 0..15.
    return static_cast<E>(value);
}

// Each row pairs a call on the node with a reading of the drawable. Values that an application
// would seldom use, such as negative sizes, colours outside 0..1 and unnamed enumerators, are
// there to show that the node passes its arguments on without checking or clamping them. A setter
// that gains a range check will fail its row.
INSTANTIATE_TEST_SUITE_P(
    Setters, TextSetterTest,
    ::testing::Values(
        SetterCase{
            "SetText", [](Text& t) { t.setText("Hello, world"); },
            [](const TT& d) { EXPECT_EQ("Hello, world", d.getText().createUTF8EncodedString()); }},
        SetterCase{"SetEmptyText", [](Text& t) { t.setText(""); },
                   [](const TT& d) { EXPECT_TRUE(d.getText().empty()); }},
        SetterCase{
            "SetTextBytesOneCharacterEach", [](Text& t) { t.setText("Z\xC3\xBC"); },
            [](const TT& d) {
                // The bytes C3 BC are one character in UTF-8, but the plain string overload is
                // expected to make a character of each byte: three in all, not two.
                EXPECT_EQ((std::vector<unsigned int>{'Z', 0xC3, 0xBC}), codePoints(d.getText()));
            }},
        SetterCase{"SetTextCodePoints",
                   [](Text& t) {
                       osgText::String points;
                       // Already decoded characters must arrive one for one, including the zero in
                       // the middle and 0x1F600, which is too large for 16 bits.
                       points.assign({'Z', 0xFC, 0, 0x6771, 0x1F600});
                       t.setText(points);
                   },
                   [](const TT& d) {
                       EXPECT_EQ((std::vector<unsigned int>{'Z', 0xFC, 0, 0x6771, 0x1F600}),
                                 codePoints(d.getText()));
                   }},
        SetterCase{"SetCharacterSize", [](Text& t) { t.setCharacterSize(12.5f); },
                   [](const TT& d) {
                       EXPECT_EQ(12.5f, d.getCharacterHeight());
                       // A new drawable has this ratio anyway. That the setter really writes it is
                       // shown by the TextCharacterSize test that starts from a ratio of 2.
                       EXPECT_EQ(1.0f, d.getCharacterAspectRatio());
                   }},
        SetterCase{"SetCharacterSizeNegative", [](Text& t) { t.setCharacterSize(-2.0f); },
                   [](const TT& d) { EXPECT_EQ(-2.0f, d.getCharacterHeight()); }},
        SetterCase{"SetCharacterSizeModeScreen",
                   [](Text& t) { t.setCharacterSizeMode(TT::SCREEN_COORDS); },
                   [](const TT& d) { EXPECT_EQ(TT::SCREEN_COORDS, d.getCharacterSizeMode()); }},
        SetterCase{"SetCharacterSizeModeCapped",
                   [](Text& t) {
                       t.setCharacterSizeMode(
                           TT::OBJECT_COORDS_WITH_MAXIMUM_SCREEN_SIZE_CAPPED_BY_FONT_HEIGHT);
                   },
                   [](const TT& d) {
                       EXPECT_EQ(TT::OBJECT_COORDS_WITH_MAXIMUM_SCREEN_SIZE_CAPPED_BY_FONT_HEIGHT,
                                 d.getCharacterSizeMode());
                   }},
        SetterCase{"SetCharacterSizeModeNamingNoEnumerator",
                   [](Text& t) { t.setCharacterSizeMode(as<TT::CharacterSizeMode>(3)); },
                   [](const TT& d) { EXPECT_EQ(3, static_cast<int>(d.getCharacterSizeMode())); }},
        SetterCase{"SetMaximumWidth", [](Text& t) { t.setMaximumWidth(40.25f); },
                   [](const TT& d) {
                       EXPECT_EQ(40.25f, d.getMaximumWidth());
                       // The other maximum must keep its default of 0, which catches a setter that
                       // writes the wrong one or both.
                       EXPECT_EQ(0.0f, d.getMaximumHeight());
                   }},
        SetterCase{"SetMaximumHeight", [](Text& t) { t.setMaximumHeight(17.5f); },
                   [](const TT& d) {
                       EXPECT_EQ(17.5f, d.getMaximumHeight());
                       EXPECT_EQ(0.0f, d.getMaximumWidth());
                   }},
        SetterCase{"SetMaximumWidthNegative", [](Text& t) { t.setMaximumWidth(-1.0f); },
                   [](const TT& d) { EXPECT_EQ(-1.0f, d.getMaximumWidth()); }},
        SetterCase{"SetLayoutVertical", [](Text& t) { t.setLayout(TT::VERTICAL); },
                   [](const TT& d) { EXPECT_EQ(TT::VERTICAL, d.getLayout()); }},
        SetterCase{"SetLayoutRightToLeft", [](Text& t) { t.setLayout(TT::RIGHT_TO_LEFT); },
                   [](const TT& d) { EXPECT_EQ(TT::RIGHT_TO_LEFT, d.getLayout()); }},
        SetterCase{"SetLayoutNamingNoEnumerator", [](Text& t) { t.setLayout(as<TT::Layout>(3)); },
                   [](const TT& d) { EXPECT_EQ(3, static_cast<int>(d.getLayout())); }},
        SetterCase{"SetAlignmentCenterCenter", [](Text& t) { t.setAlignment(TT::CENTER_CENTER); },
                   [](const TT& d) { EXPECT_EQ(TT::CENTER_CENTER, d.getAlignment()); }},
        SetterCase{"SetAlignmentRightBottomBaseLine",
                   [](Text& t) { t.setAlignment(TT::RIGHT_BOTTOM_BASE_LINE); },
                   [](const TT& d) { EXPECT_EQ(TT::RIGHT_BOTTOM_BASE_LINE, d.getAlignment()); }},
        SetterCase{"SetAlignmentNamingNoEnumerator",
                   [](Text& t) { t.setAlignment(as<TT::AlignmentType>(15)); },
                   [](const TT& d) { EXPECT_EQ(15, static_cast<int>(d.getAlignment())); }},
        SetterCase{"SetAxisAlignmentScreen", [](Text& t) { t.setAxisAlignment(TT::SCREEN); },
                   [](const TT& d) { EXPECT_EQ(TT::SCREEN, d.getAxisAlignment()); }},
        SetterCase{"SetAxisAlignmentXZ", [](Text& t) { t.setAxisAlignment(TT::XZ_PLANE); },
                   [](const TT& d) { EXPECT_EQ(TT::XZ_PLANE, d.getAxisAlignment()); }},
        SetterCase{"SetAutoRotateToScreenOn", [](Text& t) { t.setAutoRotateToScreen(true); },
                   [](const TT& d) { EXPECT_TRUE(d.getAutoRotateToScreen()); }},
        SetterCase{"SetAutoRotateToScreenOnThenOff",
                   [](Text& t) {
                       // Turned on first because off is the starting state: a single call with
                       // false would pass even if it never reached the drawable.
                       t.setAutoRotateToScreen(true);
                       t.setAutoRotateToScreen(false);
                   },
                   [](const TT& d) { EXPECT_FALSE(d.getAutoRotateToScreen()); }},
        SetterCase{"SetPosition", [](Text& t) { t.setPosition(osg::Vec3(1.5f, -2.5f, 3.25f)); },
                   [](const TT& d) { EXPECT_EQ(osg::Vec3(1.5f, -2.5f, 3.25f), d.getPosition()); }},
        SetterCase{"SetColor", [](Text& t) { t.setColor(osg::Vec4(0.1f, 0.2f, 0.3f, 0.4f)); },
                   [](const TT& d) { EXPECT_EQ(osg::Vec4(0.1f, 0.2f, 0.3f, 0.4f), d.getColor()); }},
        SetterCase{"SetColorUnclamped", [](Text& t) { t.setColor(osg::Vec4(-1, 2, 3, -4)); },
                   [](const TT& d) { EXPECT_EQ(osg::Vec4(-1, 2, 3, -4), d.getColor()); }},
        SetterCase{"SetBackdropTypeOutline", [](Text& t) { t.setBackdropType(TT::OUTLINE); },
                   [](const TT& d) { EXPECT_EQ(TT::OUTLINE, d.getBackdropType()); }},
        SetterCase{"SetBackdropTypeDropShadowTopLeft",
                   [](Text& t) { t.setBackdropType(TT::DROP_SHADOW_TOP_LEFT); },
                   [](const TT& d) { EXPECT_EQ(TT::DROP_SHADOW_TOP_LEFT, d.getBackdropType()); }},
        SetterCase{"SetBackdropTypeNamingNoEnumerator",
                   [](Text& t) { t.setBackdropType(as<TT::BackdropType>(15)); },
                   [](const TT& d) { EXPECT_EQ(15, static_cast<int>(d.getBackdropType())); }},
        SetterCase{"SetBackdropOffsetHorizontalThenVertical",
                   [](Text& t) { t.setBackdropOffset(0.125f, -0.375f); },
                   [](const TT& d) {
                       // The two offsets differ in size and sign, so arguments passed in the wrong
                       // order are caught.
                       EXPECT_EQ(0.125f, d.getBackdropHorizontalOffset());
                       EXPECT_EQ(-0.375f, d.getBackdropVerticalOffset());
                   }},
        SetterCase{"SetBackdropColor",
                   [](Text& t) { t.setBackdropColor(osg::Vec4(0.9f, 0.7f, 0.5f, 0.3f)); },
                   [](const TT& d) {
                       EXPECT_EQ(osg::Vec4(0.9f, 0.7f, 0.5f, 0.3f), d.getBackdropColor());
                   }}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.name); });

TEST(TextCharacterSize, ForcesAspectRatioOneEvenAfterAnotherWasSetOnTheDrawable)
{
    osg::ref_ptr<Text> text = new Text;
    osgText::Text& drawable = drawableOf(*text);
    // Set on the drawable because the node's setter takes only a height. The ratio has to differ
    // from 1 for the test to show anything.
    drawable.setCharacterSize(5.0f, 2.0f);
    // Confirms the starting point; otherwise the final ratio of 1 might be one that was there all
    // along.
    ASSERT_EQ(2.0f, drawable.getCharacterAspectRatio());
    text->setCharacterSize(8.0f);
    EXPECT_EQ(8.0f, drawable.getCharacterHeight());
    EXPECT_EQ(1.0f, drawable.getCharacterAspectRatio());
    EXPECT_TRUE(lockIsFree());
}

// Storing a new height is not enough: the glyph positions must be worked out again. The size of
// the text's bounding box shows whether that happened.
TEST(TextCharacterSize, LaysTheGlyphsOutAgainAtTheNewSize)
{
    osg::ref_ptr<Text> text = new Text;
    text->setText("WWW");
    text->setCharacterSize(1.0f);
    // A copy of the box, so the second layout cannot change the first measurement.
    const osg::BoundingBox small = drawableOf(*text).computeBoundingBox();
    text->setCharacterSize(10.0f);
    const osg::BoundingBox large = drawableOf(*text).computeBoundingBox();
    // A box around no glyphs is not valid and its width means nothing, so this is settled before
    // any subtraction.
    ASSERT_TRUE(small.valid());
    ASSERT_TRUE(large.valid());
    // Only growth is required, not a factor of ten, so the test does not depend on the exact
    // metrics of the font.
    EXPECT_GT(large.xMax() - large.xMin(), small.xMax() - small.xMin());
}

TEST(TextCharacterSizeMode, ChangesTheModeAndNothingElse)
{
    osg::ref_ptr<Text> text = new Text;
    // The properties set from here on get values other than osgText's defaults, so a mode change
    // that reset one of them would show up as a difference.
    text->setText("mode");
    text->setCharacterSize(4.0f);
    text->setMaximumWidth(30.0f);
    text->setMaximumHeight(20.0f);
    text->setLayout(TT::RIGHT_TO_LEFT);
    text->setAlignment(TT::CENTER_TOP);
    text->setAxisAlignment(TT::YZ_PLANE);
    text->setAutoRotateToScreen(true);
    text->setPosition(osg::Vec3(1, 2, 3));
    text->setColor(osg::Vec4(0.5f, 0.5f, 0.5f, 1));
    text->setBackdropType(TT::OUTLINE);
    text->setBackdropOffset(0.2f, 0.3f);
    text->setBackdropColor(osg::Vec4(0, 0, 0, 0.5f));
    osgText::Text& drawable = drawableOf(*text);
    // Has to come after the node's setCharacterSize, which forces the ratio to 1. With 1 in place,
    // a mode change that reset the ratio could not be told from one that kept it.
    drawable.setCharacterSize(4.0f, 1.5f);

    // The label starts in OBJECT_COORDS, so with that mode last every round is a real change of
    // mode.
    for (TT::CharacterSizeMode mode :
         {TT::SCREEN_COORDS, TT::OBJECT_COORDS_WITH_MAXIMUM_SCREEN_SIZE_CAPPED_BY_FONT_HEIGHT,
          TT::OBJECT_COORDS}) {
        // Adds the mode's number to any failure inside the loop, as the expectations in the helper
        // do not name it.
        SCOPED_TRACE(mode);
        // Taken afresh in each round, so a failure points to the mode change that caused it and
        // not to an earlier one.
        const Snapshot before = Snapshot::of(drawable);
        text->setCharacterSizeMode(mode);
        EXPECT_TRUE(lockIsFree());
        const Snapshot after = Snapshot::of(drawable);
        EXPECT_EQ(mode, after.mode);
        expectSameExceptMode(before, after);
        EXPECT_EQ(1.5f, after.aspect) << "the aspect ratio is not reset by a mode change";
    }
}

TEST(TextOwnership, ReleasingTheLastReferenceDeletesTheDrawable)
{
    Text* text = new Text;
    // Counted by hand so that the unref() below is plainly the last one: the count goes from 0 to
    // 1 here and back to 0 there, which deletes the node.
    text->ref();
    // Both watches are set up while the objects are alive, and the node is not touched again after
    // unref().
    DeletionWatch nodeWatch(text);
    DeletionWatch drawableWatch(text->getDrawable(0));
    text->unref();
    EXPECT_TRUE(nodeWatch.deleted());
    // The node holds its drawable twice, through _text and through the drawable list, and both
    // references must go for the drawable to be deleted.
    EXPECT_TRUE(drawableWatch.deleted());
    EXPECT_TRUE(lockIsFree());
}

TEST(TextOwnership, ADrawableHeldElsewhereOutlivesTheNodeWithItsState)
{
    osg::ref_ptr<osgText::Text> drawable;
    {
        osg::ref_ptr<Text> text = new Text;
        text->setText("kept");
        text->setColor(osg::Vec4(0, 1, 0, 1));
        // Adds a third reference to the two held by the node. This is the one that keeps the
        // drawable alive when the node goes.
        drawable = &drawableOf(*text);
        DeletionWatch nodeWatch(text.get());
        // Drops the only reference to the node, and the watch then confirms that the node is
        // really gone before the drawable is examined.
        text = nullptr;
        ASSERT_TRUE(nodeWatch.deleted());
    }
    EXPECT_TRUE(lockIsFree());
    // Down from 3 to 1: the node has given up both of its references and only the variable in this
    // test is left.
    EXPECT_EQ(1, drawable->referenceCount());
    EXPECT_EQ("kept", drawable->getText().createUTF8EncodedString());
    EXPECT_EQ(osg::Vec4(0, 1, 0, 1), drawable->getColor());
}

TEST(TextOwnership, ADrawableRemovedFromTheNodeStillTakesTheSetters)
{
    osg::ref_ptr<Text> text = new Text;
    // Held here as well, so that the checks at the end read a living drawable whatever the removal
    // does to the count.
    osg::ref_ptr<osgText::Text> drawable = &drawableOf(*text);
    // Takes away the list's reference only. The setters must therefore work through the node's own
    // member and not by asking for the first drawable.
    text->removeDrawable(drawable.get());
    ASSERT_EQ(0u, text->getNumDrawables());
    text->setPosition(osg::Vec3(4, 5, 6));
    EXPECT_EQ(osg::Vec3(4, 5, 6), drawable->getPosition());
    // The same address again: the getter follows the member too.
    EXPECT_EQ(&drawable->getColor(), &text->getColor());
}

TEST(TextLock, IsFreeAfterEveryOperation)
{
    osg::ref_ptr<Text> text = new Text;
    ASSERT_TRUE(lockIsFree());
    // The order matters at the end: "destroy" clears the pointer that the other operations use, so
    // a new entry belongs before it. The operations all act on one label, each on whatever state
    // the earlier ones left.
    const std::vector<std::pair<const char*, std::function<void()>>> ops{
        {"setText", [&] { text->setText("x"); }},
        {"setText(String)", [&] { text->setText(osgText::String("y")); }},
        {"setFont", [&] { text->setFont(""); }},
        {"setCharacterSize", [&] { text->setCharacterSize(2); }},
        {"setCharacterSizeMode", [&] { text->setCharacterSizeMode(TT::SCREEN_COORDS); }},
        {"setMaximumWidth", [&] { text->setMaximumWidth(2); }},
        {"setMaximumHeight", [&] { text->setMaximumHeight(2); }},
        {"setLayout", [&] { text->setLayout(TT::VERTICAL); }},
        {"setAlignment", [&] { text->setAlignment(TT::CENTER_CENTER); }},
        {"setAxisAlignment", [&] { text->setAxisAlignment(TT::SCREEN); }},
        {"setAutoRotateToScreen", [&] { text->setAutoRotateToScreen(true); }},
        {"setPosition", [&] { text->setPosition(osg::Vec3(1, 1, 1)); }},
        {"setColor", [&] { text->setColor(osg::Vec4(1, 1, 1, 1)); }},
        {"getColor", [&] { (void)text->getColor(); }},
        {"setBackdropType", [&] { text->setBackdropType(TT::OUTLINE); }},
        {"setBackdropOffset", [&] { text->setBackdropOffset(1, 1); }},
        {"setBackdropColor", [&] { text->setBackdropColor(osg::Vec4(1, 1, 1, 1)); }},
        {"destroy", [&] { text = nullptr; }},
    };
    for (const auto& op : ops) {
        // The probe follows each single operation, so the message can name the one that kept the
        // lock.
        op.second();
        EXPECT_TRUE(lockIsFree()) << "after " << op.first;
    }
}

/** Each operation that calls into osgText, run on another thread while this one holds the lock:
 *  it must still be waiting after 100 ms, and finish once the lock is given back. A read that
 *  takes no lock is the control: it must finish while the lock is held, so that the test is seen
 *  to notice a call that skips the lock. */
TEST(TextLock, EveryOperationWaitsWhileAnotherThreadHoldsIt)
{
    using Op = std::function<void(osg::ref_ptr<Text>&)>;
    // One operation to be tried against a held lock, with what is expected of it.
    struct Case {
        const char* name;
        bool onALabel; // false: the operation makes the label itself
        // Gets the ref_ptr itself by reference, so that the constructor case can fill it and the
        // destructor case can empty it.
        Op op;
        // True unless a row says otherwise, so a new operation is expected to lock by default;
        // only the control gives false.
        bool locks = true;
    };
    // The control comes first. The destructor row clears the last reference, which makes the
    // label's destruction, too, happen on the thread that has to wait.
    const std::vector<Case> cases{
        {"getColor (takes no lock)", true, [](osg::ref_ptr<Text>& t) { t->getColor(); }, false},
        {"constructor", false, [](osg::ref_ptr<Text>& t) { t = new Text; }},
        {"setText", true, [](osg::ref_ptr<Text>& t) { t->setText("x"); }},
        {"setText(String)", true, [](osg::ref_ptr<Text>& t) { t->setText(osgText::String("y")); }},
        {"setFont", true, [](osg::ref_ptr<Text>& t) { t->setFont(""); }},
        {"setCharacterSize", true, [](osg::ref_ptr<Text>& t) { t->setCharacterSize(2); }},
        {"setCharacterSizeMode", true,
         [](osg::ref_ptr<Text>& t) { t->setCharacterSizeMode(TT::SCREEN_COORDS); }},
        {"setMaximumWidth", true, [](osg::ref_ptr<Text>& t) { t->setMaximumWidth(2); }},
        {"setMaximumHeight", true, [](osg::ref_ptr<Text>& t) { t->setMaximumHeight(2); }},
        {"setLayout", true, [](osg::ref_ptr<Text>& t) { t->setLayout(TT::VERTICAL); }},
        {"setAlignment", true, [](osg::ref_ptr<Text>& t) { t->setAlignment(TT::CENTER_CENTER); }},
        {"setAxisAlignment", true, [](osg::ref_ptr<Text>& t) { t->setAxisAlignment(TT::SCREEN); }},
        {"setAutoRotateToScreen", true,
         [](osg::ref_ptr<Text>& t) { t->setAutoRotateToScreen(true); }},
        {"setPosition", true, [](osg::ref_ptr<Text>& t) { t->setPosition(osg::Vec3(1, 1, 1)); }},
        {"setColor", true, [](osg::ref_ptr<Text>& t) { t->setColor(osg::Vec4(1, 1, 1, 1)); }},
        {"setBackdropType", true, [](osg::ref_ptr<Text>& t) { t->setBackdropType(TT::OUTLINE); }},
        {"setBackdropOffset", true, [](osg::ref_ptr<Text>& t) { t->setBackdropOffset(1, 1); }},
        {"setBackdropColor", true,
         [](osg::ref_ptr<Text>& t) { t->setBackdropColor(osg::Vec4(1, 1, 1, 1)); }},
        {"destructor", true, [](osg::ref_ptr<Text>& t) { t = nullptr; }},
    };
    for (const Case& c : cases) {
        // Must come before the lock is taken. The constructor locks as well, so making the label
        // while this thread holds the mutex would block for good.
        osg::ref_ptr<Text> text = c.onALabel ? new Text : nullptr;
        // Written by one thread and read by the other without the mutex, hence atomic.
        std::atomic<bool> done{false};
        // A unique_lock, because it has to be released by hand before the join and not at the end
        // of the round.
        std::unique_lock<std::mutex> lock(Text::osgTextMutex());
        // The lambda refers to locals of this round, which is sound only because the thread is
        // joined before they go out of scope.
        std::thread caller([&] {
            c.op(text);
            // Set after the operation has returned, so true means finished and not merely started.
            done = true;
        });
        // The control is given up to a minute, so that a slow machine cannot fail it.
        const auto start = std::chrono::steady_clock::now();
        // Both branches convert to milliseconds, so the limit is start plus 100 for a locking
        // operation and start plus 60000 for the control.
        const auto limit =
            start + (c.locks ? std::chrono::milliseconds(100) : std::chrono::seconds(60));
        // Stops as soon as the operation is done. The control therefore normally ends long before
        // its limit, while a locking operation that behaves well costs the full 100 ms.
        while (!done && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Read before the unlock. Afterwards a waiting operation may finish at any moment, and the
        // flag would no longer tell whether it had waited.
        const bool doneWhileHeld = done.load();
        // Must precede the join: the caller may be waiting for this very lock, and the two threads
        // would then wait for each other for ever.
        lock.unlock();
        // Also the check that the operation finishes once the lock is free, since one that never
        // did would hang here.
        caller.join();
        // Judged only after the join, so a failed expectation never leaves a running thread
        // behind; destroying an unjoined std::thread ends the program.
        if (c.locks)
            EXPECT_FALSE(doneWhileHeld)
                << c.name << " ran while another thread held the osgText lock";
        else
            EXPECT_TRUE(doneWhileHeld) << c.name << " did not finish while the lock was held";
    }
}

} // namespace

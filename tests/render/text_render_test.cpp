// Text drawn by the scene host: its colour, an outline backdrop around the glyphs, and frames with
// values that name no enumerator or no finite size.

#include <cmath>
#include <limits>
#include <string>

#include <osg/ref_ptr>
#include <osgText/Text>

#include "features/point3D.h"
#include "features/text.h"
#include "render_support.h"

using namespace velk_render_test;
using zel::libvelkfeatures::Point3D;
using zel::libvelkfeatures::Text;

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const osg::Vec4 kGreen(0, 1, 0, 1);
const osg::Vec4 kWhite(1, 1, 1, 1);
const osg::Vec4 kRed(1, 0, 0, 1);

/** "HH" 4 units (51 pixels) high, centred on the origin. */
osg::ref_ptr<Text> label(const osg::Vec4& colour)
{
    osg::ref_ptr<Text> t = new Text;
    t->setFont(kFont);
    t->setText("HH");
    t->setCharacterSize(4.0f);
    t->setAlignment(osgText::Text::CENTER_CENTER);
    t->setPosition(osg::Vec3(0, 0, 0));
    t->setColor(colour);
    return t;
}

/** Pixels of colour b within 5 pixels of a pixel of colour a. */
int countBeside(const SceneHost& host, const osg::Vec4ub& a, const osg::Vec4ub& b)
{
    int n = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (near(host.pixel(x, y), b, 40) && countNear(host, x, y, 5, a, 40) > 0) ++n;
    return n;
}

} // namespace

TEST(TextRender, DrawsGlyphsInItsColour)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    host->addNode(label(kGreen).get());
    host->render();

    // Two H of 51 pixels: each stem is some 6 pixels wide, so hundreds of pixels at least.
    int green = countInFrame(*host, toBytes(kGreen), 40);
    EXPECT_GT(green, 400) << "green glyph pixels in the frame";
    // Everything lies within the label's box, 4 units high around the origin.
    int outside = kSize * kSize - countInFrame(*host, osg::Vec4ub(0, 0, 0, 255), 0) -
                  (2 * 40 + 1) * (2 * 40 + 1) +
                  countNear(*host, kSize / 2, kSize / 2, 40, osg::Vec4ub(0, 0, 0, 255), 0);
    EXPECT_EQ(outside, 0) << "pixels drawn more than 40 pixels from the label's centre";
    // The middle of the bar of the first H is glyph.
    EXPECT_GT(countNear(*host, kSize / 2 - 16, kSize / 2, 3, toBytes(kGreen), 40), 0);
}

TEST(TextRender, OutlineBackdropSurroundsTheGlyphsInItsColour)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    osg::ref_ptr<Text> t = label(kWhite);
    host->addNode(t.get());
    host->render();
    const osg::Vec4ub white = toBytes(kWhite), red = toBytes(kRed);
    ASSERT_EQ(countInFrame(*host, red, 40), 0) << "red pixels before any backdrop";

    t->setBackdropColor(kRed);
    t->setBackdropOffset(0.05f, 0.05f);
    t->setBackdropType(osgText::Text::OUTLINE);
    host->render();
    int red_pixels = countInFrame(*host, red, 40);
    int beside = countBeside(*host, white, red);
    EXPECT_GT(red_pixels, 100) << "red outline pixels in the frame";
    EXPECT_GT(beside, red_pixels * 9 / 10)
        << beside << " of " << red_pixels << " outline pixels lie within 5 pixels of a glyph";
    EXPECT_GT(countInFrame(*host, white, 40), 200) << "the glyphs themselves are hidden";
}

/** One property set to a value that names no enumerator or is no finite size. */
struct OddValue {
    const char* name;
    void (*apply)(Text&);
};

void PrintTo(const OddValue& value, std::ostream* out)
{
    *out << value.name;
}

class TextOddValueRender : public ::testing::TestWithParam<OddValue> {};

TEST_P(TextOddValueRender, FrameRendersWithoutACrash)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    osg::ref_ptr<Text> t = label(kGreen);
    GetParam().apply(*t);
    host->addNode(t.get());
    // A point in the same frame shows that the frame was drawn through to the end.
    osg::ref_ptr<Point3D> p = new Point3D;
    p->setPosition(osg::Vec3(7, -7, 0));
    p->setColor(kRed);
    host->addNode(p.get());
    host->render();
    host->render();
    EXPECT_TRUE(drawsAt(*host, osg::Vec3d(7, -7, 0), kRed));
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, TextOddValueRender,
    ::testing::Values(
        OddValue{"Alignment99",
                 [](Text& t) { t.setAlignment(static_cast<osgText::Text::AlignmentType>(99)); }},
        OddValue{"AlignmentMinus1",
                 [](Text& t) { t.setAlignment(static_cast<osgText::Text::AlignmentType>(-1)); }},
        OddValue{"Layout7", [](Text& t) { t.setLayout(static_cast<osgText::Text::Layout>(7)); }},
        OddValue{
            "AxisAlignment42",
            [](Text& t) { t.setAxisAlignment(static_cast<osgText::Text::AxisAlignment>(42)); }},
        OddValue{"BackdropType123",
                 [](Text& t) { t.setBackdropType(static_cast<osgText::Text::BackdropType>(123)); }},
        OddValue{"SizeMode9",
                 [](Text& t) {
                     t.setCharacterSizeMode(static_cast<osgText::Text::CharacterSizeMode>(9));
                 }},
        OddValue{"CharacterSizeNaN", [](Text& t) { t.setCharacterSize(kNaN); }},
        OddValue{"CharacterSizeInfinite", [](Text& t) { t.setCharacterSize(kInf); }},
        OddValue{"CharacterSizeNegative", [](Text& t) { t.setCharacterSize(-3.0f); }},
        OddValue{"MaximumWidthNaN", [](Text& t) { t.setMaximumWidth(kNaN); }},
        OddValue{"MaximumHeightInfinite", [](Text& t) { t.setMaximumHeight(kInf); }},
        OddValue{"BackdropOffsetNaN",
                 [](Text& t) {
                     t.setBackdropType(osgText::Text::OUTLINE);
                     t.setBackdropOffset(kNaN, kInf);
                 }},
        OddValue{"PositionNaN", [](Text& t) { t.setPosition(osg::Vec3(kNaN, 0, kInf)); }}),
    [](const ::testing::TestParamInfo<OddValue>& info) { return std::string(info.param.name); });

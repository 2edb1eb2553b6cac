// A new PointCloud3D and each of its operations: colours packed from floats, colours that stay
// with their points, runs refused without change, the cloud's own colour, point size, and what
// each operation marks out of date.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <osg/Geometry>
#include <osg/Point>
#include <osg/PrimitiveSet>
#include <osg/StateSet>
#include <osg/ref_ptr>

#include "features/pointcloud3D.h"
#include "support.h"

using zel::libvelkfeatures::PointCloud3D;
using namespace velktest;

namespace osg {
// It stands in namespace osg so that argument-dependent lookup finds it when GoogleTest prints a
// colour in a failed comparison.
inline std::ostream& operator<<(std::ostream& out, const Vec4ub& c)
{
    // Without the casts the components, being unsigned chars, would be printed as characters
    // instead of numbers.
    return out << '(' << int(c.r()) << ", " << int(c.g()) << ", " << int(c.b()) << ", "
               << int(c.a()) << ')';
}
} // namespace osg

namespace {

using Cloud = Exposed<PointCloud3D>;

const osg::Vec3 A(1, 2, 3), B(-4, 5.5f, 0), C(7, -8, 9.25f), P(100, 200, 300);
// Some of these are the packed form of float colours used below: Yellow is a new cloud's own
// colour (1, 1, 0, 1), and Grey is (0.5, 0.5, 0.5, 0.25), as 127.5 rounds to 128 and 63.75 to 64.
const osg::Vec4ub Red(255, 0, 0, 255), Green(0, 255, 0, 255), Blue(0, 0, 255, 255),
    Grey(128, 128, 128, 64), Yellow(255, 255, 0, 255);

// Returns a copy, so the result can be compared as a whole vector and does not follow later
// changes to the cloud.
std::vector<osg::Vec3> pointsOf(const Cloud& c)
{
    return std::vector<osg::Vec3>(c.vertices()->begin(), c.vertices()->end());
}
std::vector<osg::Vec4ub> colorsOf(const Cloud& c)
{
    return std::vector<osg::Vec4ub>(c.colors()->begin(), c.colors()->end());
}

/** The cloud holds exactly these points in these colours, and primitive set 0 draws them all. */
::testing::AssertionResult holdsExactly(const Cloud& c, const std::vector<osg::Vec3>& points,
                                        const std::vector<osg::Vec4ub>& colors)
{
    // Positions are compared first, then colours, then the draw call, and the first difference is
    // the one reported.
    if (pointsOf(c) != points)
        return ::testing::AssertionFailure() << "positions differ: " << c.vertices()->size()
                                             << " points, expected " << points.size();
    if (colorsOf(c) != colors) {
        auto f = ::testing::AssertionFailure() << "colours differ:";
        for (const osg::Vec4ub& x : colorsOf(c))
            f << ' ' << x;
        return f;
    }
    // The cast gives null for any other kind of primitive set, which the next condition counts as
    // a failure.
    const osg::DrawArrays* draw =
        dynamic_cast<const osg::DrawArrays*>(c.geometry()->getPrimitiveSet(0));
    // An empty cloud is held to the same rule: it still needs its one primitive set, with a count
    // of 0.
    if (c.geometry()->getNumPrimitiveSets() != 1 || !draw || draw->getFirst() != 0 ||
        draw->getCount() != GLsizei(points.size()) || draw->getMode() != GL_POINTS)
        return ::testing::AssertionFailure() << "primitive set 0 does not draw every point";
    if (c.getNumPoints() != points.size())
        return ::testing::AssertionFailure() << "getNumPoints " << c.getNumPoints();
    return ::testing::AssertionSuccess();
}

// Builds a cloud through the byte-colour overload of addPoints. Both vectors must have the same
// length, because only the number of points is passed on and that many colours are read.
osg::ref_ptr<Cloud> cloudOf(const std::vector<osg::Vec3>& points,
                            const std::vector<osg::Vec4ub>& colors)
{
    osg::ref_ptr<Cloud> c = new Cloud;
    c->addPoints(points.data(), colors.data(), unsigned(points.size()));
    return c;
}

TEST(PointCloud3DNew, OneGeometryOfPositionsAndNormalizedPerVertexColoursDrawnAsPointsUnlit)
{
    osg::ref_ptr<Cloud> c = new Cloud;
    osg::Geometry* geometry = c->geometry();
    ASSERT_EQ(1u, c->getNumDrawables());
    // The drawable and the arrays are compared by address: the arrays the other tests inspect have
    // to be the very ones that OSG draws.
    EXPECT_EQ(geometry, c->getDrawable(0));
    EXPECT_EQ(c->vertices(), geometry->getVertexArray());
    EXPECT_EQ(c->colors(), geometry->getColorArray());
    EXPECT_EQ(osg::Array::BIND_PER_VERTEX, c->colors()->getBinding());
    // Normalized means that OpenGL reads a byte of 255 as 1.0. Without it the colours would reach
    // the pipeline as values up to 255.
    EXPECT_TRUE(c->colors()->getNormalize());
    EXPECT_EQ(GLenum(GL_UNSIGNED_BYTE), c->colors()->getDataType());
    EXPECT_EQ(4u, c->colors()->getElementSize());
    EXPECT_TRUE(holdsExactly(*c, {}, {}));

    ASSERT_NE(nullptr, c->getStateSet());
    // A mode that was never set would be reported as INHERIT, so this shows that lighting is
    // switched off explicitly.
    EXPECT_EQ(osg::StateAttribute::OFF, c->getStateSet()->getMode(GL_LIGHTING));
    // A new cloud has no osg::Point attribute, yet getPointSize answers 1. The attribute appears
    // with the first accepted size.
    EXPECT_EQ(nullptr, c->getStateSet()->getAttribute(osg::StateAttribute::POINT));
    EXPECT_EQ(1.0f, c->getPointSize());
    EXPECT_EQ(osg::Vec4(1, 1, 0, 1), c->getColor());
}

// Each input goes into all four components at once, so a component treated differently from the
// others fails too. Rounding is to nearest: 0.5 gives 127.5 and so 128, while 254.4 / 255 gives
// 254.
TEST(PointCloud3DPack, ClampsToZeroOneTurnsNaNToZeroAndRounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        unsigned char out;
    } cases[] = {{0, 0},     {1, 255},  {-0.5f, 0},  {2, 255},        {nan, 0},
                 {inf, 255}, {-inf, 0}, {0.5f, 128}, {1.0f / 255, 1}, {254.4f / 255, 254}};
    for (const Case& k : cases) {
        EXPECT_EQ(osg::Vec4ub(k.out, k.out, k.out, k.out),
                  PointCloud3D::pack(osg::Vec4(k.in, k.in, k.in, k.in)))
            << "component " << k.in;
    }
    // Components are packed independently: a NaN in alpha turns alpha alone to 0.
    EXPECT_EQ(osg::Vec4ub(255, 0, 128, 0), PointCloud3D::pack(osg::Vec4(1, 0, 0.5f, nan)));
    // Every byte value must survive unpacking and packing again, or colours that are read and
    // written back would drift. Green runs the opposite way to red, so swapped components would
    // show.
    for (int b = 0; b < 256; ++b) {
        const osg::Vec4ub c(b, 255 - b, b, 255);
        EXPECT_EQ(c, PointCloud3D::pack(PointCloud3D::unpack(c))) << "byte " << b;
    }
}

TEST(PointCloud3DPack, RunsOfFloatColoursPackAsOneColourDoesAtEveryPlaceInTheRun)
{
    // Runs are packed several colours at a time: every length and every place in a run, the
    // edge cases of one colour among ordinary ones, must give what pack() gives.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 0.99999994 is the largest float below 1 and must round up to 255, while 0.498 / 255 lies
    // just under half a step and must give 0.
    const float odd[] = {nan,    -nan,  inf,    -inf,        -0.0f,        1.0f,
                         2.0f,   -0.5f, 0.5f,   1.0f / 255,  254.4f / 255, 0.99999994f,
                         1e-30f, 3e38f, -3e38f, 0.498f / 255};
    std::vector<osg::Vec4> colors;
    // Red, green and alpha each step through all 16 odd values in a different order, since 7 and 5
    // share no factor with 16. Blue climbs evenly from 0 to 1. The 67 colours leave three over
    // after any grouping by 4, 8 or 16.
    for (int i = 0; i < 67; ++i)
        colors.emplace_back(odd[i % 16], odd[(i * 7 + 3) % 16], float(i) / 66, odd[(i * 5) % 16]);
    // The positions are all zero, as only the colours matter here.
    std::vector<osg::Vec3> positions(colors.size());
    // The lengths lie below, at and just above a group of four, with two longer runs that also end
    // in a partial group.
    for (std::size_t count : {std::size_t(1), std::size_t(3), std::size_t(4), std::size_t(5),
                              std::size_t(17), colors.size()}) {
        osg::ref_ptr<Cloud> c = new Cloud;
        c->setPoints(positions.data(), colors.data(), unsigned(count));
        std::vector<osg::Vec4ub> packed(count);
        ASSERT_TRUE(c->getPointColors(0, packed.data(), unsigned(count)));
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(PointCloud3D::pack(colors[i]), packed[i])
                << "colour " << i << " of " << count;
        // A recolour of a run that starts at an odd place.
        if (count > 2) {
            // The source starts at colour 2 and the target at point 1, so point i takes colour i +
            // 1. With five points, points 1 to 3 take colours 2 to 4. Runs of one or two points
            // are left out, as count - 2 would wrap or be zero.
            ASSERT_TRUE(c->setPointColors(1, colors.data() + 2, unsigned(count - 2)));
            ASSERT_TRUE(c->getPointColors(0, packed.data(), unsigned(count)));
            for (std::size_t i = 1; i + 1 < count; ++i)
                EXPECT_EQ(PointCloud3D::pack(colors[i + 1]), packed[i]) << "recoloured " << i;
        }
    }
}

// The calls mix every way of adding points on one cloud, so each must append after what the
// earlier ones left. The expected lists read in call order: A in the cloud's yellow, B in red,
// then C and P twice, then C alone.
TEST(PointCloud3DAdd, PointsAloneTakeTheCloudsColourAndColouredOnesTheirOwn)
{
    osg::ref_ptr<Cloud> c = new Cloud;
    c->addPoint(A);
    c->addPoint(B, osg::Vec4(1, 0, 0, 1));
    const osg::Vec3 two[] = {C, P};
    const osg::Vec4 floats[] = {osg::Vec4(0, 1, 0, 1), osg::Vec4(0.5f, 0.5f, 0.5f, 0.25f)};
    c->addPoints(two, floats, 2);
    const osg::Vec4ub bytes[] = {Blue, Grey};
    c->addPoints(two, bytes, 2);
    // No colours are given, so the point takes the cloud's colour, still yellow: the coloured
    // points added before have not changed it.
    c->addPoints(two, 1);
    EXPECT_TRUE(
        holdsExactly(*c, {A, B, C, P, C, P, C}, {Yellow, Red, Green, Grey, Blue, Grey, Yellow}));
}

TEST(PointCloud3DReplace, HoldsExactlyTheNewPointsInTheirColoursOrTheClouds)
{
    osg::ref_ptr<Cloud> c = cloudOf({A, B, C}, {Red, Green, Blue});
    const osg::Vec3 two[] = {P, A};
    const osg::Vec4ub bytes[] = {Grey, Red};
    // Two points replace three, so the third point and its colour must go and the draw count must
    // fall to 2.
    c->setPoints(two, bytes, 2);
    EXPECT_TRUE(holdsExactly(*c, {P, A}, {Grey, Red}));
    // The second colour is out of range on purpose: (2, -1, 0, 1) is clamped to (1, 0, 0, 1),
    // which is Red.
    const osg::Vec4 floats[] = {osg::Vec4(0, 0, 1, 1), osg::Vec4(2, -1, 0, 1)};
    c->setPoints(two, floats, 2);
    EXPECT_TRUE(holdsExactly(*c, {P, A}, {Blue, Red}));
    c->setColor(osg::Vec4(0, 1, 0, 1));
    c->setPoints(two, 1);
    EXPECT_TRUE(holdsExactly(*c, {P}, {Green}));
    // A count of zero is valid and empties the cloud.
    c->setPoints(two, 0);
    EXPECT_TRUE(holdsExactly(*c, {}, {}));
}

// A run operation on the cloud [A red, B green, C blue], with what it must leave.
struct RunCase {
    // It also becomes part of the test's name, so it has to stay unique once its other characters
    // are turned into underscores.
    const char* name;
    unsigned int index, count;
    // What removePoints must return. When it is false, points and colours list the cloud
    // unchanged.
    bool done;
    std::vector<osg::Vec3> points;
    std::vector<osg::Vec4ub> colors;
};

class PointCloud3DRemove : public ::testing::TestWithParam<RunCase> {};

TEST_P(PointCloud3DRemove, ColoursLeaveWithTheirPointsAndBadRunsChangeNothing)
{
    const RunCase& k = GetParam();
    osg::ref_ptr<Cloud> c = cloudOf({A, B, C}, {Red, Green, Blue});
    EXPECT_EQ(k.done, c->removePoints(k.index, k.count));
    EXPECT_TRUE(holdsExactly(*c, k.points, k.colors));
}

// The value an index or count of -1 takes once it is converted to unsigned.
const unsigned int kMax = std::numeric_limits<unsigned int>::max();

// An empty run is accepted at index 3, right at the end, but refused at 4. The wrapping cases
// guard the bounds check itself: 1 + kMax overflows to 0, so a plain test of index + count against
// 3 would let the run through.
INSTANTIATE_TEST_SUITE_P(
    Runs, PointCloud3DRemove,
    ::testing::Values(RunCase{"first", 0, 1, true, {B, C}, {Green, Blue}},
                      RunCase{"middle", 1, 1, true, {A, C}, {Red, Blue}},
                      RunCase{"last two", 1, 2, true, {A}, {Red}},
                      RunCase{"all", 0, 3, true, {}, {}},
                      RunCase{"none at the end", 3, 0, true, {A, B, C}, {Red, Green, Blue}},
                      RunCase{"past the end", 2, 2, false, {A, B, C}, {Red, Green, Blue}},
                      RunCase{"index past the end", 4, 0, false, {A, B, C}, {Red, Green, Blue}},
                      RunCase{"wrapping count", 1, kMax, false, {A, B, C}, {Red, Green, Blue}},
                      RunCase{"index -1", kMax, 1, false, {A, B, C}, {Red, Green, Blue}}),
    [](const ::testing::TestParamInfo<RunCase>& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores here, so "index -1" becomes
        // "index__1". The cast is needed because isalnum is undefined for negative char values.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(PointCloud3DMove, PositionsChangeAndColoursStay)
{
    osg::ref_ptr<Cloud> c = cloudOf({A, B, C}, {Red, Green, Blue});
    const osg::Vec3 two[] = {P, A};
    EXPECT_TRUE(c->setPointPositions(1, two, 2));
    EXPECT_TRUE(holdsExactly(*c, {A, P, A}, {Red, Green, Blue}));
    // Point 2 exists but the run of two ends past it. A move that wrote as far as it could would
    // leave P in the last place, which the final check would catch.
    EXPECT_FALSE(c->setPointPositions(2, two, 2));
    EXPECT_FALSE(c->setPointPositions(kMax, two, 1));
    EXPECT_TRUE(holdsExactly(*c, {A, P, A}, {Red, Green, Blue}));
}

TEST(PointCloud3DRecolour, RunsAndSinglePointsChangeOnlyTheirColours)
{
    osg::ref_ptr<Cloud> c = cloudOf({A, B, C}, {Red, Green, Blue});
    const osg::Vec4ub bytes[] = {Grey, Yellow};
    EXPECT_TRUE(c->setPointColors(1, bytes, 2));
    EXPECT_TRUE(holdsExactly(*c, {A, B, C}, {Red, Grey, Yellow}));
    const osg::Vec4 floats[] = {osg::Vec4(0, 0, 1, 1)};
    EXPECT_TRUE(c->setPointColors(0, floats, 1));
    EXPECT_TRUE(c->setPointColor(2, osg::Vec4(0, 1, 0, 1)));
    EXPECT_TRUE(holdsExactly(*c, {A, B, C}, {Blue, Grey, Green}));

    // Point 2 is green by now and the first colour offered is Grey, so a partial write would be
    // visible.
    EXPECT_FALSE(c->setPointColors(2, bytes, 2));
    EXPECT_FALSE(c->setPointColors(kMax, floats, 1));
    EXPECT_FALSE(c->setPointColor(3, osg::Vec4(1, 1, 1, 1)));
    EXPECT_TRUE(holdsExactly(*c, {A, B, C}, {Blue, Grey, Green}));
}

TEST(PointCloud3DRead, RunsComeBackAsStoredAndBadRunsWriteNothing)
{
    osg::ref_ptr<Cloud> c = cloudOf({A, B, C}, {Red, Green, Grey});
    osg::Vec3 p[2] = {P, P};
    osg::Vec4ub b[2];
    osg::Vec4 f[2];
    ASSERT_TRUE(c->getPoints(1, p, 2));
    EXPECT_EQ(B, p[0]);
    EXPECT_EQ(C, p[1]);
    ASSERT_TRUE(c->getPointColors(1, b, 2));
    EXPECT_EQ(Green, b[0]);
    EXPECT_EQ(Grey, b[1]);
    ASSERT_TRUE(c->getPointColors(1, f, 2));
    EXPECT_EQ(osg::Vec4(0, 1, 0, 1), f[0]);
    // Grey does not return as the 0.5 it might have been made from but as 128 / 255, so the
    // expected value is taken from unpack.
    EXPECT_EQ(PointCloud3D::unpack(Grey), f[1]);

    osg::Vec3 untouched[2] = {P, P};
    EXPECT_FALSE(c->getPoints(2, untouched, 2));
    // Had the run been read as far as it goes, C would stand here in place of P.
    EXPECT_EQ(P, untouched[0]);
    EXPECT_FALSE(c->getPointColors(kMax, b, 1));
    // Green is left from the successful read above, so the refused call wrote nothing.
    EXPECT_EQ(Green, b[0]);
}

TEST(PointCloud3DColour, SetColorRecoloursEveryPointAndColoursLaterPlainOnes)
{
    osg::ref_ptr<Cloud> c = cloudOf({A, B}, {Red, Green});
    const osg::Vec4 given(0.5f, 0.5f, 0.5f, 0.25f);
    c->setColor(given);
    EXPECT_EQ(given, c->getColor());
    // The new colour replaces the points' own colours too, so Red and Green are lost.
    EXPECT_TRUE(holdsExactly(*c, {A, B}, {Grey, Grey}));
    c->addPoint(C);
    c->addPoint(P, osg::Vec4(1, 0, 0, 1));
    EXPECT_TRUE(holdsExactly(*c, {A, B, C, P}, {Grey, Grey, Grey, Red}));

    // The colour is kept as given, and drawn clamped.
    c->setColor(osg::Vec4(2, -1, 0, 1));
    EXPECT_EQ(osg::Vec4(2, -1, 0, 1), c->getColor());
    EXPECT_TRUE(holdsExactly(*c, {A, B, C, P}, {Red, Red, Red, Red}));
}

TEST(PointCloud3DPointSize, AnOsgPointAtTheFirstSizeAndRefusedSizesChangeNothing)
{
    osg::ref_ptr<Cloud> c = new Cloud;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Only finite sizes above zero are accepted. NaN needs care, since every ordered comparison
    // with it is false and a test for size <= 0 alone would let it pass.
    for (float bad : {0.0f, -0.0f, -1.0f, nan, inf, -inf}) {
        EXPECT_FALSE(c->setPointSize(bad)) << bad;
        EXPECT_EQ(nullptr, c->getStateSet()->getAttribute(osg::StateAttribute::POINT)) << bad;
    }
    EXPECT_TRUE(c->setPointSize(5));
    const osg::Point* point =
        dynamic_cast<const osg::Point*>(c->getStateSet()->getAttribute(osg::StateAttribute::POINT));
    ASSERT_NE(nullptr, point);
    EXPECT_EQ(5.0f, point->getSize());
    EXPECT_TRUE(c->setPointSize(2.5f));
    // The same object must still be there: a later size changes the existing osg::Point and does
    // not put a new one in the state set.
    EXPECT_EQ(point, c->getStateSet()->getAttribute(osg::StateAttribute::POINT));
    EXPECT_EQ(2.5f, c->getPointSize());
    EXPECT_FALSE(c->setPointSize(nan));
    EXPECT_EQ(2.5f, c->getPointSize());
    EXPECT_EQ(osg::StateAttribute::OFF, c->getStateSet()->getMode(GL_LIGHTING));
}

TEST(PointCloud3DMarks, EachChangeMarksTheArraysItChangedAndNothingElse)
{
    osg::ref_ptr<Cloud> c = cloudOf({A, B, C}, {Red, Green, Blue});
    struct Counts {
        unsigned int vertices, colors;
    };
    // Reads both modified counts. OSG compares such counts to decide whether an array must be
    // uploaded again, so a missed increase would leave old data on screen.
    auto counts = [&] {
        return Counts{c->vertices()->getModifiedCount(), c->colors()->getModifiedCount()};
    };
    const osg::Vec3 one[] = {P};
    const osg::Vec4ub red[] = {Red};

    Counts before = counts();
    ASSERT_TRUE(c->setPointColors(0, red, 1));
    EXPECT_EQ(before.vertices, counts().vertices);
    // The checks ask only for an increase, so an operation may mark an array more than once.
    EXPECT_LT(before.colors, counts().colors);

    // Computes and caches the bound before the move. Otherwise the later getBound would be the
    // first to compute it and would contain P even if the move had marked nothing.
    c->geometry()->getBound();
    before = counts();
    ASSERT_TRUE(c->setPointPositions(0, one, 1));
    EXPECT_LT(before.vertices, counts().vertices);
    EXPECT_EQ(before.colors, counts().colors);
    // A move marks the bound, so that culling follows the point.
    EXPECT_TRUE(c->geometry()->getBound().contains(P));

    before = counts();
    // Removal shifts both positions and colours, so both arrays must be marked.
    ASSERT_TRUE(c->removePoints(0, 1));
    EXPECT_LT(before.vertices, counts().vertices);
    EXPECT_LT(before.colors, counts().colors);

    // Two points are left, so index 5 is outside. A refused call must not cause a needless upload.
    before = counts();
    EXPECT_FALSE(c->removePoints(5, 1));
    EXPECT_FALSE(c->setPointColors(5, red, 1));
    EXPECT_EQ(before.vertices, counts().vertices);
    EXPECT_EQ(before.colors, counts().colors);
}

} // namespace

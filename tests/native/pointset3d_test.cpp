// A new PointSet3D, appends, removals and moves by index, primitive-set replacement,
// dirty marks, the bound after a move, and the set's colour.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <osg/Geometry>
#include <osg/PrimitiveSet>
#include <osg/ref_ptr>

#include "features/pointset3D.h"
#include "support.h"

using zel::libvelkfeatures::PointSet3D;
using namespace velktest;

namespace {

using ExposedPointSet3D = Exposed<PointSet3D>;

// Copies the vertex array into a vector, so the result is a snapshot that later edits leave alone.
// Comparing two such vectors checks count, order and every coordinate at once.
std::vector<osg::Vec3> pointsOf(const ExposedPointSet3D& set)
{
    return std::vector<osg::Vec3>(set.vertices()->begin(), set.vertices()->end());
}

// Gives null when primitive set 0 is of another class than DrawArrays. The pointer is borrowed
// from the geometry, and a change of count replaces that primitive set, so fetch it again after
// each edit instead of keeping it.
const osg::DrawArrays* drawOf(const ExposedPointSet3D& set)
{
    return dynamic_cast<const osg::DrawArrays*>(set.geometry()->getPrimitiveSet(0));
}

// Checks that one POINTS primitive runs from vertex 0 over the whole array: after three appends it
// wants first 0 and count 3. A failed ASSERT here only leaves this helper, and the calling test
// carries on.
void expectDrawsAll(const ExposedPointSet3D& set)
{
    // Comes before drawOf, which reads primitive set 0 and needs one to be there.
    ASSERT_EQ(1u, set.geometry()->getNumPrimitiveSets());
    const osg::DrawArrays* draw = drawOf(set);
    ASSERT_NE(nullptr, draw);
    EXPECT_EQ(static_cast<GLenum>(osg::PrimitiveSet::POINTS), draw->getMode());
    EXPECT_EQ(0, draw->getFirst());
    EXPECT_EQ(static_cast<GLsizei>(set.vertices()->size()), draw->getCount());
}

/** Whether the sphere holds p, allowing for the rounding of a box corner onto its surface. */
bool encloses(const osg::BoundingSphere& sphere, const osg::Vec3& p)
{
    // The slack is relative to the size of the sphere: a radius of 1000 lets a point lie about
    // 0.01 outside.
    return sphere.valid() && (p - sphere.center()).length() <= sphere.radius() * (1.0f + 1e-5f);
}

// The four points differ from one another in every coordinate, so a swapped or misplaced point
// cannot compare equal. Their values are exact in a float, which lets the tests compare with ==. P
// lies far from the others and serves as the target of moves.
const osg::Vec3 A(1, 2, 3), B(-4, 5.5f, 0), C(7, -8, 9.25f), P(100, 200, 300);

TEST(PointSet3DNew, HasNoPointsOneYellowColourOneNormalAndAnEmptyPointsPrimitive)
{
    osg::ref_ptr<ExposedPointSet3D> set = new ExposedPointSet3D;
    osg::Geometry* geometry = set->geometry();
    ASSERT_NE(nullptr, geometry);
    ASSERT_EQ(1u, set->getNumDrawables());
    EXPECT_EQ(geometry, set->getDrawable(0));

    // Compares addresses: the member and the geometry must share one array, or edits made through
    // the member would not be drawn.
    EXPECT_EQ(set->vertices(), geometry->getVertexArray());
    EXPECT_EQ(0u, set->vertices()->size());

    EXPECT_EQ(set->colors(), geometry->getColorArray());
    ASSERT_EQ(1u, set->colors()->size());
    EXPECT_EQ(osg::Vec4(1, 1, 0, 1), (*set->colors())[0]);
    EXPECT_EQ(osg::Vec4(1, 1, 0, 1), set->getColor());
    // An overall binding applies the single entry to all vertices, so the colour array need not
    // grow with the points.
    EXPECT_EQ(osg::Array::BIND_OVERALL, set->colors()->getBinding());

    osg::Vec3Array* normals = normalArrayOf(geometry);
    ASSERT_NE(nullptr, normals);
    ASSERT_EQ(1u, normals->size());
    EXPECT_EQ(osg::Vec3(0, -1, 0), (*normals)[0]);
    EXPECT_EQ(osg::Array::BIND_OVERALL, normals->getBinding());

    ASSERT_EQ(1u, geometry->getNumPrimitiveSets());
    const osg::DrawArrays* draw = drawOf(*set);
    ASSERT_NE(nullptr, draw);
    EXPECT_EQ(static_cast<GLenum>(osg::PrimitiveSet::POINTS), draw->getMode());
    EXPECT_EQ(0, draw->getFirst());
    EXPECT_EQ(0, draw->getCount());

    EXPECT_EQ(nullptr, set->getStateSet());
    EXPECT_EQ(nullptr, geometry->getStateSet());
    EXPECT_EQ(nullptr, geometry->getComputeBoundingBoxCallback());
}

TEST(PointSet3DAppend, PointsStandInCallOrderAndTheCountFollows)
{
    osg::ref_ptr<ExposedPointSet3D> set = new ExposedPointSet3D;
    std::vector<osg::Vec3> expected;
    for (int k = 0; k < 10; ++k) {
        // For example, k = 3 gives (3, 6, -1.5). Halves are exact in a float, so the comparison
        // below needs no tolerance.
        const osg::Vec3 p(k, k * 2.0f, -k * 0.5f);
        set->addPoint(p);
        expected.push_back(p);
        // Compares the whole list after each append, so a step that disturbs an earlier point
        // fails at that step and not only at the end.
        EXPECT_EQ(expected, pointsOf(*set));
        expectDrawsAll(*set);
    }
}

// One removal or move on a set, with the list of points expected afterwards.
enum class Op { Remove, Move };
// A move has no target field because the test moves to P in each case. Where the index is out of
// range, after equals before, which is how a case says that nothing may happen.
struct IndexCase {
    const char* name;
    std::vector<osg::Vec3> before;
    Op op;
    unsigned int index;
    std::vector<osg::Vec3> after;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name in place
// of a dump of its bytes.
void PrintTo(const IndexCase& c, std::ostream* out)
{
    *out << c.name;
}

class PointSet3DIndexTest : public ::testing::TestWithParam<IndexCase> {};

// Derives what must change from the two lists of the case alone, so a new case needs only a row in
// the table below.
TEST_P(PointSet3DIndexTest, GivesTheExpectedPointsAndReplacesPrimitiveSetZeroOnlyOnAChangeOfCount)
{
    const IndexCase& c = GetParam();
    osg::ref_ptr<ExposedPointSet3D> set = new ExposedPointSet3D;
    for (const osg::Vec3& p : c.before)
        set->addPoint(p);

    // Held, so that a new primitive set cannot take the old one's address.
    osg::ref_ptr<const osg::PrimitiveSet> old = set->geometry()->getPrimitiveSet(0);
    // Read before the edit, to be compared afterwards with the held primitive set's own count.
    const GLsizei oldCount = drawOf(*set)->getCount();
    // dirty() raises this count, so comparing it before and after the edit shows whether the array
    // was marked for a new upload.
    const unsigned int modified = set->vertices()->getModifiedCount();
    osg::Vec3Array* vertices = set->vertices();

    if (c.op == Op::Remove)
        set->removePoint(c.index);
    else
        set->changuePointPositionbyIndex(P, c.index);

    EXPECT_EQ(c.after, pointsOf(*set));
    expectDrawsAll(*set);
    EXPECT_EQ(vertices, set->vertices());
    EXPECT_EQ(vertices, set->geometry()->getVertexArray());
    // The old primitive set is never changed in place.
    EXPECT_EQ(oldCount, dynamic_cast<const osg::DrawArrays&>(*old).getCount());

    // The two flags part three kinds of outcome. RemoveMiddle sets both, MoveFirst keeps three
    // points and sets only changed, and RemoveAtSize sets neither.
    const bool changedCount = c.after.size() != c.before.size();
    const bool changed = c.after != c.before;
    if (changedCount)
        EXPECT_NE(old.get(), set->geometry()->getPrimitiveSet(0)) << "a new primitive set";
    else
        EXPECT_EQ(old.get(), set->geometry()->getPrimitiveSet(0)) << "the same primitive set";
    if (changed)
        EXPECT_GT(set->vertices()->getModifiedCount(), modified) << "vertex array marked dirty";
    else
        EXPECT_EQ(modified, set->vertices()->getModifiedCount()) << "a no-op marks nothing";
    EXPECT_EQ(osg::Vec4(1, 1, 0, 1), set->getColor());
}

const std::vector<osg::Vec3> none{};
// Must stand below A, B and C: namespace-scope objects in one file are initialised in order, and
// this one copies them.
const std::vector<osg::Vec3> abc{A, B, C};
// With three points, index 3 is the first one out of range. 4294967295 is -1 as a 32-bit unsigned
// value; adding one wraps it to 0, so a bounds test written as index + 1 <= size would wrongly
// accept it. The empty set is tried as well because size - 1 wraps there. The names become test
// names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointSet3DIndexTest,
    ::testing::Values(IndexCase{"RemoveFirst", abc, Op::Remove, 0, {B, C}},
                      IndexCase{"RemoveMiddle", abc, Op::Remove, 1, {A, C}},
                      IndexCase{"RemoveLast", abc, Op::Remove, 2, {A, B}},
                      IndexCase{"RemoveAtSize", abc, Op::Remove, 3, abc},
                      IndexCase{"RemoveBeyondSize", abc, Op::Remove, 4, abc},
                      IndexCase{"RemoveMinusOne", abc, Op::Remove, 4294967295u, abc},
                      IndexCase{"RemoveOnly", {A}, Op::Remove, 0, none},
                      IndexCase{"RemoveZeroOfEmpty", none, Op::Remove, 0, none},
                      IndexCase{"RemoveFourOfEmpty", none, Op::Remove, 4, none},
                      IndexCase{"RemoveMinusOneOfEmpty", none, Op::Remove, 4294967295u, none},
                      IndexCase{"MoveFirst", abc, Op::Move, 0, {P, B, C}},
                      IndexCase{"MoveMiddle", abc, Op::Move, 1, {A, P, C}},
                      IndexCase{"MoveLast", abc, Op::Move, 2, {A, B, P}},
                      IndexCase{"MoveAtSize", abc, Op::Move, 3, abc},
                      IndexCase{"MoveBeyondSize", abc, Op::Move, 4, abc},
                      IndexCase{"MoveMinusOne", abc, Op::Move, 4294967295u, abc},
                      IndexCase{"MoveOnly", {A}, Op::Move, 0, {P}},
                      IndexCase{"MoveZeroOfEmpty", none, Op::Move, 0, none},
                      IndexCase{"MoveMinusOneOfEmpty", none, Op::Move, 4294967295u, none}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

TEST(PointSet3DAppend, EveryAppendInstallsANewPrimitiveSet)
{
    osg::ref_ptr<ExposedPointSet3D> set = new ExposedPointSet3D;
    // Holds a reference to each primitive set so far. Comparing with all of them, not just the
    // latest, also catches a set that switches back and forth between two objects.
    std::vector<osg::ref_ptr<const osg::PrimitiveSet>> seen{set->geometry()->getPrimitiveSet(0)};
    for (int k = 0; k < 5; ++k) {
        const unsigned int modified = set->vertices()->getModifiedCount();
        set->addPoint(osg::Vec3(k, 0, 0));
        const osg::PrimitiveSet* now = set->geometry()->getPrimitiveSet(0);
        for (const auto& before : seen)
            EXPECT_NE(before.get(), now);
        seen.push_back(now);
        EXPECT_GT(set->vertices()->getModifiedCount(), modified);
    }
}

TEST(PointSet3DRemove, RemovingEveryPointThenAppendingStartsAgainAtZero)
{
    osg::ref_ptr<ExposedPointSet3D> set = new ExposedPointSet3D;
    for (const osg::Vec3& p : abc)
        set->addPoint(p);
    // The indices shift down after each removal: {A, B, C} becomes {A, C}, then {C}, then nothing.
    set->removePoint(1);
    set->removePoint(0);
    set->removePoint(0);
    EXPECT_TRUE(pointsOf(*set).empty());
    expectDrawsAll(*set);
    EXPECT_EQ(0, drawOf(*set)->getCount());
    EXPECT_EQ(osg::Vec4(1, 1, 0, 1), set->getColor());
    ASSERT_EQ(1u, normalArrayOf(set->geometry())->size());
    EXPECT_EQ(osg::Vec3(0, -1, 0), (*normalArrayOf(set->geometry()))[0]);

    // A removal from the emptied set must do nothing, so that the append that follows still lands
    // at index 0.
    set->removePoint(0);
    EXPECT_TRUE(pointsOf(*set).empty());

    set->addPoint(P);
    EXPECT_EQ(std::vector<osg::Vec3>{P}, pointsOf(*set));
    expectDrawsAll(*set);
    set->changuePointPositionbyIndex(A, 0);
    EXPECT_EQ(std::vector<osg::Vec3>{A}, pointsOf(*set));
}

TEST(PointSet3DMove, MovingAPointMovesTheComputedBoundOfTheGeometryAndTheNode)
{
    osg::ref_ptr<ExposedPointSet3D> set = new ExposedPointSet3D;
    for (const osg::Vec3& p : abc)
        set->addPoint(p);
    // Asking for both bounds before the move makes OSG compute and cache them. Without this, a
    // move that failed to invalidate the cache would go unnoticed.
    ASSERT_TRUE(set->geometry()->getBoundingBox().contains(C));
    ASSERT_TRUE(encloses(set->getBound(), C));

    const osg::Vec3 far(1000, -1000, 500);
    set->changuePointPositionbyIndex(far, 2);
    // Built from the points expected after the move, which gives a minimum of (-4, -1000, 0) and a
    // maximum of (1000, 5.5, 500).
    osg::BoundingBox expected;
    for (const osg::Vec3& p : {A, B, far})
        expected.expandBy(p);
    const osg::BoundingBox& box = set->geometry()->getBoundingBox();
    EXPECT_EQ(expected._min, box._min);
    EXPECT_EQ(expected._max, box._max);
    EXPECT_TRUE(encloses(set->getBound(), far));
}

TEST(PointSet3DMove, AppendAndRemoveAlsoKeepTheBoundCurrent)
{
    osg::ref_ptr<ExposedPointSet3D> set = new ExposedPointSet3D;
    set->addPoint(A);
    // Fills the cached box before the append, so a stale box would fail the next check.
    ASSERT_TRUE(set->geometry()->getBoundingBox().contains(A));
    set->addPoint(P);
    EXPECT_TRUE(set->geometry()->getBoundingBox().contains(P));
    EXPECT_TRUE(encloses(set->getBound(), P));
    // Index 1 is P, so the box must shrink back to A alone; a box that only ever grew would still
    // contain P.
    set->removePoint(1);
    EXPECT_FALSE(set->geometry()->getBoundingBox().contains(P));
}

TEST(PointSet3DColour, SetColorColoursEveryPointPresentAndFuture)
{
    osg::ref_ptr<ExposedPointSet3D> set = new ExposedPointSet3D;
    set->addPoint(A);
    set->addPoint(B);
    osg::Vec4Array* colors = set->colors();
    const unsigned int colourModified = colors->getModifiedCount();
    const unsigned int vertexModified = set->vertices()->getModifiedCount();
    // Held by reference, so that the identity check after setColor cannot be fooled by a new
    // object at the same address.
    osg::ref_ptr<const osg::PrimitiveSet> primitives = set->geometry()->getPrimitiveSet(0);

    const osg::Vec4 blue(0, 0, 1, 0.5f);
    set->setColor(blue);
    EXPECT_EQ(blue, set->getColor());
    // The colour must be written into the existing array, which the geometry goes on using. The
    // vertex array and the primitive set stay untouched, as a colour change alters neither points
    // nor count.
    EXPECT_EQ(colors, set->colors());
    EXPECT_EQ(colors, set->geometry()->getColorArray());
    ASSERT_EQ(1u, colors->size());
    EXPECT_EQ(blue, (*colors)[0]);
    EXPECT_EQ(osg::Array::BIND_OVERALL, colors->getBinding());
    EXPECT_GT(colors->getModifiedCount(), colourModified);
    EXPECT_EQ(vertexModified, set->vertices()->getModifiedCount());
    EXPECT_EQ(primitives.get(), set->geometry()->getPrimitiveSet(0));
    EXPECT_EQ((std::vector<osg::Vec3>{A, B}), pointsOf(*set));

    // Edits after the colour change must neither add colour entries nor bring back the initial
    // yellow.
    set->addPoint(C);
    set->removePoint(0);
    ASSERT_EQ(1u, colors->size());
    EXPECT_EQ(blue, (*colors)[0]);
    EXPECT_EQ(osg::Array::BIND_OVERALL, colors->getBinding());
}

TEST(PointSet3DColour, GetColorIsALiveReferenceIntoTheColourArray)
{
    osg::ref_ptr<ExposedPointSet3D> set = new ExposedPointSet3D;
    // Keeps the reference across later calls, which works only while setColor writes entry 0 in
    // place. Replacing the array or reallocating its storage would leave the reference dangling.
    const osg::Vec4& colour = set->getColor();
    EXPECT_EQ(&(*set->colors())[0], &colour);
    set->setColor(osg::Vec4(0.5f, 0.25f, 0.125f, 1));
    EXPECT_EQ(osg::Vec4(0.5f, 0.25f, 0.125f, 1), colour);
    // A hundred appends make the vertex array grow, while the colour entry must stay at its
    // address.
    for (int k = 0; k < 100; ++k)
        set->addPoint(osg::Vec3(k, k, k));
    set->setColor(osg::Vec4(1, 0, 1, 0));
    EXPECT_EQ(osg::Vec4(1, 0, 1, 0), colour);
}

} // namespace

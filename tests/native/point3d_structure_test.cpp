// What a new Point3D is made of, and what its setters change (in place) and mark dirty.

#include <gtest/gtest.h>

#include <limits>

#include <osg/Geometry>
#include <osg/PrimitiveSet>
#include <osg/StateSet>
#include <osg/ref_ptr>

#include "features/point3D.h"
#include "support.h"

using zel::libvelkfeatures::ComputePoint3DBoundingBoxCallback;
using zel::libvelkfeatures::Point3D;
using namespace velktest;

namespace {

using ExposedPoint3D = Exposed<Point3D>;

// gtest builds a new fixture for each test, so every test starts from an untouched point and may
// change it freely. The Exposed wrapper gives the tests the arrays and the geometry to compare by
// address.
class Point3DStructureTest : public ::testing::Test {
protected:
    osg::ref_ptr<ExposedPoint3D> point = new ExposedPoint3D;
    osg::Geometry* geometry() { return point->geometry(); }
};

TEST_F(Point3DStructureTest, TheGeometryIsTheOnlyDrawable)
{
    ASSERT_NE(nullptr, geometry());
    ASSERT_EQ(1u, point->getNumDrawables());
    EXPECT_EQ(geometry(), point->getDrawable(0));
    // The lighting switch sits on the node's state set, so the geometry has none of its own.
    EXPECT_EQ(nullptr, geometry()->getStateSet());
}

TEST_F(Point3DStructureTest, VertexArrayIsTheMemberWithOneVertexAtTheOrigin)
{
    // Identity matters more than equal contents here: a setter that writes to the member array
    // changes what is drawn only if the geometry holds that very array.
    ASSERT_EQ(point->vertices(), geometry()->getVertexArray());
    ASSERT_EQ(1u, point->vertices()->size());
    EXPECT_EQ(osg::Vec3(0, 0, 0), (*point->vertices())[0]);
    // Equal addresses show that the getter returns a reference to element 0 and not to a copy.
    // Such a reference stays good only while the array keeps its storage.
    EXPECT_EQ(&(*point->vertices())[0], &point->getPosition());
}

TEST_F(Point3DStructureTest, ColourArrayIsTheMemberWithOneYellowColourBoundOverall)
{
    ASSERT_EQ(point->colors(), geometry()->getColorArray());
    ASSERT_EQ(1u, point->colors()->size());
    EXPECT_EQ(osg::Vec4(1, 1, 0, 1), (*point->colors())[0]);
    // With an overall binding one colour serves the whole geometry. The binding is checked on the
    // array and again through the geometry, which has its own accessor for it.
    EXPECT_EQ(osg::Array::BIND_OVERALL, point->colors()->getBinding());
    EXPECT_EQ(osg::Geometry::BIND_OVERALL, geometry()->getColorBinding());
    EXPECT_EQ(&(*point->colors())[0], &point->getColor());
}

TEST_F(Point3DStructureTest, OneNormalPointingAlongMinusYBoundOverall)
{
    osg::Vec3Array* normals = normalArrayOf(geometry());
    ASSERT_NE(nullptr, normals);
    ASSERT_EQ(1u, normals->size());
    EXPECT_EQ(osg::Vec3(0, -1, 0), (*normals)[0]);
    EXPECT_EQ(osg::Array::BIND_OVERALL, normals->getBinding());
    EXPECT_EQ(osg::Geometry::BIND_OVERALL, geometry()->getNormalBinding());
    // Both arrays hold osg::Vec3, so one could be passed for the other. If they were the same
    // object, moving the point would overwrite its normal.
    EXPECT_NE(static_cast<osg::Array*>(point->vertices()), static_cast<osg::Array*>(normals));
}

TEST_F(Point3DStructureTest, OnePointsPrimitiveFirstZeroCountOne)
{
    ASSERT_EQ(1u, geometry()->getNumPrimitiveSets());
    const osg::DrawArrays* draw =
        dynamic_cast<const osg::DrawArrays*>(geometry()->getPrimitiveSet(0));
    ASSERT_NE(nullptr, draw);
    EXPECT_EQ(static_cast<GLenum>(osg::PrimitiveSet::POINTS), draw->getMode());
    EXPECT_EQ(0, draw->getFirst());
    EXPECT_EQ(1, draw->getCount());
}

TEST_F(Point3DStructureTest, NodeStateSetSwitchesLightingPlainOffAndNothingElse)
{
    const osg::StateSet* state = point->getStateSet();
    ASSERT_NE(nullptr, state);
    // OSG reports INHERIT, which is not 0, for a mode that was never set. A value of 0 therefore
    // means lighting was switched off explicitly, with no OVERRIDE or PROTECTED bit added.
    EXPECT_EQ(0u, state->getMode(GL_LIGHTING));
    EXPECT_EQ(static_cast<osg::StateAttribute::GLModeValue>(osg::StateAttribute::OFF),
              state->getMode(GL_LIGHTING));
    EXPECT_EQ(1u, state->getModeList().size());
    EXPECT_TRUE(state->getAttributeList().empty());
}

TEST_F(Point3DStructureTest, GeometryHasThePointBoundCallbackAndABoxOfEdgePointTwo)
{
    EXPECT_NE(nullptr, dynamic_cast<const ComputePoint3DBoundingBoxCallback*>(
                           geometry()->getComputeBoundingBoxCallback()));
    const osg::BoundingBox& box = geometry()->getBoundingBox();
    ASSERT_TRUE(box.valid());
    // The vertex is at the origin, so each side is exactly 0 - 0.1f or 0 + 0.1f, which makes an
    // edge of 0.2.
    EXPECT_EQ(-0.1f, box.xMin());
    EXPECT_EQ(-0.1f, box.yMin());
    EXPECT_EQ(-0.1f, box.zMin());
    EXPECT_EQ(0.1f, box.xMax());
    EXPECT_EQ(0.1f, box.yMax());
    EXPECT_EQ(0.1f, box.zMax());
}

TEST_F(Point3DStructureTest, SetPositionOverwritesTheSameArrayInPlace)
{
    // The pointers are taken before the move so that a setter which swapped in a new array or
    // primitive set would be caught, even if the new one held the right values.
    osg::Vec3Array* vertices = point->vertices();
    const osg::PrimitiveSet* primitives = geometry()->getPrimitiveSet(0);
    point->setPosition(osg::Vec3(1, 2, 3));
    EXPECT_EQ(osg::Vec3(1, 2, 3), point->getPosition());
    EXPECT_EQ(vertices, point->vertices());
    EXPECT_EQ(vertices, geometry()->getVertexArray());
    ASSERT_EQ(1u, vertices->size());
    EXPECT_EQ(osg::Vec3(1, 2, 3), (*vertices)[0]);
    ASSERT_EQ(1u, geometry()->getNumPrimitiveSets());
    EXPECT_EQ(primitives, geometry()->getPrimitiveSet(0));
    const osg::DrawArrays* draw = dynamic_cast<const osg::DrawArrays*>(primitives);
    ASSERT_NE(nullptr, draw);
    EXPECT_EQ(0, draw->getFirst());
    EXPECT_EQ(1, draw->getCount());
}

TEST_F(Point3DStructureTest, SetColorOverwritesTheSameArrayInPlaceAndKeepsTheBinding)
{
    osg::Vec4Array* colors = point->colors();
    const osg::PrimitiveSet* primitives = geometry()->getPrimitiveSet(0);
    point->setColor(osg::Vec4(0, 0, 1, 0.5f));
    EXPECT_EQ(osg::Vec4(0, 0, 1, 0.5f), point->getColor());
    EXPECT_EQ(colors, point->colors());
    EXPECT_EQ(colors, geometry()->getColorArray());
    ASSERT_EQ(1u, colors->size());
    EXPECT_EQ(osg::Array::BIND_OVERALL, colors->getBinding());
    EXPECT_EQ(primitives, geometry()->getPrimitiveSet(0));
    // Recolouring must not disturb the position, which still has its initial value here.
    EXPECT_EQ(osg::Vec3(0, 0, 0), point->getPosition());
}

TEST_F(Point3DStructureTest, GetterReferencesShowLaterChanges)
{
    // Both references are taken once, before any change, and read after every one. They follow the
    // setters only because element 0 is overwritten in place; a replaced array would leave them
    // dangling.
    const osg::Vec3& position = point->getPosition();
    const osg::Vec4& colour = point->getColor();
    for (int i = 1; i <= 3; ++i) {
        point->setPosition(osg::Vec3(i, -i, 2 * i));
        point->setColor(osg::Vec4(0.1f * i, 0.2f * i, 0.3f * i, 1));
        EXPECT_EQ(osg::Vec3(i, -i, 2 * i), position);
        // The expected value repeats the expression passed to the setter, so both sides round
        // alike and exact equality holds.
        EXPECT_EQ(osg::Vec4(0.1f * i, 0.2f * i, 0.3f * i, 1), colour);
    }
}

TEST_F(Point3DStructureTest, ValuesAreStoredUnchecked)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    point->setPosition(osg::Vec3(-0.0f, inf, nan));
    // Ordinary equality will not do: NaN differs from itself, and -0.0f equals 0.0f. Comparing
    // bits shows that both were stored as given.
    EXPECT_TRUE(sameBits(osg::Vec3(-0.0f, inf, nan), point->getPosition()));
    // Every component lies outside 0..1 and has to come back unclamped.
    point->setColor(osg::Vec4(-1, 2, 300, -0.5f));
    EXPECT_EQ(osg::Vec4(-1, 2, 300, -0.5f), point->getColor());
}

TEST_F(Point3DStructureTest, SetPositionMarksTheVertexArrayModified)
{
    // OSG uses the modified count to tell whether array data has changed since it was last sent to
    // the graphics card. Without the increase, a moved point could go on being drawn at its old
    // place.
    const unsigned int vertices = point->vertices()->getModifiedCount();
    const unsigned int colors = point->colors()->getModifiedCount();
    point->setPosition(osg::Vec3(4, 5, 6));
    // Only an increase is required, not a step of exactly one. The colour array's count has to
    // stay the same, so that a move does not cause its data to be sent again.
    EXPECT_GT(point->vertices()->getModifiedCount(), vertices);
    EXPECT_EQ(colors, point->colors()->getModifiedCount());
}

TEST_F(Point3DStructureTest, SetColorMarksTheColourArrayModified)
{
    const unsigned int vertices = point->vertices()->getModifiedCount();
    const unsigned int colors = point->colors()->getModifiedCount();
    point->setColor(osg::Vec4(0, 1, 0, 1));
    EXPECT_GT(point->colors()->getModifiedCount(), colors);
    EXPECT_EQ(vertices, point->vertices()->getModifiedCount());
}

// That no object is shared between two features of a kind is checked for every kind in
// feature_identity_test.cpp; here, that moving one point leaves the other and its bound alone.
TEST(Point3DSharing, MovingOnePointLeavesAnotherAndItsBoundWhereTheyWere)
{
    osg::ref_ptr<ExposedPoint3D> a = new ExposedPoint3D;
    osg::ref_ptr<ExposedPoint3D> b = new ExposedPoint3D;
    a->setPosition(osg::Vec3(7, 8, 9));
    EXPECT_EQ(osg::Vec3(0, 0, 0), b->getPosition());
    EXPECT_EQ(osg::Vec3(0, 0, 0), (*b->vertices())[0]);
    // The first point has already moved when this box is computed, so the value shows that the
    // second point's callback reads its own vertex: 0 - 0.1f.
    EXPECT_EQ(-0.1f, b->geometry()->getBoundingBox().xMin());
}

} // namespace

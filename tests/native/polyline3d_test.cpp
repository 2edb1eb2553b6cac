// A new Polyline3D, what it owns and draws, its bound after moves, and picking among its
// vertices. Its edits are the vertex model test's (vertex_model_test.cpp), its line width the
// pixel size suite's (pixel_size_test.cpp).

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include <osg/Geometry>
#include <osg/PrimitiveSet>
#include <osg/StateSet>
#include <osg/ref_ptr>

#include "features/polyline3D.h"
#include "support.h"

using zel::libvelkfeatures::Polyline3D;
using namespace velktest;

namespace {

using ExposedPolyline3D = Exposed<Polyline3D>;

const osg::DrawArrays* drawOf(const ExposedPolyline3D& line)
{
    return dynamic_cast<const osg::DrawArrays*>(line.geometry()->getPrimitiveSet(0));
}

TEST(Polyline3DNew, IsAnEmptyYellowLineStripUnlitWithOneNormal)
{
    osg::ref_ptr<ExposedPolyline3D> line = new ExposedPolyline3D;
    osg::Geometry* geometry = line->geometry();
    ASSERT_NE(nullptr, geometry);
    ASSERT_EQ(1u, line->getNumDrawables());
    EXPECT_EQ(geometry, line->getDrawable(0));

    EXPECT_EQ(line->vertices(), geometry->getVertexArray());
    EXPECT_EQ(0u, line->getNumPoints());

    EXPECT_EQ(line->colors(), geometry->getColorArray());
    ASSERT_EQ(1u, line->colors()->size());
    EXPECT_EQ(osg::Vec4(1, 1, 0, 1), line->getColor());
    EXPECT_EQ(osg::Array::BIND_OVERALL, line->colors()->getBinding());

    osg::Vec3Array* normals = normalArrayOf(geometry);
    ASSERT_NE(nullptr, normals);
    ASSERT_EQ(1u, normals->size());
    EXPECT_EQ(osg::Array::BIND_OVERALL, normals->getBinding());

    ASSERT_EQ(1u, geometry->getNumPrimitiveSets());
    const osg::DrawArrays* draw = drawOf(*line);
    ASSERT_NE(nullptr, draw);
    EXPECT_EQ(static_cast<GLenum>(osg::PrimitiveSet::LINE_STRIP), draw->getMode());
    EXPECT_EQ(0, draw->getFirst());
    EXPECT_EQ(0, draw->getCount());

    // Lighting off on the node's own state set, and nothing else there.
    const osg::StateSet* state = line->getStateSet();
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(osg::StateAttribute::OFF, state->getMode(GL_LIGHTING));
    EXPECT_EQ(1u, state->getModeList().size());
    EXPECT_EQ(0u, state->getAttributeList().size());
    EXPECT_EQ(nullptr, geometry->getStateSet());
    EXPECT_EQ(1.0f, line->getLineWidth());
}

TEST(Polyline3DColour, RecoloursTheWholeLineAndMarksTheColoursChanged)
{
    osg::ref_ptr<ExposedPolyline3D> line = new ExposedPolyline3D;
    const osg::Vec3 ab[] = {{0, 0, 0}, {1, 1, 1}};
    line->addPoints(ab, 2);
    const unsigned int before = line->colors()->getModifiedCount();
    line->setColor(osg::Vec4(0.25f, 0.5f, 0.75f, 0.5f));
    EXPECT_EQ(osg::Vec4(0.25f, 0.5f, 0.75f, 0.5f), line->getColor());
    EXPECT_EQ(1u, line->colors()->size());
    EXPECT_NE(before, line->colors()->getModifiedCount());
}

TEST(Polyline3DBound, FollowsMovedAddedAndRemovedVertices)
{
    osg::ref_ptr<Polyline3D> line = new Polyline3D;
    const osg::Vec3 ab[] = {{0, 0, 0}, {1, 0, 0}};
    line->addPoints(ab, 2);
    EXPECT_NEAR(line->getBound().center().x(), 0.5f, 1e-5f);

    line->setPointPosition(1, osg::Vec3(100, 0, 0));
    EXPECT_NEAR(line->getBound().center().x(), 50.0f, 1e-3f) << "after a move";
    const osg::Vec3 far[] = {{-100, 0, 0}, {300, 0, 0}};
    ASSERT_TRUE(line->setPointPositions(0, far, 2));
    EXPECT_NEAR(line->getBound().center().x(), 100.0f, 1e-3f) << "after a run moved";
    line->addPoint(osg::Vec3(700, 0, 0));
    EXPECT_NEAR(line->getBound().center().x(), 300.0f, 1e-3f) << "after an append";
    ASSERT_TRUE(line->removePoints(0, 1));
    EXPECT_NEAR(line->getBound().center().x(), 500.0f, 1e-3f) << "after a removal";
}

// Picking takes the vertices, not the segments between them: a ray across the middle of a
// segment, far from both its ends, finds nothing.
TEST(Polyline3DPick, FindsTheNearestVertexWithinTheDistanceAndNotASegment)
{
    osg::ref_ptr<Polyline3D> line = new Polyline3D;
    const osg::Vec3 vertices[] = {{-10, 0, 0}, {10, 0, 0}, {10, 5, 0}};
    line->addPoints(vertices, 3);
    const osg::Vec3 down(0, 0, -1);
    struct Case {
        osg::Vec3 origin;
        float maxDistance;
        int expected;
    } cases[] = {
        {{0, 0, 10}, 1.0f, -1},                                  // the middle of a segment
        {{9.5f, 0.2f, 10}, 1.0f, 1},                             // near the corner
        {{10, 4.6f, 10}, 0.5f, 2},                               // near the end
        {{10, 2.5f, 10}, 2.0f, -1},                              // between two vertices
        {{10, 2.5f, 10}, 2.6f, 1},                               // both within: the lower
        {{0, 0, 10}, std::numeric_limits<float>::infinity(), 0}, // any: the lowest of ties
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, line->nearestPoint(c.origin, down, c.maxDistance))
            << "ray from " << c.origin << " within " << c.maxDistance;
    EXPECT_THROW(line->nearestPoint(osg::Vec3(), osg::Vec3(), 1.0f), std::invalid_argument);
    EXPECT_THROW(line->nearestPoint(osg::Vec3(), down, -1.0f), std::invalid_argument);
}

} // namespace

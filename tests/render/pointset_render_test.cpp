// PointSet3D drawn by the scene host: every point, the rest after a removal, a new colour for all,
// nothing once the last point has gone, and 10^5 points filled and moved in one call each.

#include <vector>

#include <osg/ref_ptr>

#include "features/pointset3D.h"
#include "render_support.h"

using namespace velk_render_test;
using zel::libvelkfeatures::PointSet3D;

namespace {

const osg::Vec4 kCyan(0, 1, 1, 1);
const osg::Vec4 kMagenta(1, 0, 1, 1);

/** Five points far enough apart (4 units, 51 pixels) that each is checked on its own. */
const std::vector<osg::Vec3> kPlaces = {{-8, -8, 0}, {-4, 4, 0}, {0, 0, 0}, {4, -4, 0}, {8, 8, 0}};

class PointSetRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = makeHost();
        ASSERT_TRUE(host);
        set = new PointSet3D;
        set->setColor(kCyan);
        for (const osg::Vec3& p : kPlaces)
            set->addPoint(p);
        host->addNode(set.get());
        host->render();
    }

    SceneHost* host = nullptr;
    osg::ref_ptr<PointSet3D> set;
};

} // namespace

TEST_F(PointSetRender, DrawsEveryPoint)
{
    EXPECT_TRUE(drawsPointsAt(*host, kPlaces, kCyan));
}

TEST_F(PointSetRender, DrawsTheRestAfterARemoval)
{
    // Index 1 is the second point; the later ones move down and must all still draw.
    set->removePoint(1);
    host->render();
    EXPECT_TRUE(emptyAt(*host, kPlaces[1]));
    std::vector<osg::Vec3> rest = {kPlaces[0], kPlaces[2], kPlaces[3], kPlaces[4]};
    EXPECT_TRUE(drawsPointsAt(*host, rest, kCyan));

    // Removing the new last point (index 3) leaves the first three.
    set->removePoint(3);
    host->render();
    rest.pop_back();
    EXPECT_TRUE(drawsPointsAt(*host, rest, kCyan));
    EXPECT_TRUE(emptyAt(*host, kPlaces[4]));
}

TEST_F(PointSetRender, DrawsEveryPointInANewColour)
{
    set->setColor(kMagenta);
    host->render();
    EXPECT_TRUE(drawsPointsAt(*host, kPlaces, kMagenta));
    EXPECT_EQ(countInFrame(*host, toBytes(kCyan)), 0) << "cyan pixels are left after the recolour";

    // A point added after the recolour takes the set's colour as well.
    set->addPoint(osg::Vec3(-8, 8, 0));
    host->render();
    EXPECT_TRUE(drawsAt(*host, osg::Vec3d(-8, 8, 0), kMagenta));
}

TEST_F(PointSetRender, DrawsNothingOnceTheLastPointHasGone)
{
    for (std::size_t i = 0; i < kPlaces.size(); ++i)
        set->removePoint(0);
    host->render();
    int lit = kSize * kSize - countInFrame(*host, osg::Vec4ub(0, 0, 0, 255), 0);
    EXPECT_EQ(lit, 0) << "pixels other than background in a frame with an empty point set";

    set->addPoint(kPlaces[2]);
    host->render();
    EXPECT_TRUE(drawsAt(*host, kPlaces[2], kCyan)) << "an emptied set no longer draws a new point";
}

namespace {

/** 10^5 points filled in one call and all moved in one call. All but the last stand on one
 *  place and the last on another, so that a point left behind by the move, or a last point that
 *  the frame does not draw, shows in the frame. */
class PointSetBulkRender : public ::testing::TestWithParam<Upload> {
protected:
    static constexpr unsigned int kPoints = 100000;
    const osg::Vec3 kMost{-6, 5, 0}, kLast{-6, -5, 0}, kMostMoved{6, 5, 0}, kLastMoved{6, -5, 0};

    static std::vector<osg::Vec3> cloud(const osg::Vec3& most, const osg::Vec3& last)
    {
        std::vector<osg::Vec3> points(kPoints, most);
        points.back() = last;
        return points;
    }

    void SetUp() override
    {
        host = makeHost();
        ASSERT_TRUE(host);
        set = new PointSet3D;
        set->setColor(kCyan);
        osg::Geometry* geometry = set->getDrawable(0)->asGeometry();
        ASSERT_NE(geometry, nullptr);
        useUpload(*geometry, GetParam());
        host->addNode(set.get());
        host->render();
    }

    SceneHost* host = nullptr;
    osg::ref_ptr<PointSet3D> set;
};

} // namespace

TEST_P(PointSetBulkRender, NextFrameDrawsAFilledSetAndThenEveryPointMoved)
{
    const std::vector<osg::Vec3> filled = cloud(kMost, kLast);
    set->addPoints(filled.data(), kPoints);
    host->render();
    const std::vector<osg::Vec3> before = {kMost, kLast};
    ASSERT_TRUE(drawsPointsAt(*host, before, kCyan)) << "after filling " << kPoints << " points";

    const std::vector<osg::Vec3> moved = cloud(kMostMoved, kLastMoved);
    ASSERT_TRUE(set->setPointPositions(0, moved.data(), kPoints));
    host->render();
    const std::vector<osg::Vec3> after = {kMostMoved, kLastMoved};
    EXPECT_TRUE(drawsPointsAt(*host, after, kCyan)) << "after moving all " << kPoints << " points";
    EXPECT_TRUE(emptyAt(*host, kMost)) << "points still draw where they were filled";
    EXPECT_TRUE(emptyAt(*host, kLast)) << "the last point still draws where it was filled";

    // Half of them back, in one call from the middle: both places draw again.
    ASSERT_TRUE(set->setPointPositions(kPoints / 2, filled.data() + kPoints / 2, kPoints / 2));
    host->render();
    const std::vector<osg::Vec3> split = {kMost, kMostMoved, kLast};
    EXPECT_TRUE(drawsPointsAt(*host, split, kCyan)) << "after moving the second half back";
    EXPECT_TRUE(emptyAt(*host, kLastMoved)) << "the last point did not move back";
}

INSTANTIATE_TEST_SUITE_P(Uploads, PointSetBulkRender,
                         ::testing::Values(Upload::DisplayList, Upload::VertexBufferObject),
                         uploadName);

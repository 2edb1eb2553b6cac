// Changes that a feature records and the next frame start applies: many per-point changes between
// two frames draw as the last of them left the feature, by display list and by vertex buffer
// objects, for every point kind; the bound follows a move at once; a scene written right after
// a change holds it.

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <osg/Geometry>
#include <osg/Group>
#include <osg/NodeVisitor>
#include <osg/ref_ptr>
#include <osgDB/ReadFile>

#include "features/point3D.h"
#include "features/pointcloud3D.h"
#include "features/pointset3D.h"
#include "render_support.h"

using namespace velk_render_test;
using zel::libvelkfeatures::Point3D;
using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::PointSet3D;

namespace {

const osg::Vec4 kCyan(0, 1, 1, 1);
const osg::Vec4 kMagenta(1, 0, 1, 1);
const osg::Vec4 kYellow(1, 1, 0, 1);

/** Places 4 units (51 pixels) apart, each checked on its own. */
std::vector<osg::Vec3> places(float y)
{
    return {{-8, y, 0}, {-4, y, 0}, {0, y, 0}, {4, y, 0}, {8, y, 0}};
}

class DeferredChangesRender : public ::testing::TestWithParam<Upload> {
protected:
    void SetUp() override
    {
        host = makeHost();
        ASSERT_TRUE(host);
    }

    /** Adds the feature to the scene with this test's upload, and draws a frame, so that the
     *  display list or the buffer objects exist before the changes under test. */
    void show(zel::libvelkfeatures::Feature& feature)
    {
        useUpload(*feature.getDrawable(0)->asGeometry(), GetParam());
        host->addNode(&feature);
        host->render();
    }

    SceneHost* host = nullptr;
};

} // namespace

TEST_P(DeferredChangesRender, ManyPerPointChangesOfASetBetweenTwoFramesDrawAsTheLastLeftThem)
{
    osg::ref_ptr<PointSet3D> set = new PointSet3D;
    set->setColor(kCyan);
    for (const osg::Vec3& p : places(-6))
        set->addPoint(p);
    show(*set);
    ASSERT_TRUE(drawsPointsAt(*host, places(-6), kCyan));

    // Every point moved three times, one call each, more points added one by one and some
    // removed, and two colours: only the last of each shows.
    for (float y : {2.0f, -2.0f, 6.0f}) {
        for (unsigned int i = 0; i < 5; ++i)
            set->changuePointPositionbyIndex(places(y)[i], i);
    }
    for (const osg::Vec3& p : places(0))
        set->addPoint(p);
    set->removePoint(9);
    set->removePoint(8);
    set->setColor(kYellow);
    set->setColor(kMagenta);
    host->render();
    std::vector<osg::Vec3> shown = places(6);
    shown.insert(shown.end(), {{-8, 0, 0}, {-4, 0, 0}, {0, 0, 0}});
    EXPECT_TRUE(drawsPointsAt(*host, shown, kMagenta));
    EXPECT_TRUE(emptyAt(*host, osg::Vec3(4, 0, 0))) << "a removed point";
    EXPECT_EQ(0, countInFrame(*host, toBytes(kCyan))) << "the first colour";
}

TEST_P(DeferredChangesRender, ManyPerPointChangesOfACloudBetweenTwoFramesDrawAsTheLastLeftThem)
{
    osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
    for (const osg::Vec3& p : places(-6))
        cloud->addPoint(p, kCyan);
    show(*cloud);
    ASSERT_TRUE(drawsPointsAt(*host, places(-6), kCyan));

    for (unsigned int i = 0; i < 5; ++i) {
        const osg::Vec3 to = places(4)[i];
        ASSERT_TRUE(cloud->setPointPositions(i, &places(0)[i], 1));
        ASSERT_TRUE(cloud->setPointPositions(i, &to, 1));
        ASSERT_TRUE(cloud->setPointColor(i, kYellow));
        ASSERT_TRUE(cloud->setPointColor(i, kMagenta));
    }
    host->render();
    EXPECT_TRUE(drawsPointsAt(*host, places(4), kMagenta));
    EXPECT_EQ(0, countInFrame(*host, toBytes(kCyan)));
    EXPECT_EQ(0, countInFrame(*host, toBytes(kYellow)));
}

TEST_P(DeferredChangesRender, ManyChangesOfAPointBetweenTwoFramesDrawAsTheLastLeftIt)
{
    osg::ref_ptr<Point3D> point = new Point3D;
    point->setColor(kCyan);
    show(*point);
    ASSERT_TRUE(drawsAt(*host, osg::Vec3(0, 0, 0), kCyan));

    for (const osg::Vec3& p : places(3))
        point->setPosition(p);
    point->setColor(kYellow);
    point->setColor(kMagenta);
    host->render();
    EXPECT_TRUE(drawsAt(*host, osg::Vec3(8, 3, 0), kMagenta));
    EXPECT_TRUE(emptyAt(*host, osg::Vec3(0, 0, 0)));
    EXPECT_EQ(0, countInFrame(*host, toBytes(kCyan)));
}

INSTANTIATE_TEST_SUITE_P(Uploads, DeferredChangesRender,
                         ::testing::Values(Upload::DisplayList, Upload::VertexBufferObject),
                         uploadName);

TEST(DeferredChanges, TheBoundFollowsAMoveBeforeAnyFrame)
{
    osg::ref_ptr<PointSet3D> set = new PointSet3D;
    set->addPoint(osg::Vec3(0, 0, 0));
    osg::ref_ptr<osg::Group> parent = new osg::Group;
    parent->addChild(set.get());
    ASSERT_TRUE(parent->getBound().contains(osg::Vec3(0, 0, 0)));

    set->changuePointPositionbyIndex(osg::Vec3(100, 0, 0), 0);
    EXPECT_TRUE(set->getDrawable(0)->asGeometry()->getBoundingBox().contains(osg::Vec3(100, 0, 0)))
        << "the geometry's box";
    EXPECT_TRUE(set->getBound().contains(osg::Vec3(100, 0, 0))) << "the node's sphere";
    EXPECT_TRUE(parent->getBound().contains(osg::Vec3(100, 0, 0))) << "the parent's sphere";

    osg::ref_ptr<Point3D> point = new Point3D;
    parent->addChild(point.get());
    ASSERT_TRUE(parent->getBound().valid());
    point->setPosition(osg::Vec3(0, -50, 0));
    EXPECT_TRUE(point->getBound().contains(osg::Vec3(0, -50, 0)));
    EXPECT_TRUE(parent->getBound().contains(osg::Vec3(0, -50, 0)));

    osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
    parent->addChild(cloud.get());
    const osg::Vec3 far(0, 0, -70);
    cloud->addPoint(far);
    EXPECT_TRUE(cloud->getBound().contains(far));
    EXPECT_TRUE(parent->getBound().contains(far));
}

TEST(DeferredChanges, AFrameDrawsAChangeMadeRightAfterTheBoundWasRead)
{
    // Culling reads the bound: a bound read between a change and the frame must not keep the
    // frame from drawing the change.
    SceneHost* host = makeHost();
    ASSERT_TRUE(host);
    osg::ref_ptr<PointSet3D> set = new PointSet3D;
    set->setColor(kCyan);
    set->addPoint(osg::Vec3(-5, 0, 0));
    host->addNode(set.get());
    host->render();
    set->changuePointPositionbyIndex(osg::Vec3(5, 5, 0), 0);
    ASSERT_TRUE(set->getBound().contains(osg::Vec3(5, 5, 0)));
    set->addPoint(osg::Vec3(-5, -5, 0));
    host->render();
    EXPECT_TRUE(drawsPointsAt(*host, std::vector<osg::Vec3>{{5, 5, 0}, {-5, -5, 0}}, kCyan));
}

TEST(DeferredChanges, ASceneWrittenRightAfterChangesHoldsThemAll)
{
    SceneHost* host = makeHost();
    ASSERT_TRUE(host);
    osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
    host->addNode(cloud.get());
    host->render();
    for (const osg::Vec3& p : places(1))
        cloud->addPoint(p, kCyan);
    ASSERT_TRUE(cloud->setPointColor(2, kMagenta));
    const osg::Vec3 moved(1, 9, 0);
    ASSERT_TRUE(cloud->setPointPositions(4, &moved, 1));

    osg::ref_ptr<osg::Node> read = writtenScene(*host, "deferred_changes");
    ASSERT_TRUE(read.valid());
    osg::Geometry* written = firstGeometry(*read);
    ASSERT_NE(nullptr, written);
    const osg::Vec3Array* vertices = dynamic_cast<const osg::Vec3Array*>(written->getVertexArray());
    const osg::Vec4ubArray* colors =
        dynamic_cast<const osg::Vec4ubArray*>(written->getColorArray());
    ASSERT_NE(nullptr, vertices);
    ASSERT_NE(nullptr, colors);
    ASSERT_EQ(5u, vertices->size());
    ASSERT_EQ(5u, colors->size());
    EXPECT_EQ(moved, (*vertices)[4]);
    EXPECT_EQ(places(1)[0], (*vertices)[0]);
    EXPECT_EQ(toBytes(kMagenta), (*colors)[2]);
    EXPECT_EQ(toBytes(kCyan), (*colors)[3]);
    const osg::DrawArrays* draw = dynamic_cast<const osg::DrawArrays*>(written->getPrimitiveSet(0));
    ASSERT_NE(nullptr, draw);
    EXPECT_EQ(5, draw->getCount());
}

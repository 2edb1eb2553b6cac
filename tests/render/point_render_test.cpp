// Point3D drawn by the scene host: colour, place, updates on the next frame with display lists
// and with vertex buffer objects, and culling after a move.

#include <string>

#include <osg/Geometry>
#include <osg/ref_ptr>

#include "features/point3D.h"
#include "features/pointset3D.h"
#include "render_support.h"

using namespace velk_render_test;
using zel::libvelkfeatures::Point3D;
using zel::libvelkfeatures::PointSet3D;

namespace {

const osg::Vec4 kRed(1, 0, 0, 1);
const osg::Vec4 kGreen(0, 1, 0, 1);
const osg::Vec4 kBlue(0, 0, 1, 1);

osg::ref_ptr<Point3D> point(const osg::Vec3& at, const osg::Vec4& colour)
{
    osg::ref_ptr<Point3D> p = new Point3D;
    p->setPosition(at);
    p->setColor(colour);
    return p;
}

} // namespace

TEST(PointRender, DrawsUnlitInItsColourAtItsProjectedPlaceUnderALight)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    host->setLighting(true);
    const osg::Vec3 at(3.0f, -4.0f, 0.0f);
    host->addNode(point(at, kRed).get());

    // A point set of the same colour has no lighting switch of its own: it shows that the light
    // is really on, so that the point's exact red means it is drawn unlit.
    osg::ref_ptr<PointSet3D> lit = new PointSet3D;
    lit->addPoint(osg::Vec3(-5.0f, 5.0f, 0.0f));
    lit->setColor(kRed);
    host->addNode(lit.get());
    host->render();

    EXPECT_TRUE(drawsAt(*host, at, kRed));
    osg::Vec3d litAt = host->project(osg::Vec3d(-5, 5, 0));
    osg::Vec4ub litColour = host->pixel(int(litAt.x()), int(litAt.y()));
    EXPECT_FALSE(near(litColour, toBytes(kRed)))
        << "the lit point set drew " << str(litColour) << ", plain red: the scene light is off";
    EXPECT_TRUE(emptyAt(*host, osg::Vec3d(-3, 4, 0))) << "the point must not draw mirrored";
}

class PointUpdateRender : public ::testing::TestWithParam<Upload> {
protected:
    void SetUp() override
    {
        host = makeHost();
        ASSERT_TRUE(host);
        p = point(osg::Vec3(-4.0f, 0.0f, 0.0f), kRed);
        osg::Geometry* geometry = p->getDrawable(0)->asGeometry();
        ASSERT_NE(geometry, nullptr);
        useUpload(*geometry, GetParam());
        host->addNode(p.get());
        // Two frames, so that the display list or buffer exists before the change.
        host->render();
        host->render();
        ASSERT_TRUE(drawsAt(*host, osg::Vec3d(-4, 0, 0), kRed));
    }

    SceneHost* host = nullptr;
    osg::ref_ptr<Point3D> p;
};

TEST_P(PointUpdateRender, NextFrameShowsANewPosition)
{
    p->setPosition(osg::Vec3(5.0f, 6.0f, 0.0f));
    host->render();
    EXPECT_TRUE(drawsAt(*host, osg::Vec3d(5, 6, 0), kRed));
    EXPECT_TRUE(emptyAt(*host, osg::Vec3d(-4, 0, 0))) << "the point still draws at its old place";
}

TEST_P(PointUpdateRender, NextFrameShowsANewColour)
{
    p->setColor(kGreen);
    host->render();
    EXPECT_TRUE(drawsAt(*host, osg::Vec3d(-4, 0, 0), kGreen));

    p->setColor(kBlue);
    p->setPosition(osg::Vec3(0.0f, -7.0f, 0.0f));
    host->render();
    EXPECT_TRUE(drawsAt(*host, osg::Vec3d(0, -7, 0), kBlue));
    EXPECT_EQ(countInFrame(*host, toBytes(kGreen)), 0) << "green pixels are left in the frame";
}

INSTANTIATE_TEST_SUITE_P(Uploads, PointUpdateRender,
                         ::testing::Values(Upload::DisplayList, Upload::VertexBufferObject),
                         uploadName);

TEST(PointRender, DrawsAfterAMoveOutOfItsOldBoundWhereOnlyTheNewPlaceIsInView)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    osg::ref_ptr<Point3D> p = point(osg::Vec3(0.0f, 0.0f, 0.0f), kGreen);
    host->addNode(p.get());
    host->render();
    ASSERT_TRUE(drawsAt(*host, osg::Vec3d(0, 0, 0), kGreen));

    // The view now covers 90..110 in x and y only: a bound left at the origin would be culled.
    p->setPosition(osg::Vec3(100.0f, 100.0f, 0.0f));
    lookAtOrtho(*host, 100.0, 100.0);
    host->render();
    EXPECT_TRUE(drawsAt(*host, osg::Vec3d(100, 100, 0), kGreen));
    EXPECT_NEAR(p->getBound().center().x(), 100.0f, 0.2f) << "the node's bound stayed behind";
}

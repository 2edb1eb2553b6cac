// PointCloud3D drawn by the scene host, by display list and by vertex buffer objects: each point in
// its own colour, a recolour of one point, of a run and of the whole cloud in the next frame, the
// colours that stay with their points when one is removed, and the cloud's own point size.

#include <vector>

#include <osg/ref_ptr>

#include "features/pointcloud3D.h"
#include "render_support.h"

using namespace velk_render_test;
using zel::libvelkfeatures::PointCloud3D;

namespace {

const osg::Vec4 kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1), kYellow(1, 1, 0, 1),
    kMagenta(1, 0, 1, 1);
const osg::Vec3 kLeft(-6, 0, 0), kMiddle(0, 4, 0), kRight(6, 0, 0);

class PointCloudRender : public ::testing::TestWithParam<Upload> {
protected:
    void SetUp() override
    {
        host = makeHost();
        ASSERT_TRUE(host);
        cloud = new PointCloud3D;
        osg::Geometry* geometry = cloud->getDrawable(0)->asGeometry();
        ASSERT_NE(geometry, nullptr);
        useUpload(*geometry, GetParam());
        const osg::Vec3 places[] = {kLeft, kMiddle, kRight};
        const osg::Vec4 colours[] = {kRed, kGreen, kBlue};
        cloud->addPoints(places, colours, 3);
        host->addNode(cloud.get());
        host->render();
    }

    /** Each place shows one point of its colour, and no other pixel has that colour. */
    ::testing::AssertionResult drawsInColours(const std::vector<osg::Vec3>& places,
                                              const std::vector<osg::Vec4>& colours)
    {
        for (std::size_t i = 0; i < places.size(); ++i) {
            ::testing::AssertionResult r =
                drawsPointsAt(*host, std::vector<osg::Vec3>{places[i]}, colours[i]);
            if (!r) return r << " (point " << i << ")";
        }
        return ::testing::AssertionSuccess();
    }

    SceneHost* host = nullptr;
    osg::ref_ptr<PointCloud3D> cloud;
};

} // namespace

TEST_P(PointCloudRender, DrawsRedGreenAndBluePointsEachInItsOwnColour)
{
    EXPECT_TRUE(drawsInColours({kLeft, kMiddle, kRight}, {kRed, kGreen, kBlue}));
}

TEST_P(PointCloudRender, ARecolourShowsInTheNextFrame)
{
    ASSERT_TRUE(cloud->setPointColor(1, kYellow));
    host->render();
    EXPECT_TRUE(drawsInColours({kLeft, kMiddle, kRight}, {kRed, kYellow, kBlue}));
    EXPECT_EQ(0, countInFrame(*host, toBytes(kGreen))) << "green left after the recolour";

    const osg::Vec4ub run[] = {toBytes(kBlue), toBytes(kRed)};
    ASSERT_TRUE(cloud->setPointColors(0, run, 2));
    host->render();
    EXPECT_TRUE(drawsPointsAt(*host, std::vector<osg::Vec3>{kLeft, kRight}, kBlue));
    EXPECT_TRUE(drawsPointsAt(*host, std::vector<osg::Vec3>{kMiddle}, kRed));

    cloud->setColor(kMagenta);
    host->render();
    EXPECT_TRUE(drawsPointsAt(*host, std::vector<osg::Vec3>{kLeft, kMiddle, kRight}, kMagenta));
}

TEST_P(PointCloudRender, ColoursStayWithTheirPointsWhenOneIsRemoved)
{
    ASSERT_TRUE(cloud->removePoints(0, 1));
    host->render();
    EXPECT_TRUE(emptyAt(*host, kLeft));
    EXPECT_TRUE(drawsInColours({kMiddle, kRight}, {kGreen, kBlue}));
    EXPECT_EQ(0, countInFrame(*host, toBytes(kRed))) << "red left after its point went";
}

/** The scene point that lands on the centre of pixel (x, y): one unit is 12.8 pixels. */
osg::Vec3 atPixelCentre(int x, int y)
{
    return osg::Vec3((x + 0.5f) / 12.8f - 10.0f, (y + 0.5f) / 12.8f - 10.0f, 0.0f);
}

TEST_P(PointCloudRender, APointOfSizeFiveCoversFiveByFivePixelsWhereSizeOneCoversOne)
{
    // Points on pixel centres, where no rasterizer rounds a point's edge either way.
    const osg::Vec3 places[] = {atPixelCentre(64, 128), atPixelCentre(128, 192),
                                atPixelCentre(192, 128)};
    ASSERT_TRUE(cloud->setPointPositions(0, places, 3));
    // The host draws every point 9 pixels wide; the cloud's own size overrides it.
    ASSERT_TRUE(cloud->setPointSize(1));
    host->render();
    // Mesa's llvmpipe was seen to light 3 pixels for a point of size 1 on a pixel centre; a
    // 9-pixel point, the host's, would light 81.
    for (const osg::Vec4& colour : {kRed, kGreen, kBlue}) {
        const int n = countInFrame(*host, toBytes(colour));
        EXPECT_TRUE(n >= 1 && n <= 4) << n << " pixels of " << str(toBytes(colour))
                                      << " for a point of size 1, about 1 expected";
    }

    ASSERT_TRUE(cloud->setPointSize(5));
    host->render();
    for (const osg::Vec4& colour : {kRed, kGreen, kBlue}) {
        const int n = countInFrame(*host, toBytes(colour));
        EXPECT_TRUE(n >= 20 && n <= 30) << n << " pixels of " << str(toBytes(colour))
                                        << " for a point of size 5, about 25 expected";
    }
}

INSTANTIATE_TEST_SUITE_P(Uploads, PointCloudRender,
                         ::testing::Values(Upload::DisplayList, Upload::VertexBufferObject),
                         uploadName);

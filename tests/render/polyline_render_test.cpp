// Polyline3D drawn by the scene host: one connected line through its vertices in order, neither
// closed nor broken into pairs, unlit in its colour; its width in pixels; every change shows in
// the next frame, with display lists and with vertex buffer objects.

#include <algorithm>
#include <string>
#include <vector>

#include <osg/Geometry>
#include <osg/ref_ptr>

#include "features/pointset3D.h"
#include "features/polyline3D.h"
#include "render_support.h"

using namespace velk_render_test;
using zel::libvelkfeatures::PointSet3D;
using zel::libvelkfeatures::Polyline3D;

namespace {

const osg::Vec4 kWhite(1, 1, 1, 1);
const osg::Vec4 kRed(1, 0, 0, 1);
const osg::Vec4 kGreen(0, 1, 0, 1);
const osg::Vec4 kBackground(0, 0, 0, 1);

// Scene units at the centres of pixels: the view maps x to (x + 10) * 12.8 pixels, so that
// c(p) lands on the centre of pixel p, and a line of odd width covers whole pixels about it.
float c(int pixel)
{
    return (pixel + 0.5f) / 12.8f - 10.0f;
}

// An L of three vertices: along the bottom from left to right, then up the right side; the
// segment that would close it runs along the diagonal through the centre.
const osg::Vec3 kA(c(40), c(40), 0), kB(c(200), c(40), 0), kC(c(200), c(200), 0);

osg::ref_ptr<Polyline3D> line(std::vector<osg::Vec3> vertices, const osg::Vec4& colour)
{
    osg::ref_ptr<Polyline3D> l = new Polyline3D;
    l->addPoints(vertices.data(), unsigned(vertices.size()));
    l->setColor(colour);
    return l;
}

/** The pixels of column x (or row y, across a vertical line) near colour, within 20 pixels of
 *  the given pixel: the thickness of a line across it. */
int across(const SceneHost& host, int x, int y, bool vertical, const osg::Vec4& colour)
{
    int n = 0;
    for (int d = -20; d <= 20; ++d)
        if (near(vertical ? host.pixel(x + d, y) : host.pixel(x, y + d), toBytes(colour))) ++n;
    return n;
}

/** Whether a line of colour, width pixels thick, crosses the pixel: along a horizontal
 *  segment the column, along a vertical one the row. */
::testing::AssertionResult crosses(const SceneHost& host, int x, int y, bool vertical,
                                   const osg::Vec4& colour, int width = 1)
{
    const int n = across(host, x, y, vertical, colour);
    if (n == width && near(host.pixel(x, y), toBytes(colour))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << (vertical ? "the row" : "the column") << " through pixel (" << x << ", " << y
           << ") has " << n << " pixels of " << str(toBytes(colour)) << ", expected " << width
           << "; the pixel is " << str(host.pixel(x, y));
}

} // namespace

TEST(PolylineRender, DrawsOneConnectedLineThroughItsVerticesInOrderAndNoClosingSegment)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    host->addNode(line({kA, kB, kC}, kWhite).get());
    host->render();

    // Both segments, each one pixel wide: a strip, not pairs of vertices (which would draw the
    // first segment alone) nor points (which would draw the corners alone).
    for (int x : {60, 120, 180})
        EXPECT_TRUE(crosses(*host, x, 40, false, kWhite)) << "x " << x;
    for (int y : {60, 120, 180})
        EXPECT_TRUE(crosses(*host, 200, y, true, kWhite)) << "y " << y;
    // No segment from the last vertex back to the first: the diagonal stays dark.
    for (int p : {80, 128, 160})
        EXPECT_TRUE(near(host->pixel(p, p), toBytes(kBackground), 0))
            << "pixel on the diagonal " << p;
    // Nothing past the ends.
    EXPECT_EQ(across(*host, 30, 40, false, kWhite), 0) << "left of the first vertex";
    EXPECT_EQ(across(*host, 200, 210, true, kWhite), 0) << "above the last vertex";
}

TEST(PolylineRender, FewerThanTwoVerticesDrawNothing)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    osg::ref_ptr<Polyline3D> l = line({}, kWhite);
    host->addNode(l.get());
    host->render();
    EXPECT_EQ(countInFrame(*host, toBytes(kBackground), 0), kSize * kSize) << "an empty line";
    l->addPoint(kA);
    host->render();
    EXPECT_EQ(countInFrame(*host, toBytes(kBackground), 0), kSize * kSize)
        << "a line of one vertex";
}

TEST(PolylineRender, DrawsUnlitInItsColourUnderALight)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    host->setLighting(true);
    host->addNode(line({kA, kB}, kRed).get());
    // A point set of the same colour has no lighting switch of its own: it shows that the light
    // is really on, so that the line's exact red means it is drawn unlit.
    osg::ref_ptr<PointSet3D> lit = new PointSet3D;
    lit->addPoint(osg::Vec3(-5.0f, 5.0f, 0.0f));
    lit->setColor(kRed);
    host->addNode(lit.get());
    host->render();

    EXPECT_TRUE(crosses(*host, 120, 40, false, kRed));
    const osg::Vec3d litAt = host->project(osg::Vec3d(-5, 5, 0));
    const osg::Vec4ub litColour = host->pixel(int(litAt.x()), int(litAt.y()));
    EXPECT_FALSE(near(litColour, toBytes(kRed)))
        << "the lit point set drew " << str(litColour) << ", plain red: the scene light is off";
}

class PolylineUpdateRender : public ::testing::TestWithParam<Upload> {
protected:
    void SetUp() override
    {
        host = makeHost();
        ASSERT_TRUE(host);
        l = line({kA, kB}, kWhite);
        osg::Geometry* geometry = l->getDrawable(0)->asGeometry();
        ASSERT_NE(geometry, nullptr);
        useUpload(*geometry, GetParam());
        host->addNode(l.get());
        // Two frames, so that the display list or buffer exists before the change.
        host->render();
        host->render();
        ASSERT_TRUE(crosses(*host, 120, 40, false, kWhite));
    }

    SceneHost* host = nullptr;
    osg::ref_ptr<Polyline3D> l;
};

TEST_P(PolylineUpdateRender, NextFrameShowsAnAddedAMovedAndARemovedVertex)
{
    l->addPoint(kC);
    host->render();
    EXPECT_TRUE(crosses(*host, 200, 120, true, kWhite)) << "the segment to the added vertex";

    // The corner moves to the middle of the bottom: the bottom segment ends there, and the
    // second one runs from it to the top right.
    l->setPointPosition(1, osg::Vec3(c(120), c(40), 0));
    host->render();
    EXPECT_TRUE(crosses(*host, 80, 40, false, kWhite)) << "the shortened bottom segment";
    EXPECT_EQ(across(*host, 180, 40, false, kWhite), 0) << "the bottom past the moved vertex";
    EXPECT_EQ(across(*host, 200, 120, true, kWhite), 0) << "the old right side";

    // Removing the corner joins its neighbours: one diagonal from the first to the last.
    l->removePoint(1);
    host->render();
    EXPECT_TRUE(near(host->pixel(120, 120), toBytes(kWhite))) << str(host->pixel(120, 120));
    EXPECT_EQ(across(*host, 80, 40, false, kWhite), 0) << "the bottom segment after the removal";
}

TEST_P(PolylineUpdateRender, NextFrameShowsANewColourAndANewWidth)
{
    l->setColor(kGreen);
    host->render();
    EXPECT_TRUE(crosses(*host, 120, 40, false, kGreen));
    EXPECT_EQ(countInFrame(*host, toBytes(kWhite)), 0) << "white pixels are left in the frame";

    for (float width : {5.0f, 3.0f, 1.0f, 7.0f}) {
        ASSERT_TRUE(l->setLineWidth(width));
        host->render();
        EXPECT_TRUE(crosses(*host, 120, 40, false, kGreen, int(width))) << "width " << width;
    }
}

INSTANTIATE_TEST_SUITE_P(Uploads, PolylineUpdateRender,
                         ::testing::Values(Upload::DisplayList, Upload::VertexBufferObject),
                         uploadName);

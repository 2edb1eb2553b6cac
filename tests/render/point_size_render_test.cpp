// Point size drawn by the scene host, for every point kind, with display lists and with vertex
// buffer objects: a feature without a size of its own draws at the host's size, or at OpenGL's 1
// pixel in a host that sets none; one of size 1 covers one pixel, 3 and 5 a square of 3 by 3 and
// 5 by 5 pixels, exactly: nothing of the host's state (point smoothing, which osg::Point's modes
// would turn on) rounds or blurs them; a new size shows in the next frame.

#include <algorithm>
#include <functional>
#include <string>

#include <osg/Geometry>
#include <osg/Group>
#include <osg/ref_ptr>

#include "features/point3D.h"
#include "features/pointcloud3D.h"
#include "features/pointset3D.h"
#include "render_support.h"

using namespace velk_render_test;
using zel::libvelkfeatures::Point3D;
using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::PointSet3D;

namespace {

const osg::Vec4 kWhite(1, 1, 1, 1);

/** The pixels of the frame that are not background, and the box around them. */
struct Lit {
    int count = 0;
    int minX = kSize, minY = kSize, maxX = -1, maxY = -1;
    int width() const { return count ? maxX - minX + 1 : 0; }
    int height() const { return count ? maxY - minY + 1 : 0; }
};

Lit litPixels(const SceneHost& host)
{
    Lit lit;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (!near(host.pixel(x, y), osg::Vec4ub(0, 0, 0, 255), 0)) {
                ++lit.count;
                lit.minX = std::min(lit.minX, x);
                lit.maxX = std::max(lit.maxX, x);
                lit.minY = std::min(lit.minY, y);
                lit.maxY = std::max(lit.maxY, y);
            }
    return lit;
}

std::string describe(const Lit& lit)
{
    return std::to_string(lit.count) + " lit pixels in a box of " + std::to_string(lit.width()) +
           " x " + std::to_string(lit.height());
}

/** One white point at (1.3, -2.7), away from pixel edges, as each point kind; set gives it a
 *  point size. */
struct Kind {
    const char* name;
    std::function<osg::ref_ptr<osg::Geode>()> make;
    std::function<bool(osg::Geode&, float)> set;
    std::function<void(osg::Geode&, bool)> round;
};

const osg::Vec3 kAt(1.3f, -2.7f, 0.0f);

const Kind kKinds[] = {
    {"Point3D",
     [] {
         osg::ref_ptr<Point3D> p = new Point3D;
         p->setPosition(kAt);
         p->setColor(kWhite);
         return osg::ref_ptr<osg::Geode>(p.get());
     },
     [](osg::Geode& g, float size) { return static_cast<Point3D&>(g).setPointSize(size); },
     [](osg::Geode& g, bool round) { static_cast<Point3D&>(g).setRoundPoints(round); }},
    {"PointSet3D",
     [] {
         osg::ref_ptr<PointSet3D> s = new PointSet3D;
         s->addPoint(kAt);
         s->setColor(kWhite);
         return osg::ref_ptr<osg::Geode>(s.get());
     },
     [](osg::Geode& g, float size) { return static_cast<PointSet3D&>(g).setPointSize(size); },
     [](osg::Geode& g, bool round) { static_cast<PointSet3D&>(g).setRoundPoints(round); }},
    {"PointCloud3D",
     [] {
         osg::ref_ptr<PointCloud3D> c = new PointCloud3D;
         c->addPoint(kAt, kWhite);
         return osg::ref_ptr<osg::Geode>(c.get());
     },
     [](osg::Geode& g, float size) { return static_cast<PointCloud3D&>(g).setPointSize(size); },
     [](osg::Geode& g, bool round) { static_cast<PointCloud3D&>(g).setRoundPoints(round); }},
};

class PointSizeRender : public ::testing::TestWithParam<std::tuple<int, Upload>> {
protected:
    void SetUp() override
    {
        host = makeHost();
        ASSERT_TRUE(host);
        kind = &kKinds[std::get<0>(GetParam())];
        node = kind->make();
        osg::Geometry* geometry = node->getDrawable(0)->asGeometry();
        ASSERT_NE(geometry, nullptr);
        useUpload(*geometry, std::get<1>(GetParam()));
        host->addNode(node.get());
    }

    /** Sets the size, draws a frame and checks that the point covers a square of side pixels
     *  (exactly, for an odd size: OpenGL centres such a square on a pixel). */
    void expectSquare(float size, int side)
    {
        ASSERT_TRUE(kind->set(*node, size)) << size;
        host->render();
        const Lit lit = litPixels(*host);
        EXPECT_EQ(lit.count, side * side) << "size " << size << ": " << describe(lit);
        EXPECT_EQ(lit.width(), side) << "size " << size << ": " << describe(lit);
        EXPECT_EQ(lit.height(), side) << "size " << size << ": " << describe(lit);
        const osg::Vec3d w = host->project(osg::Vec3d(kAt));
        EXPECT_TRUE(lit.minX <= int(w.x()) && int(w.x()) <= lit.maxX && lit.minY <= int(w.y()) &&
                    int(w.y()) <= lit.maxY)
            << "size " << size << ": the square is not around the point's pixel (" << int(w.x())
            << ", " << int(w.y()) << ")";
    }

    SceneHost* host = nullptr;
    const Kind* kind = nullptr;
    osg::ref_ptr<osg::Geode> node;
};

} // namespace

TEST_P(PointSizeRender, WithoutASizeOfItsOwnDrawsAtTheHostsSize)
{
    host->render();
    const Lit lit = litPixels(*host);
    const int side = int(kPointSize);
    EXPECT_EQ(lit.count, side * side) << describe(lit);
}

TEST_P(PointSizeRender, InAHostThatSetsNoSizeDrawsOnePixel)
{
    // A host of its own: the shared one has a size set. Made once for every kind and upload.
    static SceneHost* plain = [] {
        auto* h = new SceneHost(kSize, kSize);
        lookAtOrtho(*h, 0.0, 0.0);
        return h;
    }();
    plain->removeAllNodes();
    plain->addNode(node.get());
    plain->render();
    plain->removeAllNodes();
    const Lit lit = litPixels(*plain);
    EXPECT_EQ(lit.count, 1) << describe(lit);
    EXPECT_FLOAT_EQ(plain->getPointSize(), 1.0f);
}

TEST_P(PointSizeRender, SizeOneCoversOnePixelAndSizeFiveAFiveByFiveSquare)
{
    expectSquare(1.0f, 1);
    expectSquare(5.0f, 5);
    // The same osg::Point, changed again, shows in the next frame too.
    expectSquare(1.0f, 1);
    expectSquare(3.0f, 3);
}

TEST_P(PointSizeRender, RoundPointsAreDiscsAndSquaresAgainWhenTurnedOff)
{
    for (float size : {9.0f, 15.0f}) {
        ASSERT_TRUE(kind->set(*node, size));
        kind->round(*node, true);
        host->render();
        const Lit lit = litPixels(*host);
        const int side = int(size);
        const double disc = 3.14159265 * size * size / 4.0;
        // A disc of diameter size: about pi/4 of the square, its corners unlit, its centre row
        // and column as wide as the size.
        EXPECT_GT(lit.count, 0.85 * disc) << "size " << size << ": " << describe(lit);
        EXPECT_LT(lit.count, 1.15 * disc) << "size " << size << ": " << describe(lit);
        EXPECT_LE(lit.width(), side) << describe(lit);
        EXPECT_GE(lit.width(), side - 1) << describe(lit);
        EXPECT_LE(lit.height(), side) << describe(lit);
        EXPECT_GE(lit.height(), side - 1) << describe(lit);
        const osg::Vec4ub black(0, 0, 0, 255);
        for (int x : {lit.minX, lit.maxX})
            for (int y : {lit.minY, lit.maxY})
                EXPECT_TRUE(near(host->pixel(x, y), black, 0))
                    << "size " << size << ": corner (" << x << ", " << y << ") is lit "
                    << str(host->pixel(x, y));
        const osg::Vec3d w = host->project(osg::Vec3d(kAt));
        EXPECT_TRUE(near(host->pixel(int(w.x()), int(w.y())), toBytes(kWhite)))
            << "the disc's centre is the point's colour: "
            << str(host->pixel(int(w.x()), int(w.y())));
        if (::testing::Test::HasFailure()) {
            const std::string file =
                std::string("round-") + kind->name + "-" + std::to_string(side) + ".png";
            host->writeImage(file);
        }
    }
    kind->round(*node, false);
    expectSquare(5.0f, 5);
}

INSTANTIATE_TEST_SUITE_P(KindsAndUploads, PointSizeRender,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(Upload::DisplayList,
                                                              Upload::VertexBufferObject)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Upload>>& info) {
                             return std::string(kKinds[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) == Upload::DisplayList
                                         ? "DisplayList"
                                         : "VertexBufferObject");
                         });

// Point size drawn by the scene host, for every point kind of the list of kinds, with display
// lists and with vertex buffer objects: a feature without a size of its own draws at the host's
// size, or at OpenGL's 1 pixel in a host that sets none; one of size 1 covers one pixel, 3 and 5 a
// square of 3 by 3 and 5 by 5 pixels, exactly: nothing of the host's state (point smoothing, which
// osg::Point's modes would turn on) rounds or blurs them; a new size shows in the next frame; round
// points are discs, and squares again when turned off.

#include <algorithm>
#include <string>

#include <osg/Geometry>
#include <osg/ref_ptr>

#include "kind_suites.h"
#include "render_support.h"

using namespace velk_render_test;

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

const osg::Vec3 kAt(1.3f, -2.7f, 0.0f);
const Upload kUploads[] = {Upload::DisplayList, Upload::VertexBufferObject};

/** Places the one point of a point kind: appended to a kind that holds many, or as the position
 *  of one that holds one. */
template <class T> auto place(T& node, const osg::Vec3& at, int) -> decltype(node.addPoint(at))
{
    node.addPoint(at);
}
template <class T> void place(T& node, const osg::Vec3& at, long)
{
    node.setPosition(at);
}

/** One white point at (1.3, -2.7), away from pixel edges, of each point kind in turn. */
template <class T> class PointSizeRender : public ::testing::Test {
protected:
    /** Resets the host and adds the point, drawn with upload. */
    void start(Upload upload)
    {
        host = makeHost();
        ASSERT_TRUE(host);
        node = new T;
        place(*node, kAt, 0);
        node->setColor(kWhite);
        osg::Geometry* geometry = node->getDrawable(0)->asGeometry();
        ASSERT_NE(geometry, nullptr);
        useUpload(*geometry, upload);
        host->addNode(node.get());
    }

    /** Sets the size, draws a frame and checks that the point covers a square of side pixels
     *  (exactly, for an odd size: OpenGL centres such a square on a pixel). */
    void expectSquare(float size, int side)
    {
        ASSERT_TRUE(node->setPointSize(size)) << size;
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
    osg::ref_ptr<T> node;
};
TYPED_TEST_SUITE(PointSizeRender, velktest::GtestTypes<velktest::PointKinds>, velktest::KindNames);

TEST(PointSizeRenderSuite, RunsForEveryKindWithAPointSize)
{
    EXPECT_TRUE(velktest::suiteCoversKindsExporting("PointSizeRender", "setPointSize"));
}

} // namespace

TYPED_TEST(PointSizeRender, WithoutASizeOfItsOwnDrawsAtTheHostsSize)
{
    for (Upload upload : kUploads) {
        SCOPED_TRACE(::testing::PrintToString(upload));
        this->start(upload);
        this->host->render();
        const Lit lit = litPixels(*this->host);
        const int side = int(kPointSize);
        EXPECT_EQ(lit.count, side * side) << describe(lit);
    }
}

TYPED_TEST(PointSizeRender, SizeOneCoversOnePixelAndSizeFiveAFiveByFiveSquare)
{
    for (Upload upload : kUploads) {
        SCOPED_TRACE(::testing::PrintToString(upload));
        this->start(upload);
        this->expectSquare(1.0f, 1);
        this->expectSquare(5.0f, 5);
        // The same osg::Point, changed again, shows in the next frame too.
        this->expectSquare(1.0f, 1);
        this->expectSquare(3.0f, 3);
    }
}

TYPED_TEST(PointSizeRender, InAHostThatSetsNoSizeDrawsOnePixel)
{
    // A host of its own: the shared one has a size set. Made once for every kind and upload.
    static SceneHost* plain = [] {
        auto* h = new SceneHost(kSize, kSize);
        lookAtOrtho(*h, 0.0, 0.0);
        return h;
    }();
    for (Upload upload : kUploads) {
        SCOPED_TRACE(::testing::PrintToString(upload));
        this->start(upload);
        plain->removeAllNodes();
        plain->addNode(this->node.get());
        plain->render();
        plain->removeAllNodes();
        const Lit lit = litPixels(*plain);
        EXPECT_EQ(lit.count, 1) << describe(lit);
        EXPECT_FLOAT_EQ(plain->getPointSize(), 1.0f);
    }
}

TYPED_TEST(PointSizeRender, RoundPointsAreDiscsAndSquaresAgainWhenTurnedOff)
{
    for (Upload upload : kUploads) {
        SCOPED_TRACE(::testing::PrintToString(upload));
        this->start(upload);
        SceneHost& host = *this->host;
        for (float size : {9.0f, 15.0f}) {
            ASSERT_TRUE(this->node->setPointSize(size));
            this->node->setRoundPoints(true);
            host.render();
            const Lit lit = litPixels(host);
            const int side = int(size);
            const double disc = 3.14159265 * size * size / 4.0;
            // A disc of diameter size: about pi/4 of the square, its corners unlit, its centre
            // row and column as wide as the size.
            EXPECT_GT(lit.count, 0.85 * disc) << "size " << size << ": " << describe(lit);
            EXPECT_LT(lit.count, 1.15 * disc) << "size " << size << ": " << describe(lit);
            EXPECT_LE(lit.width(), side) << describe(lit);
            EXPECT_GE(lit.width(), side - 1) << describe(lit);
            EXPECT_LE(lit.height(), side) << describe(lit);
            EXPECT_GE(lit.height(), side - 1) << describe(lit);
            const osg::Vec4ub black(0, 0, 0, 255);
            for (int x : {lit.minX, lit.maxX})
                for (int y : {lit.minY, lit.maxY})
                    EXPECT_TRUE(near(host.pixel(x, y), black, 0))
                        << "size " << size << ": corner (" << x << ", " << y << ") is lit "
                        << str(host.pixel(x, y));
            const osg::Vec3d w = host.project(osg::Vec3d(kAt));
            EXPECT_TRUE(near(host.pixel(int(w.x()), int(w.y())), toBytes(kWhite)))
                << "the disc's centre is the point's colour: "
                << str(host.pixel(int(w.x()), int(w.y())));
            // Mesa's software drivers, which these tests draw with, smooth no rim: every pixel of
            // the disc is the point's colour, as the Javadoc of setRoundPoints says. A driver
            // that blends partly covered pixels there fails here, and the Javadoc is to follow.
            int rim = 0;
            std::string first;
            for (int y = lit.minY; y <= lit.maxY; ++y)
                for (int x = lit.minX; x <= lit.maxX; ++x)
                    if (!near(host.pixel(x, y), black, 0) &&
                        !near(host.pixel(x, y), toBytes(kWhite), 0) && rim++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                                str(host.pixel(x, y));
            EXPECT_EQ(0, rim) << "size " << size
                              << ": pixels of the disc neither the point's colour nor the "
                                 "background, first "
                              << first;
            if (::testing::Test::HasFailure())
                host.writeImage(std::string("round-") + velktest::KindOf<TypeParam>::name + "-" +
                                std::to_string(side) + ".png");
        }
        this->node->setRoundPoints(false);
        this->expectSquare(5.0f, 5);
    }
}

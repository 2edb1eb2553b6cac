// A large geometry of every kind made of vertices, drawn from vertex buffer objects, sends a
// change made in place to OpenGL by the blocks it touched: one point moved or recoloured in a
// million marks one block and uploads that block's bytes alone, and the next frame shows the
// change. A change of size still reaches the frame whole.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <osg/Geometry>
#include <osg/ref_ptr>

#include "features/blockGeometry.h"
#include "features/pointcloud3D.h"
#include "features/pointset3D.h"
#include "features/polyline3D.h"
#include "render_support.h"

using namespace velk_render_test;
using zel::libvelkfeatures::Feature;
using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::PointSet3D;
using zel::libvelkfeatures::Polyline3D;
using zel::libvelkfeatures::run::BlockGeometry;

namespace {

constexpr unsigned kPoints = 1000000;
constexpr unsigned kMoved = kPoints / 2 + 1234; // well inside the run, not on a block's edge
const osg::Vec4 kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1);
const osg::Vec3 kFar(0, 0, -1000); // behind the camera: out of the view
const osg::Vec3 kHere(2, 3, 0);

/** A kind made of vertices: how to make one of kPoints vertices far out of view, drawn in red,
 *  and how to move one of its vertices. */
struct Kind {
    std::string name;
    std::function<osg::ref_ptr<Feature>()> make;
    std::function<void(Feature&, unsigned, const osg::Vec3&)> move;
};

/** Whether the frame shows red at a vertex moved to world: a point covers the square around it;
 *  a line to neighbours out of view (beyond the far plane) leaves a short clipped stub, which
 *  covers a pixel within 3 of it. */
::testing::AssertionResult showsVertex(const SceneHost& host, const osg::Vec3& world)
{
    const osg::Vec3d w = host.project(osg::Vec3d(world));
    const int n = countNear(host, int(w.x()), int(w.y()), 3, toBytes(kRed));
    if (n > 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no red within 3 pixels of (" << int(w.x()) << ", " << int(w.y()) << ")";
}

const std::vector<osg::Vec3>& farPoints()
{
    static const std::vector<osg::Vec3> points(kPoints, kFar);
    return points;
}

/** The kind K, made of kPoints vertices out of view, in red. */
template <class K> Kind kind(const std::string& name)
{
    return {name,
            [] {
                osg::ref_ptr<K> f = new K;
                f->setColor(kRed);
                f->addPoints(farPoints().data(), kPoints);
                return osg::ref_ptr<Feature>(f);
            },
            [](Feature& f, unsigned i, const osg::Vec3& p) {
                ASSERT_TRUE(static_cast<K&>(f).setPointPositions(i, &p, 1));
            }};
}

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> k = {kind<PointCloud3D>("PointCloud3D"),
                                        kind<PointSet3D>("PointSet3D"),
                                        kind<Polyline3D>("Polyline3D")};
    return k;
}

BlockGeometry* blocksOf(Feature& feature)
{
    return dynamic_cast<BlockGeometry*>(feature.getDrawable(0));
}

/** The bytes of the block of an array of elements of size bytes that holds element index. */
std::size_t blockBytes(std::size_t index, std::size_t size, std::size_t elements)
{
    const std::size_t block = index * size / BlockGeometry::kBlockBytes;
    const std::size_t end = std::min((block + 1) * BlockGeometry::kBlockBytes, elements * size);
    return end - block * BlockGeometry::kBlockBytes;
}

class BlockUpload : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        host = makeHost();
        ASSERT_TRUE(host);
        feature = kinds()[GetParam()].make();
        blocks = blocksOf(*feature);
        ASSERT_NE(blocks, nullptr) << "a kind made of vertices draws through a BlockGeometry";
        ASSERT_FALSE(blocks->getUseDisplayList());
        ASSERT_TRUE(blocks->getUseVertexBufferObjects());
        host->addNode(feature.get());
        host->render();
        ASSERT_EQ(0, countInFrame(*host, toBytes(kRed))) << "every vertex is out of view";
    }

    void TearDown() override
    {
        if (host) host->removeAllNodes();
    }

    SceneHost* host = nullptr;
    osg::ref_ptr<Feature> feature;
    BlockGeometry* blocks = nullptr;
};

std::string kindName(const ::testing::TestParamInfo<std::size_t>& info)
{
    return kinds()[info.param].name;
}

} // namespace

TEST_P(BlockUpload, OneVertexMovedUploadsItsBlockAloneAndShowsInTheNextFrame)
{
    const osg::Array& vertices = *blocks->getVertexArray();
    const unsigned long long before = blocks->uploadedBytes();
    const unsigned long long wholeBefore = blocks->wholeBytes();
    kinds()[GetParam()].move(*feature, kMoved, kHere);
    EXPECT_EQ(1u, blocks->pendingBlocks(vertices, 0))
        << "of " << vertices.getTotalDataSize() / BlockGeometry::kBlockBytes;
    host->render();
    EXPECT_EQ(0u, blocks->pendingBlocks(vertices, 0));
    EXPECT_EQ(blockBytes(kMoved, sizeof(osg::Vec3), kPoints), blocks->uploadedBytes() - before)
        << "bytes uploaded for a one-vertex move in " << kPoints;
    EXPECT_EQ(wholeBefore, blocks->wholeBytes()) << "a move compiled the buffer object whole";
    EXPECT_TRUE(showsVertex(*host, kHere));

    // Back out of view, then two vertices in neighbouring blocks: each change its own blocks.
    kinds()[GetParam()].move(*feature, kMoved, kFar);
    host->render();
    EXPECT_EQ(0, countInFrame(*host, toBytes(kRed)));
    const unsigned last = kPoints - 1;
    const unsigned long long between = blocks->uploadedBytes();
    kinds()[GetParam()].move(*feature, 0, kHere);
    kinds()[GetParam()].move(*feature, last, kHere + osg::Vec3(-6, 0, 0));
    EXPECT_EQ(2u, blocks->pendingBlocks(vertices, 0));
    host->render();
    EXPECT_EQ(blockBytes(0, sizeof(osg::Vec3), kPoints) +
                  blockBytes(last, sizeof(osg::Vec3), kPoints),
              blocks->uploadedBytes() - between);
    EXPECT_TRUE(showsVertex(*host, kHere));
    EXPECT_TRUE(showsVertex(*host, kHere + osg::Vec3(-6, 0, 0)));
}

INSTANTIATE_TEST_SUITE_P(VertexKinds, BlockUpload, ::testing::Range<std::size_t>(0, 3), kindName);

TEST(BlockUploadCloud, OnePointRecolouredUploadsOneBlockOfColours)
{
    SceneHost* host = makeHost();
    ASSERT_TRUE(host);
    osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
    std::vector<osg::Vec3> points(kPoints, kFar);
    points[kMoved] = kHere;
    cloud->setColor(kRed);
    cloud->addPoints(points.data(), kPoints);
    host->addNode(cloud.get());
    host->render();
    ASSERT_TRUE(drawsAt(*host, kHere, kRed));

    BlockGeometry* blocks = blocksOf(*cloud);
    ASSERT_NE(blocks, nullptr);
    const unsigned long long before = blocks->uploadedBytes();
    const unsigned long long wholeBefore = blocks->wholeBytes();
    ASSERT_TRUE(cloud->setPointColor(kMoved, kGreen));
    EXPECT_EQ(1u, blocks->pendingBlocks(*blocks->getColorArray(), 0));
    EXPECT_EQ(0u, blocks->pendingBlocks(*blocks->getVertexArray(), 0));
    host->render();
    EXPECT_EQ(blockBytes(kMoved, sizeof(osg::Vec4ub), kPoints), blocks->uploadedBytes() - before);
    EXPECT_EQ(wholeBefore, blocks->wholeBytes()) << "a recolour compiled the buffer object whole";
    EXPECT_TRUE(drawsAt(*host, kHere, kGreen));

    // A change of size goes whole; a move after it, in the same frame, shows too.
    const osg::Vec3 added(-5, -5, 0);
    cloud->addPoint(added, kGreen);
    ASSERT_TRUE(cloud->setPointPositions(0, &kHere, 1));
    ASSERT_TRUE(cloud->setPointColor(0, kGreen));
    const unsigned long long wholeBeforeGrowth = blocks->wholeBytes();
    host->render();
    EXPECT_EQ(std::size_t(kPoints + 1) * (sizeof(osg::Vec3) + sizeof(osg::Vec4ub)),
              blocks->wholeBytes() - wholeBeforeGrowth)
        << "a change of size sends both arrays whole";
    EXPECT_TRUE(drawsPointsAt(*host, std::vector<osg::Vec3>{kHere, added}, kGreen));
    host->removeAllNodes();
}

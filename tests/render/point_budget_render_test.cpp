// A point kind past its point budget: the first frame draws the budget, and lights nearly every
// pixel that all the points light; frames with the view at rest add a budget each until every
// point is drawn; a moved view goes back to the budget; no budget draws every point; and picks,
// reads and a written scene see every point whatever the budget.

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <osg/Geometry>
#include <osg/NodeVisitor>
#include <osg/ref_ptr>
#include <osgDB/ReadFile>

#include "features/pointBudget.h"
#include "features/pointcloud3D.h"
#include "features/pointset3D.h"
#include "render_support.h"

using namespace velk_render_test;
using zel::libvelkfeatures::Feature;
using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::PointSet3D;
using zel::libvelkfeatures::run::BudgetGeometry;

namespace {

constexpr unsigned kPoints = 300000; // about 4.6 a pixel of the 256x256 frame
constexpr unsigned kBudget = 40000;  // ceil(kPoints / kBudget) = 8 frames to every point
const osg::Vec4 kWhite(1, 1, 1, 1);

/** kPoints points spread at random over the view, -9.9..9.9 in x and y. */
const std::vector<osg::Vec3>& densePoints()
{
    static const std::vector<osg::Vec3> points = [] {
        std::mt19937 random(20270105);
        std::uniform_real_distribution<float> along(-9.9f, 9.9f);
        std::vector<osg::Vec3> p(kPoints);
        for (osg::Vec3& v : p)
            v.set(along(random), along(random), 0.0f);
        return p;
    }();
    return points;
}

/** A point kind as this test uses it: made in white with points, its budget set and read, its
 *  points appended and removed, and its number of points. */
struct Kind {
    std::string name;
    std::function<osg::ref_ptr<Feature>(const std::vector<osg::Vec3>&)> make;
    std::function<bool(Feature&, long long)> setBudget;
    std::function<long long(const Feature&)> budget;
    std::function<void(Feature&, const std::vector<osg::Vec3>&)> append;
    std::function<bool(Feature&, unsigned, unsigned)> remove;
    std::function<unsigned(const Feature&)> size;
    std::function<bool(Feature&, float)> setPointSize;
};

template <class K> Kind kind(const std::string& name)
{
    return {
        name,
        [](const std::vector<osg::Vec3>& points) {
            osg::ref_ptr<K> f = new K;
            f->setColor(kWhite);
            f->setPointSize(2.0f);
            f->addPoints(points.data(), unsigned(points.size()));
            return osg::ref_ptr<Feature>(f);
        },
        [](Feature& f, long long n) { return static_cast<K&>(f).setPointBudget(n); },
        [](const Feature& f) { return static_cast<const K&>(f).getPointBudget(); },
        [](Feature& f, const std::vector<osg::Vec3>& points) {
            static_cast<K&>(f).addPoints(points.data(), unsigned(points.size()));
        },
        [](Feature& f, unsigned i, unsigned n) { return static_cast<K&>(f).removePoints(i, n); },
        [](const Feature& f) { return static_cast<const K&>(f).getNumPoints(); },
        [](Feature& f, float pixels) { return static_cast<K&>(f).setPointSize(pixels); }};
}

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> k = {kind<PointCloud3D>("PointCloud3D"),
                                        kind<PointSet3D>("PointSet3D")};
    return k;
}

/** Which pixels of the frame are lit (not the black background). */
std::vector<bool> litPixels(const SceneHost& host)
{
    std::vector<bool> lit(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const osg::Vec4ub p = host.pixel(x, y);
            lit[y * kSize + x] = p.r() > 64 || p.g() > 64 || p.b() > 64;
        }
    return lit;
}

std::size_t count(const std::vector<bool>& lit)
{
    std::size_t n = 0;
    for (bool b : lit)
        n += b;
    return n;
}

class PointBudget : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        host = makeHost();
        ASSERT_TRUE(host);
        feature = kind().make(densePoints());
        geometry = dynamic_cast<BudgetGeometry*>(feature->getDrawable(0));
        ASSERT_NE(nullptr, geometry) << "a point kind draws through a BudgetGeometry";
        host->addNode(feature.get());
    }

    void TearDown() override
    {
        if (host) host->removeAllNodes();
    }

    const Kind& kind() const { return kinds()[GetParam()]; }

    /** Draws a frame; the number of points it drew. */
    std::size_t frame()
    {
        host->render();
        return geometry->drawnPoints();
    }

    SceneHost* host = nullptr;
    osg::ref_ptr<Feature> feature;
    BudgetGeometry* geometry = nullptr;
};

std::string kindName(const ::testing::TestParamInfo<std::size_t>& info)
{
    return kinds()[info.param].name;
}

} // namespace

TEST_P(PointBudget, NoBudgetDrawsEveryPointEveryFrame)
{
    EXPECT_EQ(0, kind().budget(*feature)) << "no budget by default";
    EXPECT_EQ(kPoints, frame());
    EXPECT_EQ(kPoints, frame());
    // A budget at or above the number of points draws them all too.
    ASSERT_TRUE(kind().setBudget(*feature, kPoints));
    EXPECT_EQ(kPoints, frame());
    EXPECT_FALSE(kind().setBudget(*feature, -1)) << "a budget below 0 is refused";
    EXPECT_EQ(kPoints, kind().budget(*feature));
}

TEST_P(PointBudget, FirstFrameDrawsTheBudgetAndKeepsTheCoverage)
{
    const std::vector<bool> full = litPixels((frame(), *host));
    ASSERT_GT(count(full), std::size_t(kSize * kSize / 2)) << "the cloud lights most of the frame";
    ASSERT_TRUE(kind().setBudget(*feature, kBudget));
    EXPECT_EQ(kBudget, kind().budget(*feature));
    lookAtOrtho(*host, 0.0, 0.0); // the same view, but a first frame for the budget
    EXPECT_EQ(kBudget, frame());
    const std::vector<bool> budgeted = litPixels(*host);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < full.size(); ++i)
        kept += full[i] && budgeted[i];
    EXPECT_GE(double(kept), 0.95 * double(count(full)))
        << kBudget << " of " << kPoints << " points light " << kept << " of the " << count(full)
        << " pixels that all of them light";

    // Drawn one pixel each, the budget's points light no more pixels than there are of them.
    ASSERT_TRUE(kind().setPointSize(*feature, 1.0f));
    lookAtOrtho(*host, 0.0, 0.01); // a moved view: the budget again
    EXPECT_EQ(kBudget, frame());
    const std::size_t single = count(litPixels(*host));
    EXPECT_LE(single, kBudget);
    EXPECT_GT(single, kBudget / 2);
}

TEST_P(PointBudget, ARestingViewReachesEveryPointAndAMoveGoesBackToTheBudget)
{
    const std::vector<bool> full = litPixels((frame(), *host));
    ASSERT_TRUE(kind().setBudget(*feature, kBudget));
    const std::size_t frames = (kPoints + kBudget - 1) / kBudget;
    for (std::size_t k = 1; k <= frames; ++k)
        EXPECT_EQ(std::min<std::size_t>(k * kBudget, kPoints), frame()) << "frame " << k;
    EXPECT_EQ(full, litPixels(*host)) << "every point drawn: the frame that all of them draw";
    EXPECT_EQ(kPoints, frame()) << "and so on while the view rests";

    lookAtOrtho(*host, 0.5, 0.0);
    EXPECT_EQ(kBudget, frame()) << "a moved view";
    EXPECT_EQ(2 * kBudget, frame());
    lookAtOrtho(*host, 0.0, 0.0);
    EXPECT_EQ(kBudget, frame()) << "moved back";
    ASSERT_TRUE(kind().setBudget(*feature, 2 * kBudget));
    EXPECT_EQ(2 * kBudget, frame()) << "a new budget, the view unmoved";
    EXPECT_EQ(4 * kBudget, frame());

    ASSERT_TRUE(kind().setBudget(*feature, 0));
    EXPECT_EQ(kPoints, frame()) << "the budget taken away";
}

TEST_P(PointBudget, TheOrderFollowsAppendsAndRemoves)
{
    ASSERT_TRUE(kind().setBudget(*feature, kBudget));
    EXPECT_EQ(kBudget, frame());
    // Points appended join the order: a resting view reaches them too.
    const std::vector<osg::Vec3> more(kBudget / 2, osg::Vec3(0, 0, 0));
    kind().append(*feature, more);
    const std::size_t grown = kPoints + more.size();
    std::size_t drawn = 0;
    for (std::size_t k = 0; k < (grown + kBudget - 1) / kBudget && drawn < grown; ++k)
        drawn = frame();
    EXPECT_EQ(grown, drawn);
    // Points removed leave the order: no draw reaches past the points left (the sanitizer
    // lane reads any index out of range), and the budget still holds.
    ASSERT_TRUE(kind().remove(*feature, 0, kPoints - kBudget / 2));
    const std::size_t left = kind().size(*feature);
    ASSERT_EQ(kBudget, left);
    lookAtOrtho(*host, 0.25, 0.0);
    EXPECT_EQ(left, frame()) << "no more points than the budget: all of them";
    ASSERT_TRUE(kind().remove(*feature, 0, left));
    EXPECT_EQ(0u, frame());
}

TEST_P(PointBudget, PicksReadsAndWrittenScenesSeeEveryPoint)
{
    ASSERT_TRUE(kind().setBudget(*feature, 1000));
    EXPECT_EQ(1000u, frame());
    EXPECT_EQ(kPoints, kind().size(*feature));
    // Every pick at a point's pixel finds a point there, drawn this frame or not: checked at
    // points spread through the cloud's indices.
    const std::vector<osg::Vec3>& points = densePoints();
    int missed = 0;
    for (unsigned i = 0; i < kPoints; i += kPoints / 97) {
        const osg::Vec3d w = host->project(osg::Vec3d(points[i]));
        const auto pick = host->pick(int(w.x()), int(w.y()));
        if (pick.node != feature.get() || pick.index < 0) ++missed;
    }
    EXPECT_EQ(0, missed) << "picks that found no point of the feature";

    osg::ref_ptr<osg::Node> read = writtenScene(*host, "point_budget");
    ASSERT_TRUE(read.valid());
    osg::Geometry* written = firstGeometry(*read);
    ASSERT_NE(nullptr, written);
    ASSERT_EQ(1u, written->getNumPrimitiveSets()) << "no order written beside the points";
    const osg::DrawArrays* drawn =
        dynamic_cast<const osg::DrawArrays*>(written->getPrimitiveSet(0));
    ASSERT_NE(nullptr, drawn) << "the points are written as they are, not in the order";
    EXPECT_EQ(0, drawn->getFirst());
    EXPECT_EQ(int(kPoints), drawn->getCount());
}

INSTANTIATE_TEST_SUITE_P(PointKinds, PointBudget, ::testing::Range<std::size_t>(0, 2), kindName);

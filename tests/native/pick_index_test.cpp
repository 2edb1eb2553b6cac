// Repeated picks among many points go through a grid over them: every answer must be the scan's,
// ties (equally near points, the lowest index wins) included, on random clouds with duplicate
// points, flat clouds, points that are not finite, rays from inside and outside, distances from 0
// to wide, and after every kind of change between picks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <osg/ref_ptr>

#include "features/pointcloud3D.h"
#include "features/pointset3D.h"
#include "features/polyline3D.h"

using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::PointSet3D;
using zel::libvelkfeatures::Polyline3D;

namespace {

struct Cloud {
    const char* name;
    std::vector<osg::Vec3> (*make)(std::mt19937&);
};

std::vector<osg::Vec3> cube(std::mt19937& random)
{
    std::uniform_real_distribution<float> x(-10.0f, 10.0f);
    std::vector<osg::Vec3> points(20000);
    for (osg::Vec3& p : points)
        p.set(x(random), x(random), x(random));
    // Ties: copies of earlier points further on, and points on a coarse lattice in a plane
    // above the rest.
    for (std::size_t i = 0; i < 3000; ++i)
        points[10000 + i] = points[i * 3];
    for (std::size_t i = 13000; i < 16000; ++i)
        points[i].set(std::round(points[i].x()), std::round(points[i].y()), 20.0f);
    return points;
}

std::vector<osg::Vec3> flat(std::mt19937& random)
{
    std::uniform_real_distribution<float> x(-100.0f, 100.0f);
    std::vector<osg::Vec3> points(9000);
    for (osg::Vec3& p : points)
        p.set(x(random), 3.0f, x(random));
    return points;
}

std::vector<osg::Vec3> farAndOdd(std::mt19937& random)
{
    // Far from the origin, with clusters, and points that are not finite.
    std::uniform_real_distribution<float> x(-1.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<osg::Vec3> points(12000);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float spread = i % 3 == 0 ? 1e4f : 1.0f;
        points[i].set(1e5f + spread * x(random), -2e5f + spread * x(random), spread * x(random));
    }
    for (std::size_t i = 0; i < 200; ++i)
        points[i * 37] = i % 2 ? osg::Vec3(nan, 0, 0) : osg::Vec3(0, -inf, 1);
    return points;
}

class PickIndexTest : public ::testing::TestWithParam<Cloud> {};

/** The scan's answer over points, found by scans alone: clouds of 1000 points, too few for an
 *  index, each picked on its own; the nearest of their answers (the lowest index among equally
 *  near ones) is the one that a scan over all of them gives, as a scan accepts each point on its
 *  own and keeps the nearest. */
class Scanned {
public:
    explicit Scanned(const std::vector<osg::Vec3>& points) : _points(points)
    {
        for (std::size_t from = 0; from < points.size(); from += kChunk) {
            osg::ref_ptr<PointCloud3D> chunk = new PointCloud3D;
            chunk->addPoints(points.data() + from,
                             unsigned(std::min(kChunk, points.size() - from)));
            _chunks.push_back(chunk);
        }
    }

    int nearest(const osg::Vec3& origin, const osg::Vec3& direction, float distance) const
    {
        int best = -1;
        float best2 = 0.0f;
        for (std::size_t c = 0; c < _chunks.size(); ++c) {
            const int i = _chunks[c]->nearestPoint(origin, direction, distance);
            if (i < 0) continue;
            const int index = int(c * kChunk) + i;
            const float r2 = (_points[std::size_t(index)] - origin).length2();
            // Two points too far for float, found in different chunks: the nearer in double.
            const bool fartherInDouble =
                best >= 0 && std::isinf(r2) && std::isinf(best2) &&
                (osg::Vec3d(_points[std::size_t(index)]) - osg::Vec3d(origin)).length2() >=
                    (osg::Vec3d(_points[std::size_t(best)]) - osg::Vec3d(origin)).length2();
            if (best < 0 || r2 < best2 ||
                (std::isinf(r2) && std::isinf(best2) && !fartherInDouble)) {
                best = index;
                best2 = r2;
            }
        }
        return best;
    }

private:
    static constexpr std::size_t kChunk = 1000;
    const std::vector<osg::Vec3>& _points;
    std::vector<osg::ref_ptr<PointCloud3D>> _chunks;
};

/** Rays at points of the cloud (so that they find some), and at random. */
void expectPicksMatchTheScan(PointCloud3D& cloud, const std::vector<osg::Vec3>& points,
                             std::mt19937& random, const char* when)
{
    const Scanned scan(points);
    const osg::Vec3* all = points.data();
    const float big = std::numeric_limits<float>::max();
    osg::Vec3 lo(big, big, big), hi(-big, -big, -big);
    for (const osg::Vec3& p : points)
        if (std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z())) {
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        }
    const osg::Vec3 centre = (lo + hi) * 0.5f;
    const float size = (hi - lo).length();
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<std::size_t> pick(0, points.size() - 1);
    const float distances[] = {0.0f, size * 1e-4f, size * 1e-3f, size * 1e-2f, size * 0.3f};
    int found = 0;
    for (int r = 0; r < 300; ++r) {
        osg::Vec3 origin =
            r % 4 == 0 ? centre
                       : centre + osg::Vec3(unit(random), unit(random), unit(random)) * size;
        osg::Vec3 direction(unit(random), unit(random), unit(random));
        if (r % 2 == 0) {
            const osg::Vec3 target = all[pick(random)];
            if (std::isfinite(target.length2())) direction = target - origin;
        }
        if (!(direction.length2() > 0.0f)) direction.set(0, 0, 1);
        if (r % 7 == 0) direction.set(0, 0, r % 14 == 0 ? 1.0f : -1.0f); // along an axis
        for (float d : distances) {
            const int scanned = scan.nearest(origin, direction, d);
            const int indexed = cloud.nearestPoint(origin, direction, d);
            ASSERT_EQ(scanned, indexed)
                << when << ": ray from " << origin.x() << ", " << origin.y() << ", " << origin.z()
                << " along " << direction.x() << ", " << direction.y() << ", " << direction.z()
                << " within " << d;
            found += indexed >= 0;
        }
    }
    // Rays down through the middle of a square of the lattice that the cube holds points of:
    // its four corners are equally near, and lie in different cells of any grid.
    for (int i = -8; i < 8; i += 3)
        for (int j = -8; j < 8; j += 3) {
            const osg::Vec3 origin(i + 0.5f, j + 0.5f, 20.25f);
            const osg::Vec3 down(0, 0, -1);
            ASSERT_EQ(scan.nearest(origin, down, 1.0f), cloud.nearestPoint(origin, down, 1.0f))
                << when << ": equally near corners under " << origin.x() << ", " << origin.y();
        }
    EXPECT_GT(found, 100) << when << ": too few rays found a point to test anything";
}

TEST_P(PickIndexTest, RepeatedPicksAnswerAsTheScanBeforeAndAfterChanges)
{
    std::mt19937 random(20261221);
    std::vector<osg::Vec3> points = GetParam().make(random);
    osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
    cloud->addPoints(points.data(), unsigned(points.size()));
    expectPicksMatchTheScan(*cloud, points, random, "filled");
    expectPicksMatchTheScan(*cloud, points, random, "picked again");

    // Each change must reach the index: a move of a run, one point moved onto another (a new
    // tie), points appended, removed, and all replaced.
    ASSERT_TRUE(cloud->setPointPositions(100, points.data() + 5000, 2000));
    std::copy(points.begin() + 5000, points.begin() + 7000, points.begin() + 100);
    ASSERT_TRUE(cloud->setPointPositions(9, &points[4], 1));
    points[9] = points[4];
    expectPicksMatchTheScan(*cloud, points, random, "moved");
    const std::vector<osg::Vec3> more(points.begin(), points.begin() + 500);
    cloud->addPoints(more.data(), unsigned(more.size()));
    points.insert(points.end(), more.begin(), more.end());
    expectPicksMatchTheScan(*cloud, points, random, "appended");
    ASSERT_TRUE(cloud->removePoints(0, 300));
    points.erase(points.begin(), points.begin() + 300);
    expectPicksMatchTheScan(*cloud, points, random, "removed");
    std::vector<osg::Vec3> other = GetParam().make(random);
    cloud->setPoints(other.data(), unsigned(other.size()));
    expectPicksMatchTheScan(*cloud, other, random, "replaced");
}

INSTANTIATE_TEST_SUITE_P(Clouds, PickIndexTest,
                         ::testing::Values(Cloud{"Cube", cube}, Cloud{"Flat", flat},
                                           Cloud{"FarAndOdd", farAndOdd}),
                         [](const ::testing::TestParamInfo<Cloud>& info) {
                             return std::string(info.param.name);
                         });

TEST(PickIndex, APointSetPicksAsItsScanAndRefusesTheSameBadRays)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-1.0f, 1.0f);
    std::vector<osg::Vec3> points(10000);
    for (osg::Vec3& p : points)
        p.set(x(random), x(random), x(random));
    osg::ref_ptr<PointSet3D> set = new PointSet3D;
    set->addPoints(points.data(), unsigned(points.size()));
    const Scanned scan(points);
    for (int r = 0; r < 200; ++r) {
        const osg::Vec3 origin(x(random) * 3, x(random) * 3, 2.0f);
        const osg::Vec3 direction = points[std::size_t(r) * 40] - origin;
        EXPECT_EQ(scan.nearest(origin, direction, 0.01f),
                  set->nearestPoint(origin, direction, 0.01f));
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(set->nearestPoint(osg::Vec3(), osg::Vec3(0, 0, 0), 1.0f), std::invalid_argument);
    EXPECT_THROW(set->nearestPoint(osg::Vec3(), osg::Vec3(nan, 0, 1), 1.0f), std::invalid_argument);
    EXPECT_THROW(set->nearestPoint(osg::Vec3(), osg::Vec3(0, 0, 1), -1.0f), std::invalid_argument);
    EXPECT_EQ(-1, set->nearestPoint(osg::Vec3(nan, 0, 0), osg::Vec3(0, 0, 1), 1.0f));
}

TEST(PickIndex, PointsTooFarForFloatAreFoundThroughTheIndexToo)
{
    // Many points near the origin, behind the ray; beyond them along it, two points whose squared
    // distance overflows a float: the nearer of the two, as the scan finds it in double.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(-1.0f, 1.0f);
    std::vector<osg::Vec3> points(9000);
    for (osg::Vec3& p : points)
        p.set(x(random), x(random), x(random));
    points[7000].set(0.0f, 0.0f, 2e20f);
    points[8000].set(0.0f, 0.0f, 1e20f);
    osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
    cloud->addPoints(points.data(), unsigned(points.size()));
    const float inf = std::numeric_limits<float>::infinity();
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(8000, cloud->nearestPoint(osg::Vec3(0, 0, 5), osg::Vec3(0, 0, 1), 1.0f));
        EXPECT_EQ(8000, cloud->nearestPoint(osg::Vec3(0, 0, 5), osg::Vec3(0, 0, 1), inf));
        EXPECT_EQ(-1, cloud->nearestPoint(osg::Vec3(0, 0, 5), osg::Vec3(0, 1, 0), 1.0f));
        // A near point in front of the ray still wins over the far ones.
        const int near = cloud->nearestPoint(osg::Vec3(0, 0, -5), osg::Vec3(0, 0, 1), 0.5f);
        ASSERT_GE(near, 0);
        EXPECT_LT(points[std::size_t(near)].length2(), 3.0f);
    }
}

/** The kinds that pick among their vertices, as the tests below use them. */
template <class Kind> class EveryKindPicks : public ::testing::Test {
};
using KindsWithNearestPoint = ::testing::Types<PointSet3D, PointCloud3D, Polyline3D>;
TYPED_TEST_SUITE(EveryKindPicks, KindsWithNearestPoint);

/** A line of points 0.125 apart along x from -300, with points far beyond float's square root
 *  (and one on the largest float's scale) on either side. */
std::vector<osg::Vec3> lineWithFarPoints()
{
    std::vector<osg::Vec3> points;
    for (int k = 0; k < 4800; ++k)
        points.emplace_back(-300.0f + 0.125f * k, 0.0f, 0.0f);
    points.emplace_back(3e38f, 0.0f, 0.0f);
    points.emplace_back(-3e38f, 0.0f, 0.0f);
    points.emplace_back(0.0f, 3e38f, 3e38f);
    return points;
}

TYPED_TEST(EveryKindPicks, FarNotFiniteAndTiedPointsAnswerAsTheScan)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<osg::Vec3> points = lineWithFarPoints();
    // Ties: copies of points of the line further on; points that are not finite; points far
    // apart, further out on both sides of y.
    for (int k = 0; k < 400; ++k)
        points.push_back(points[std::size_t(k) * 7]);
    points.emplace_back(nan, 0.0f, 0.0f);
    points.emplace_back(0.0f, inf, 0.0f);
    points.emplace_back(-inf, -inf, -inf);
    points.emplace_back(0.0f, 1e30f, 0.0f);
    points.emplace_back(0.0f, 2e30f, 0.0f);
    points.emplace_back(0.0f, -2e20f, 0.0f);
    osg::ref_ptr<TypeParam> feature = new TypeParam;
    feature->addPoints(points.data(), unsigned(points.size()));
    ASSERT_GE(points.size(), std::size_t(4096)) << "too few points for the index";
    const Scanned scan(points);

    // The ray from beside the line's end outward: the point at -3e38 lies 6.4 from it.
    EXPECT_EQ(4801, feature->nearestPoint(osg::Vec3(-306.5f, -5, 4), osg::Vec3(-1, 0, 0), 10.5f));

    struct Case {
        const char* what;
        osg::Vec3 origin, direction;
        float distance;
    };
    const Case cases[] = {
        {"outward past the line's end", {-306.5f, -5, 4}, {-1, 0, 0}, 10.5f},
        {"outward past the other end", {306.5f, 5, -4}, {1, 0, 0}, 10.5f},
        {"up past the far points on y", {0, 10, 0}, {0, 1, 0}, 1.0f},
        {"down past the far point on -y", {0, -10, 0}, {0, -1, 0}, 1.0f},
        {"towards the far corner", {0, 1, 1}, {0, 1, 1}, 1e3f},
        {"along the line, tied copies", {-310, 0, 0}, {1, 0, 0}, 0.0f},
        {"across the line at a point", {12.5f, 0, 5}, {0, 0, -1}, 0.0f},
        {"across, between two points", {12.0625f, 0, 5}, {0, 0, -1}, 0.0625f},
        {"from the far end back", {3e38f, 0, 0}, {-1, 0, 0}, 1.0f},
        {"from the far end back, wide", {3e38f, 0, 0}, {-1, 0, 0}, inf},
        {"away from everything", {0, 0, 10}, {0, 0, 1}, 1.0f},
        {"any distance", {0, 0, 10}, {0, 0, -1}, inf},
        {"from a point not finite", {nan, 0, 0}, {1, 0, 0}, 1.0f},
        {"from infinity", {-inf, 0, 0}, {1, 0, 0}, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scan.nearest(c.origin, c.direction, c.distance),
                  feature->nearestPoint(c.origin, c.direction, c.distance))
            << c.what;
}

/** Rays at random points of the feature and at random: the index's answer is the scan's. */
template <class Kind>
void expectTheScansAnswer(const Kind& feature, const std::vector<osg::Vec3>& points,
                          std::mt19937& random, const char* when)
{
    const Scanned scan(points);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int r = 0; r < 120; ++r) {
        const osg::Vec3 origin(unit(random) * 40, unit(random) * 40, 30.0f);
        osg::Vec3 direction(unit(random), unit(random), -1.0f);
        if (r % 2 == 0 && !points.empty())
            direction = points[std::size_t(random() % points.size())] - origin;
        for (float d : {0.0f, 0.05f, 0.5f, 4.0f}) {
            ASSERT_EQ(scan.nearest(origin, direction, d),
                      feature.nearestPoint(origin, direction, d))
                << when << ": ray from " << origin.x() << ", " << origin.y() << " along "
                << direction.x() << ", " << direction.y() << ", " << direction.z() << " within "
                << d;
        }
    }
}

TYPED_TEST(EveryKindPicks, TheIndexAnswersAsTheScanAfterEveryKindOfChange)
{
    std::mt19937 random(2027);
    std::uniform_real_distribution<float> x(-20.0f, 20.0f);
    const auto randomPoints = [&](std::size_t n) {
        std::vector<osg::Vec3> p(n);
        for (osg::Vec3& v : p)
            v.set(x(random), x(random), x(random) * 0.1f);
        return p;
    };
    std::vector<osg::Vec3> points = lineWithFarPoints();
    const std::vector<osg::Vec3> cloud = randomPoints(20000);
    points.insert(points.end(), cloud.begin(), cloud.end());
    osg::ref_ptr<TypeParam> feature = new TypeParam;
    feature->addPoints(points.data(), unsigned(points.size()));
    expectTheScansAnswer(*feature, points, random, "filled");

    // Moves small enough for the index to keep up, repeated over the same vertices, one onto a
    // far place and back, and one onto another vertex (a new tie).
    for (int round = 0; round < 3; ++round) {
        const std::vector<osg::Vec3> to = randomPoints(150);
        const unsigned at = 6000u + 40u * unsigned(round);
        ASSERT_TRUE(feature->setPointPositions(at, to.data(), unsigned(to.size())));
        std::copy(to.begin(), to.end(), points.begin() + at);
        expectTheScansAnswer(*feature, points, random, "moved a few");
    }
    const osg::Vec3 farAway(-2e38f, 1.0f, 0.0f);
    ASSERT_TRUE(feature->setPointPositions(7000, &farAway, 1));
    points[7000] = farAway;
    EXPECT_EQ(7000, feature->nearestPoint(osg::Vec3(-1e3f, 0, 0), osg::Vec3(-1, 0, 0), 2.0f));
    ASSERT_TRUE(feature->setPointPositions(9, &points[4], 1));
    points[9] = points[4];
    expectTheScansAnswer(*feature, points, random, "moved onto another");

    // Appended: in the index of moved vertices, then past its share: built again.
    std::vector<osg::Vec3> more = randomPoints(300);
    feature->addPoints(more.data(), unsigned(more.size()));
    points.insert(points.end(), more.begin(), more.end());
    expectTheScansAnswer(*feature, points, random, "appended");
    const std::vector<osg::Vec3> many = randomPoints(9000);
    ASSERT_TRUE(feature->setPointPositions(100, many.data(), unsigned(many.size())));
    std::copy(many.begin(), many.end(), points.begin() + 100);
    expectTheScansAnswer(*feature, points, random, "moved many");

    feature->setColor(osg::Vec4(0, 1, 0, 1)); // recoloured: nothing moved
    expectTheScansAnswer(*feature, points, random, "recoloured");
    ASSERT_TRUE(feature->removePoints(50, 700));
    points.erase(points.begin() + 50, points.begin() + 750);
    expectTheScansAnswer(*feature, points, random, "removed");
    const std::vector<osg::Vec3> other = randomPoints(12000);
    feature->setPoints(other.data(), unsigned(other.size()));
    expectTheScansAnswer(*feature, other, random, "filled again");
    ASSERT_TRUE(feature->removePoints(0, feature->getNumPoints()));
    EXPECT_EQ(-1, feature->nearestPoint(osg::Vec3(0, 0, 30), osg::Vec3(0, 0, -1), 1e3f));
    feature->addPoints(other.data(), unsigned(other.size()));
    expectTheScansAnswer(*feature, other, random, "cleared and filled");
}

} // namespace

namespace {

TEST(PickIndex, ABuildSplitOverThreadsAnswersAsTheScan)
{
    // Enough points that the build runs its passes in parts, with far points, points that are
    // not finite and copies (ties) spread over the parts.
    std::mt19937 random(99);
    std::uniform_real_distribution<float> x(-20.0f, 20.0f);
    std::vector<osg::Vec3> points(700000);
    for (osg::Vec3& p : points)
        p.set(x(random), x(random), x(random) * 0.1f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = 0; i < points.size(); i += 50000) {
        points[i] = osg::Vec3(nan, 0, 0);
        points[i + 1] = osg::Vec3(-3e38f, 0, float(i));
        points[i + 2] = points[i + 40000 < points.size() ? i + 40000 : 3];
    }
    osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
    cloud->addPoints(points.data(), unsigned(points.size()));
    expectTheScansAnswer(*cloud, points, random, "many points");
    EXPECT_EQ(1, cloud->nearestPoint(osg::Vec3(-1e3f, 0, 0), osg::Vec3(-1, 0, 0), 0.5f));
}

} // namespace

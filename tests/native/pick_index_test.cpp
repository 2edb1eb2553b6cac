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

using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::PointSet3D;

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
            if (best < 0 || r2 < best2) {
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

} // namespace

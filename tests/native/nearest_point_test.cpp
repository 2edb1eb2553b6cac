// Picking with nearestPoint on both point kinds, on one known geometry: the nearest point to the
// ray's origin within the distance of the ray, ties to the lowest index, points behind the origin
// left out, the distance limit inclusive, -1 on an empty set or with no point near, and the
// arguments refused.

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include <osg/ref_ptr>

#include "features/pointcloud3D.h"
#include "features/pointset3D.h"

using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::PointSet3D;

namespace {

template <class T> class NearestPoint : public ::testing::Test {
protected:
    osg::ref_ptr<T> withPoints(const std::vector<osg::Vec3>& points)
    {
        osg::ref_ptr<T> kind = new T;
        kind->addPoints(points.data(), unsigned(points.size()));
        return kind;
    }
};

using PointKinds = ::testing::Types<PointSet3D, PointCloud3D>;
TYPED_TEST_SUITE(NearestPoint, PointKinds);

// The ray runs from the origin along +z. Index: where the point stands.
//   0: (0, 0, -1)     behind the origin, on the ray's line
//   1: (0.5, 0, 6)    off the ray by 0.5, 6 along
//   2: (0, 0.2, 4)    off by 0.2, 4 along
//   3: (-0.2, 0, 4)   off by 0.2, 4 along: as near the origin as 2
//   4: (2, 0, 2)      off by 2, 2 along: nearest the origin of all, but far from the ray
//   5: (0, 0, 9)      on the ray, far along
const std::vector<osg::Vec3> kPoints = {{0, 0, -1},    {0.5f, 0, 6}, {0, 0.2f, 4},
                                        {-0.2f, 0, 4}, {2, 0, 2},    {0, 0, 9}};
const osg::Vec3 kOrigin(0, 0, 0), kAlongZ(0, 0, 1);

TYPED_TEST(NearestPoint, PicksTheNearestToTheOriginWithinTheDistanceOfTheRay)
{
    auto kind = this->withPoints(kPoints);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        osg::Vec3 origin, direction;
        float maxDistance;
        int expected;
    } cases[] = {
        // 2 and 3 tie; the lower index wins. 0 is behind, 4 too far from the ray.
        {kOrigin, kAlongZ, 0.25f, 2},
        // The direction's length does not matter.
        {kOrigin, kAlongZ * 1000.0f, 0.25f, 2},
        {kOrigin, kAlongZ * 1e-30f, 0.25f, 2},
        // Closer than 0.2 of the ray: only the point on it.
        {kOrigin, kAlongZ, 0.1f, 5},
        {kOrigin, kAlongZ, 0.0f, 5},
        // Any distance: the nearest of all in front, 4.
        {kOrigin, kAlongZ, inf, 4},
        {kOrigin, kAlongZ, 2.0f, 4},
        {kOrigin, kAlongZ, 1.99f, 2},
        // Looking the other way only 0 is in front.
        {kOrigin, -kAlongZ, 0.5f, 0},
        {kOrigin, -kAlongZ, inf, 0},
        // From beyond every point, looking on: none in front.
        {osg::Vec3(0, 0, 10), kAlongZ, inf, -1},
        // From (0, 0, 5) on: 1 (1.1 away) beats 5 (4 away); 2 and 3 are behind.
        {osg::Vec3(0, 0, 5), kAlongZ, 1.0f, 1},
        // A ray that passes nothing.
        {osg::Vec3(50, 50, 0), kAlongZ, 1.0f, -1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.expected, kind->nearestPoint(k.origin, k.direction, k.maxDistance))
            << "origin (" << k.origin.x() << ", " << k.origin.y() << ", " << k.origin.z()
            << "), direction (" << k.direction.x() << ", " << k.direction.y() << ", "
            << k.direction.z() << "), max " << k.maxDistance;
    }
}

TYPED_TEST(NearestPoint, APointAtTheOriginOrOnTheLimitCounts)
{
    auto kind = this->withPoints({{0, 1, 2}, {0, 0, 0}});
    EXPECT_EQ(1, kind->nearestPoint(kOrigin, kAlongZ, 0.0f));
    EXPECT_EQ(0, kind->nearestPoint(osg::Vec3(0, 0, 1), kAlongZ, 1.0f));
}

TYPED_TEST(NearestPoint, FarPointsKeepTheirDistanceFromTheRay)
{
    // 10^4 along the ray, 0.01 and 0.03 off it: a distance taken as |v|^2 - t^2 would lose both.
    auto kind = this->withPoints({{0.03f, 0, 10000}, {0.01f, 0, 10001}});
    EXPECT_EQ(1, kind->nearestPoint(kOrigin, kAlongZ, 0.02f));
}

TYPED_TEST(NearestPoint, PointsWhoseSquaredDistanceOverflowsAFloatAreFound)
{
    // |v|^2 of these is beyond the largest float (about 3.4e38, so |v| beyond about 1.8e19): the
    // pick measures them in double, with an infinite limit and with large finite ones.
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    struct Case {
        const char* what;
        std::vector<osg::Vec3> points;
        osg::Vec3 origin, direction;
        float maxDistance;
        int expected;
    } cases[] = {
        {"1e20 along the ray", {{0, 0, 1e20f}}, kOrigin, kAlongZ, inf, 0},
        {"1e20 along, a limit of 1e30", {{0, 0, 1e20f}}, kOrigin, kAlongZ, 1e30f, 0},
        {"1e20 along, the largest limit", {{0, 0, 1e20f}}, kOrigin, kAlongZ, largest, 0},
        {"1e20 along, 1 off, a limit of 2", {{1, 0, 1e20f}}, kOrigin, kAlongZ, 2, 0},
        {"1e20 along, 1e19 off, a limit of 1e18", {{1e19f, 0, 1e20f}}, kOrigin, kAlongZ, 1e18f, -1},
        {"behind the origin by 1e20", {{0, 0, -1e20f}}, kOrigin, kAlongZ, inf, -1},
        {"2e19 off the ray, found by any distance", {{2e19f, 0, 1}}, kOrigin, kAlongZ, inf, 0},
        {"the nearer of two far ones", {{0, 0, 3e20f}, {0, 0, 2e20f}}, kOrigin, kAlongZ, inf, 1},
        {"two far ones at one place: the lower index",
         {{0, 0, 2e20f}, {0, 0, 2e20f}},
         kOrigin,
         kAlongZ,
         inf,
         0},
        {"a near one before a far one", {{0, 0, 1e20f}, {0, 0, 5}}, kOrigin, kAlongZ, 1, 1},
        // Vertex and origin each within a float, their difference not.
        {"3e38 from an origin at -3e38", {{0, 0, 3e38f}}, osg::Vec3(0, 0, -3e38f), kAlongZ, inf, 0},
        // A vertex that is infinite or NaN is never picked.
        {"an infinite vertex", {{0, 0, inf}}, kOrigin, kAlongZ, inf, -1},
    };
    for (const Case& c : cases) {
        auto kind = this->withPoints(c.points);
        EXPECT_EQ(c.expected, kind->nearestPoint(c.origin, c.direction, c.maxDistance)) << c.what;
    }
}

TYPED_TEST(NearestPoint, AnEmptySetHasNone)
{
    osg::ref_ptr<TypeParam> kind = new TypeParam;
    EXPECT_EQ(-1, kind->nearestPoint(kOrigin, kAlongZ, std::numeric_limits<float>::infinity()));
}

TYPED_TEST(NearestPoint, RefusesAZeroOrNonFiniteDirectionAndANegativeOrNaNDistance)
{
    auto kind = this->withPoints(kPoints);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        osg::Vec3 direction;
        float maxDistance;
    } cases[] = {{osg::Vec3(0, 0, 0), 1},
                 {osg::Vec3(0, 0, -0.0f), 1},
                 {osg::Vec3(nan, 0, 1), 1},
                 {osg::Vec3(0, inf, 0), 1},
                 {kAlongZ, -1},
                 {kAlongZ, -0.001f},
                 {kAlongZ, nan},
                 {kAlongZ, -inf}};
    for (const Case& k : cases) {
        EXPECT_THROW(kind->nearestPoint(kOrigin, k.direction, k.maxDistance), std::invalid_argument)
            << "direction (" << k.direction.x() << ", " << k.direction.y() << ", "
            << k.direction.z() << "), max " << k.maxDistance;
    }
}

} // namespace

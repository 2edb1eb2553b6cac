// A seeded randomized model test of PointCloud3D. Appends and recolourings of one point and of
// runs, in the cloud's colour, in float colours and in packed ones, replacements, moves, removals
// and reads of runs in and out of range, and recolourings of the whole cloud, run against a
// std::vector of (position, colour) pairs: after every operation the cloud holds the model's
// points, each in its own colour, and primitive set 0 draws them all. The seed comes from
// VELK_TEST_SEED when set.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <osg/Geometry>
#include <osg/PrimitiveSet>
#include <osg/ref_ptr>

#include "features/pointcloud3D.h"
#include "support.h"

using velktest::sameBits;
using zel::libvelkfeatures::PointCloud3D;

namespace {

// A fixed default makes ordinary runs repeat the same sequence of operations.
constexpr std::uint64_t kDefaultSeed = 20261221;
constexpr int kOperations = 50000;

std::uint64_t seed()
{
    const char* value = std::getenv("VELK_TEST_SEED");
    // An unset or empty variable selects the default. Base 0 reads the number by its prefix, so 16
    // and 0x10 are the same seed while 010 means 8. Text that is no number gives seed 0.
    return value && *value ? std::strtoull(value, nullptr, 0) : kDefaultSeed;
}

using Point = std::pair<osg::Vec3, osg::Vec4ub>;

::testing::AssertionResult matches(const velktest::Exposed<PointCloud3D>& cloud,
                                   const std::vector<Point>& model)
{
    const osg::Vec3Array& v = *cloud.vertices();
    const osg::Vec4ubArray& c = *cloud.colors();
    // The sizes are compared first because the loop below indexes both arrays by the model's
    // length.
    if (v.size() != model.size() || c.size() != model.size())
        return ::testing::AssertionFailure()
               << v.size() << " positions and " << c.size() << " colours, model " << model.size();
    for (std::size_t i = 0; i < model.size(); ++i) {
        // Positions are compared by bits and colours by their bytes, so there is no tolerance: the
        // cloud must hold exactly what it was given.
        if (!sameBits(v[i], model[i].first))
            return ::testing::AssertionFailure() << "point " << i << " at " << v[i];
        if (c[i] != model[i].second)
            return ::testing::AssertionFailure()
                   << "point " << i << " in colour " << int(c[i].r()) << ',' << int(c[i].g()) << ','
                   << int(c[i].b()) << ',' << int(c[i].a());
    }
    const osg::DrawArrays* draw =
        dynamic_cast<const osg::DrawArrays*>(cloud.geometry()->getPrimitiveSet(0));
    // For 5 points the draw call has to start at 0 and count 5. A count left behind by an append
    // or a removal would hide points or read past the array.
    if (!draw || draw->getCount() != GLsizei(model.size()) || draw->getFirst() != 0)
        return ::testing::AssertionFailure() << "primitive set 0 does not draw every point";
    if (cloud.getNumPoints() != model.size())
        return ::testing::AssertionFailure() << "getNumPoints " << cloud.getNumPoints();
    return ::testing::AssertionSuccess();
}

TEST(PointCloud3DModel, ColoursStayWithTheirPointsThroughEveryMixOfOperations)
{
    const std::uint64_t s = seed();
    // The seed is attached to every failure below, so a failing sequence can be run again by
    // setting the variable.
    SCOPED_TRACE(::testing::Message() << "VELK_TEST_SEED=" << s);
    std::mt19937_64 random(s);
    // A number from 0 to n, both included.
    auto upTo = [&](unsigned int n) {
        return unsigned(std::uniform_int_distribution<unsigned int>(0, n)(random));
    };
    auto position = [&] {
        std::uniform_real_distribution<float> d(-100, 100);
        // C++ leaves the order in which the three arguments are drawn open, and the distributions
        // differ between standard libraries. A seed therefore repeats a sequence on the same
        // build, but not necessarily on another.
        return osg::Vec3(d(random), d(random), d(random));
    };
    // Float colours range past 0..1, and now and then are NaN, to exercise the packing.
    auto floatColor = [&] {
        std::uniform_real_distribution<float> d(-0.25f, 1.25f);
        osg::Vec4 f(d(random), d(random), d(random), d(random));
        // upTo(20) has 21 equally likely results, so about one colour in 21 gets a NaN green
        // component.
        if (upTo(20) == 0) f.g() = std::numeric_limits<float>::quiet_NaN();
        return f;
    };
    auto byteColor = [&] { return osg::Vec4ub(upTo(255), upTo(255), upTo(255), upTo(255)); };

    osg::ref_ptr<velktest::Exposed<PointCloud3D>> cloud = new velktest::Exposed<PointCloud3D>;
    std::vector<Point> model;
    // The model's own record of the colour given to points added without one. It changes only
    // where the loop calls setColor.
    osg::Vec4ub cloudColor = PointCloud3D::pack(cloud->getColor());

    for (int op = 0; op < kOperations; ++op) {
        // The size before the operation; the range checks below and the expected answers all refer
        // to it.
        const unsigned int n = unsigned(model.size());
        // Runs reach past the end now and then; an index may be far out.
        const unsigned int index = upTo(8) == 0 ? upTo(0xffffffffu) : upTo(n + 2);
        const unsigned int count = upTo(8);
        // Written with a subtraction because index + count can wrap: 0xfffffffe + 4 gives 2 and
        // would look valid. Testing index <= n first keeps n - index from wrapping in turn. With n
        // = 10, index 8 takes 2 points but not 3, and an empty run is in range at 10 but not at
        // 11.
        const bool inRange = index <= n && count <= n - index;
        // The buffers are filled for every kind of operation, used or not. A count of 0 is drawn
        // too, so the calls below also get empty runs.
        std::vector<osg::Vec3> p(count);
        std::vector<osg::Vec4> f(count);
        std::vector<osg::Vec4ub> b(count);
        for (unsigned int i = 0; i < count; ++i) {
            p[i] = position();
            f[i] = floatColor();
            b[i] = byteColor();
        }
        const unsigned int kind = upTo(11);
        switch (kind) {
        case 0: {
            const osg::Vec3 q = position();
            cloud->addPoint(q);
            model.emplace_back(q, cloudColor);
            break;
        }
        case 1: {
            const osg::Vec3 q = position();
            const osg::Vec4 c = floatColor();
            cloud->addPoint(q, c);
            // The expected bytes come from the class's own pack, so this test checks which colour
            // ends up at which point, not the packing rule itself.
            model.emplace_back(q, PointCloud3D::pack(c));
            break;
        }
        case 2:
            cloud->addPoints(p.data(), f.data(), count);
            for (unsigned int i = 0; i < count; ++i)
                model.emplace_back(p[i], PointCloud3D::pack(f[i]));
            break;
        case 3:
            cloud->addPoints(p.data(), b.data(), count);
            for (unsigned int i = 0; i < count; ++i)
                model.emplace_back(p[i], b[i]);
            break;
        case 4:
            cloud->addPoints(p.data(), count);
            for (unsigned int i = 0; i < count; ++i)
                model.emplace_back(p[i], cloudColor);
            break;
        case 5:
            // Replacement is kept rare so that the cloud can grow between two of them: one kind in
            // 12 and then one chance in 51 make about one per 612 operations.
            if (upTo(50) == 0) {
                // The cloud's own colour is expected to survive a replacement, so cloudColor stays
                // as it is and later points without a colour still get it.
                cloud->setPoints(p.data(), b.data(), count);
                model.clear();
                for (unsigned int i = 0; i < count; ++i)
                    model.emplace_back(p[i], b[i]);
            }
            break;
        case 6:
            // A run is moved whole or not at all. When it is refused the model stays as it was,
            // and the comparison after the switch would show a partly written run.
            ASSERT_EQ(inRange, cloud->setPointPositions(index, p.data(), count));
            if (inRange)
                for (unsigned int i = 0; i < count; ++i)
                    model[index + i].first = p[i];
            break;
        case 7:
            // An even choice between the overload for packed colours and the one for float
            // colours.
            if (upTo(1) == 0) {
                ASSERT_EQ(inRange, cloud->setPointColors(index, b.data(), count));
                if (inRange)
                    for (unsigned int i = 0; i < count; ++i)
                        model[index + i].second = b[i];
            } else {
                ASSERT_EQ(inRange, cloud->setPointColors(index, f.data(), count));
                if (inRange)
                    for (unsigned int i = 0; i < count; ++i)
                        model[index + i].second = PointCloud3D::pack(f[i]);
            }
            break;
        case 8: {
            const osg::Vec4 c = floatColor();
            // A single point needs index < n, whereas a run may start at n if it is empty. On an
            // empty cloud every index is refused here.
            const bool there = index < n;
            ASSERT_EQ(there, cloud->setPointColor(index, c));
            if (there) model[index].second = PointCloud3D::pack(c);
            break;
        }
        case 9:
            ASSERT_EQ(inRange, cloud->removePoints(index, count));
            // Erasing shifts the later pairs down together, so the cloud has to close the gap in
            // its position and colour arrays alike, or colours would slip to neighbouring points.
            if (inRange) model.erase(model.begin() + index, model.begin() + index + count);
            break;
        case 10:
            if (upTo(20) == 0) {
                const osg::Vec4 c = floatColor();
                // Setting the cloud's colour repaints every existing point, including those given
                // a colour of their own, and also becomes the colour of points added later without
                // one.
                cloud->setColor(c);
                cloudColor = PointCloud3D::pack(c);
                for (Point& q : model)
                    q.second = cloudColor;
            } else {
                // The buffers are prefilled with a marker value so that a refused read can be seen
                // to leave them untouched.
                std::vector<osg::Vec3> outP(count, osg::Vec3(7, 7, 7));
                std::vector<osg::Vec4ub> outC(count, osg::Vec4ub(7, 7, 7, 7));
                ASSERT_EQ(inRange, cloud->getPoints(index, outP.data(), count));
                ASSERT_EQ(inRange, cloud->getPointColors(index, outC.data(), count));
                for (unsigned int i = 0; i < count; ++i) {
                    // The conditional indexes the model only for runs in range; otherwise it
                    // expects the marker.
                    ASSERT_TRUE(
                        sameBits(inRange ? model[index + i].first : osg::Vec3(7, 7, 7), outP[i]));
                    ASSERT_EQ(inRange ? model[index + i].second : osg::Vec4ub(7, 7, 7, 7), outC[i]);
                }
            }
            break;
        }
        // Checking after every operation stops the test at the first difference, so the message
        // names the operation that caused it and not a later one that merely inherited it.
        ASSERT_TRUE(matches(*cloud, model)) << "after operation " << op << " (kind " << kind
                                            << ", index " << index << ", count " << count << ")";
    }
}

} // namespace

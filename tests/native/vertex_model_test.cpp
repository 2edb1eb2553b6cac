// A seeded randomized model test of the kinds that hold a list of vertices in one colour, the
// point set and the polyline, which differ in their primitive's mode alone. Mixed appends,
// removals and moves, one point at a time and in runs (indexes and runs in and out of range),
// replacements of every point, reads of runs and recolourings run against a std::vector model;
// every invariant of the node is checked after every operation, and so is what it marked: the
// vertex array marked changed exactly once by an operation that changed the number of points and
// never by one that did not, a move recorded once as a change in place (the blocks its geometry
// uploads at the next draw), primitive set 0 replaced exactly when the number of points changed.
// The seed comes from VELK_TEST_SEED when set.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <osg/Geometry>
#include <osg/PrimitiveSet>
#include <osg/ref_ptr>

#include "features/blockGeometry.h"
#include "features/pointset3D.h"
#include "features/polyline3D.h"
#include "support.h"

using velktest::sameBits;
using zel::libvelkfeatures::PointSet3D;
using zel::libvelkfeatures::Polyline3D;

namespace {

/** What tells the one-colour vertex kinds apart: the mode they draw in, and the name of the
 *  single move (the point set's, fixed long ago, takes the position first). */
template <class K> struct VertexKind;
template <> struct VertexKind<PointSet3D> {
    static constexpr GLenum mode = osg::PrimitiveSet::POINTS;
    static void move(PointSet3D& set, unsigned int index, const osg::Vec3& position)
    {
        set.changuePointPositionbyIndex(position, index);
    }
};
template <> struct VertexKind<Polyline3D> {
    static constexpr GLenum mode = osg::PrimitiveSet::LINE_STRIP;
    static void move(Polyline3D& line, unsigned int index, const osg::Vec3& position)
    {
        line.setPointPosition(index, position);
    }
};

constexpr std::uint64_t kDefaultSeed = 20240611;
constexpr int kOperations = 100000;

std::uint64_t seedFromEnvironment()
{
    const char* value = std::getenv("VELK_TEST_SEED");
    if (value && *value) return std::strtoull(value, nullptr, 0);
    return kDefaultSeed;
}

/** Every invariant of a node against the model; the first one broken, or success. */
template <class K>
::testing::AssertionResult matchesModel(K& set, const std::vector<osg::Vec3>& model,
                                        const osg::Vec4& colour, osg::Vec3Array* vertices,
                                        osg::Vec4Array* colors, osg::Array* normals)
{
    if (set.getNumDrawables() != 1) return ::testing::AssertionFailure() << "drawables != 1";
    if (set.getNumPoints() != model.size())
        return ::testing::AssertionFailure()
               << "getNumPoints " << set.getNumPoints() << ", model " << model.size();
    osg::Geometry* geometry = set.getDrawable(0)->asGeometry();
    if (!geometry) return ::testing::AssertionFailure() << "drawable 0 is no geometry";
    if (geometry->getVertexArray() != vertices)
        return ::testing::AssertionFailure() << "vertex array replaced";
    if (geometry->getColorArray() != colors)
        return ::testing::AssertionFailure() << "colour array replaced";
    if (geometry->getNormalArray() != normals)
        return ::testing::AssertionFailure() << "normal array replaced";
    if (vertices->size() != model.size())
        return ::testing::AssertionFailure()
               << "size " << vertices->size() << ", model " << model.size();
    for (std::size_t i = 0; i < model.size(); ++i)
        if (!sameBits((*vertices)[i], model[i]))
            return ::testing::AssertionFailure()
                   << "point " << i << " is " << (*vertices)[i] << ", model " << model[i];
    if (geometry->getNumPrimitiveSets() != 1)
        return ::testing::AssertionFailure()
               << "primitive sets: " << geometry->getNumPrimitiveSets();
    const osg::DrawArrays* draw =
        dynamic_cast<const osg::DrawArrays*>(geometry->getPrimitiveSet(0));
    if (!draw) return ::testing::AssertionFailure() << "primitive set 0 is no DrawArrays";
    if (draw->getMode() != VertexKind<K>::mode)
        return ::testing::AssertionFailure() << "mode " << draw->getMode();
    if (draw->getFirst() != 0) return ::testing::AssertionFailure() << "first " << draw->getFirst();
    if (draw->getCount() != static_cast<GLsizei>(model.size()))
        return ::testing::AssertionFailure()
               << "count " << draw->getCount() << ", model " << model.size();
    if (colors->size() != 1) return ::testing::AssertionFailure() << "colours " << colors->size();
    if ((*colors)[0] != colour || set.getColor() != colour)
        return ::testing::AssertionFailure() << "colour " << (*colors)[0] << ", model " << colour;
    if (colors->getBinding() != osg::Array::BIND_OVERALL)
        return ::testing::AssertionFailure() << "colour binding " << colors->getBinding();
    if (normals->getBinding() != osg::Array::BIND_OVERALL || normals->getNumElements() != 1)
        return ::testing::AssertionFailure() << "normal array changed";
    return ::testing::AssertionSuccess();
}

template <class K> class VertexModel : public ::testing::Test {
};
struct VertexKindNames {
    template <class K> static std::string GetName(int)
    {
        return std::is_same_v<K, PointSet3D> ? "PointSet3D" : "Polyline3D";
    }
};
using VertexKinds = ::testing::Types<PointSet3D, Polyline3D>;
TYPED_TEST_SUITE(VertexModel, VertexKinds, VertexKindNames);

TYPED_TEST(VertexModel, RandomOperationsKeepEveryInvariant)
{
    const std::uint64_t seed = seedFromEnvironment();
    std::cout << "VertexModel seed: " << seed << " (set VELK_TEST_SEED to replay)" << std::endl;
    this->RecordProperty("seed", std::to_string(seed));
    std::mt19937_64 random(seed);

    osg::ref_ptr<TypeParam> set = new TypeParam;
    osg::Geometry* geometry = set->getDrawable(0)->asGeometry();
    ASSERT_NE(nullptr, geometry);
    osg::ref_ptr<osg::Vec3Array> vertices = velktest::vertexArrayOf(geometry);
    // Counts the marks of the vertex array as changed: its modification count is a new one at
    // each mark, not one more than before, so the marks are counted as they come.
    struct CountMarks : osg::BufferData::ModifiedCallback {
        mutable unsigned int marks = 0;
        void modified(osg::BufferData*) const override { ++marks; }
    };
    osg::ref_ptr<CountMarks> marksOfVertices = new CountMarks;
    vertices->setModifiedCallback(marksOfVertices.get());
    osg::ref_ptr<osg::Vec4Array> colors = velktest::colorArrayOf(geometry);
    osg::ref_ptr<osg::Array> normals = geometry->getNormalArray();
    ASSERT_TRUE(vertices.valid() && colors.valid() && normals.valid());
    const zel::libvelkfeatures::run::BlockGeometry* blocks =
        zel::libvelkfeatures::run::BlockGeometry::drawnByBlocks(*geometry);
    ASSERT_NE(nullptr, blocks) << "drawn from vertex buffer objects by blocks";

    std::vector<osg::Vec3> model;
    osg::Vec4 colour(1, 1, 0, 1);

    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
    std::uniform_int_distribution<int> percent(0, 99);
    auto value = [&]() -> float {
        // Now and then a value no check would let through: stored unchanged all the same.
        switch (percent(random)) {
        case 0:
            return std::numeric_limits<float>::infinity();
        case 1:
            return std::numeric_limits<float>::quiet_NaN();
        case 2:
            return -0.0f;
        default:
            return coordinate(random);
        }
    };
    auto position = [&] { return osg::Vec3(value(), value(), value()); };
    auto index = [&]() -> unsigned int {
        const unsigned int n = static_cast<unsigned int>(model.size());
        const int pick = percent(random);
        if (pick < 80 && n > 0)
            return std::uniform_int_distribution<unsigned int>(0, n - 1)(random);
        if (pick < 88) return n;
        if (pick < 94) return std::numeric_limits<unsigned int>::max();
        return std::uniform_int_distribution<unsigned int>(
            n, std::numeric_limits<unsigned int>::max())(random);
    };

    ASSERT_TRUE(matchesModel(*set, model, colour, vertices.get(), colors.get(), normals.get()))
        << "seed " << seed << ", before any operation";

    // A run of points: mostly inside the set, now and then reaching one past its end, starting
    // past it, or long enough to wrap an unsigned sum of index and count.
    auto run = [&](unsigned int& first, unsigned int& count) {
        const unsigned int n = static_cast<unsigned int>(model.size());
        first = index();
        const int pick = percent(random);
        const unsigned int room = first <= n ? n - first : 0;
        if (pick < 75)
            count = std::uniform_int_distribution<unsigned int>(0, room)(random);
        else if (pick < 85)
            count = room + 1;
        else if (pick < 92)
            count = std::numeric_limits<unsigned int>::max() - first + 1 + room;
        else
            count = std::numeric_limits<unsigned int>::max();
    };
    auto positions = [&](std::size_t count) {
        std::vector<osg::Vec3> out(count);
        for (osg::Vec3& p : out)
            p = position();
        return out;
    };
    auto inSet = [&](unsigned int first, unsigned int count) {
        return first <= model.size() && count <= model.size() - first;
    };

    int appends = 0, removals = 0, moves = 0, recolours = 0, reads = 0, replaces = 0, noops = 0;
    for (int op = 0; op < kOperations; ++op) {
        std::ostringstream what;
        const unsigned int modifiedBefore = marksOfVertices->marks;
        const std::uint64_t writtenBefore = blocks->changes();
        // Held, so that a replaced set cannot be freed and its address reused by the new one.
        const osg::ref_ptr<const osg::PrimitiveSet> primitivesBefore = geometry->getPrimitiveSet(0);
        const std::size_t sizeBefore = model.size();
        bool changed = false; // a point or the number of points changed
        bool inPlace = false; // points moved, their number kept
        const int kind = percent(random);
        // Appends thin out as the set grows, so that its size wanders around a few hundred.
        const int appendShare = model.size() < 300 ? 20 : 12;
        if (kind < appendShare) {
            const osg::Vec3 p = position();
            what << "addPoint" << p;
            set->addPoint(p);
            model.push_back(p);
            changed = true;
            ++appends;
        } else if (kind < appendShare + 8) {
            // Up to 30 points, or none.
            const std::vector<osg::Vec3> ps = positions(percent(random) % 31);
            what << "addPoints(" << ps.size() << ") to " << model.size();
            set->addPoints(ps.data(), static_cast<unsigned int>(ps.size()));
            model.insert(model.end(), ps.begin(), ps.end());
            changed = !ps.empty();
            ++appends;
        } else if (kind < 45) {
            const unsigned int i = index();
            what << "removePoint(" << i << ") of " << model.size();
            set->removePoint(i);
            if (i < model.size()) {
                model.erase(model.begin() + i);
                changed = true;
                ++removals;
            } else {
                ++noops;
            }
        } else if (kind < 55) {
            unsigned int first, count;
            run(first, count);
            what << "removePoints(" << first << ", " << count << ") of " << model.size();
            const bool inside = inSet(first, count);
            const bool done = set->removePoints(first, count);
            if (done != inside) {
                ADD_FAILURE() << what.str() << " returned " << done << ", seed " << seed;
                return;
            }
            if (inside) {
                model.erase(model.begin() + first, model.begin() + first + count);
                changed = count > 0;
                ++removals;
            } else {
                ++noops;
            }
        } else if (kind < 68) {
            const osg::Vec3 p = position();
            const unsigned int i = index();
            what << "move of point " << i << " to " << p << " of " << model.size();
            VertexKind<TypeParam>::move(*set, i, p);
            if (i < model.size()) {
                model[i] = p;
                changed = inPlace = true;
                ++moves;
            } else {
                ++noops;
            }
        } else if (kind < 80) {
            unsigned int first, count;
            run(first, count);
            const bool inside = inSet(first, count);
            // Positions for the run when it is in the set; otherwise a few, which must not be read.
            const std::vector<osg::Vec3> ps = positions(inside ? count : 3);
            what << "setPointPositions(" << first << ", " << count << ") of " << model.size();
            const bool done = set->setPointPositions(first, ps.data(), count);
            if (done != inside) {
                ADD_FAILURE() << what.str() << " returned " << done << ", seed " << seed;
                return;
            }
            if (inside) {
                std::copy(ps.begin(), ps.end(), model.begin() + first);
                changed = inPlace = count > 0;
                ++moves;
            } else {
                ++noops;
            }
        } else if (kind < 90) {
            unsigned int first, count;
            run(first, count);
            const bool inside = inSet(first, count);
            // A guard point on each side of the room: a read never writes outside its run.
            const osg::Vec3 guard(-7, -7, -7);
            std::vector<osg::Vec3> out((inside ? count : 1) + 2, guard);
            what << "getPoints(" << first << ", " << count << ") of " << model.size();
            const bool done = set->getPoints(first, out.data() + 1, count);
            bool right =
                done == inside && sameBits(out.front(), guard) && sameBits(out.back(), guard);
            for (unsigned int k = 0; right && inside && k < count; ++k)
                right = sameBits(out[k + 1], model[first + k]);
            if (!inside) right = right && sameBits(out[1], guard);
            if (!right) {
                ADD_FAILURE() << what.str() << " returned " << done
                              << " or read the wrong points, seed " << seed;
                return;
            }
            ++reads;
        } else if (kind < 93) {
            // Sometimes larger than the storage, sometimes smaller, sometimes empty.
            const std::size_t count =
                percent(random) < 10 ? 0 : percent(random) * 8 % (2 * model.size() + 40);
            const std::vector<osg::Vec3> ps = positions(count);
            what << "setPoints(" << count << ") over " << model.size();
            set->setPoints(ps.data(), static_cast<unsigned int>(count));
            changed = !(model.empty() && ps.empty());
            model = ps;
            ++replaces;
        } else {
            const osg::Vec4 c(coordinate(random), coordinate(random), coordinate(random),
                              coordinate(random));
            what << "setColor" << c;
            set->setColor(c);
            colour = c;
            ++recolours;
        }
        // What a frame start does: the marks a change leaves for the draw.
        set->applyChanges();
        ::testing::AssertionResult ok =
            matchesModel(*set, model, colour, vertices.get(), colors.get(), normals.get());
        const unsigned int marks = marksOfVertices->marks - modifiedBefore;
        const bool replaced = geometry->getPrimitiveSet(0) != primitivesBefore.get();
        const std::uint64_t written = blocks->changes() - writtenBefore;
        if (ok && marks != (changed && !inPlace ? 1u : 0u))
            ok = ::testing::AssertionFailure()
                 << "vertex array marked changed " << marks << " times";
        if (ok && written != (inPlace ? 1u : 0u))
            ok = ::testing::AssertionFailure()
                 << "recorded as changed in place " << written << " times";
        if (ok && replaced != (model.size() != sizeBefore))
            ok = ::testing::AssertionFailure()
                 << "primitive set 0 " << (replaced ? "replaced" : "kept") << ", points "
                 << sizeBefore << " -> " << model.size();
        if (!ok) {
            ADD_FAILURE() << ok.message() << "\n  after operation " << op << ": " << what.str()
                          << "\n  seed " << seed << " (replay with VELK_TEST_SEED=" << seed << ")";
            return;
        }
    }
    std::cout << "appends " << appends << ", removals " << removals << ", moves " << moves
              << ", reads " << reads << ", replacements " << replaces << ", recolours " << recolours
              << ", no-ops " << noops << ", final size " << model.size() << std::endl;
    EXPECT_GT(removals, 0);
    EXPECT_GT(noops, 0);
}

} // namespace

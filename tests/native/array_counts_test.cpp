// OpenSceneGraph's draw state remembers the array it set up last by its address and modification
// count, and does not set up an array with the same two again. A feature freed after a frame and
// a new one whose array lands at the freed array's address would then draw the new feature from
// the freed memory, if the counts were equal: the arrays of features never share a count.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <osg/Geometry>
#include <osg/ref_ptr>

#include "features/point3D.h"
#include "features/pointcloud3D.h"
#include "features/pointset3D.h"

using zel::libvelkfeatures::Feature;
using zel::libvelkfeatures::Point3D;
using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::PointSet3D;

namespace {

/** The modification counts of every array of the feature's geometry. */
std::vector<unsigned int> countsOf(const Feature& feature)
{
    const osg::Geometry* g = feature.getDrawable(0)->asGeometry();
    std::vector<unsigned int> counts;
    for (const osg::Array* a : {g->getVertexArray(), g->getColorArray(), g->getNormalArray()})
        if (a) counts.push_back(a->getModifiedCount());
    return counts;
}

/** Fails for each count that arrays of both features hold once their changes are applied, as a
 *  frame start applies them before anything is drawn. */
void expectNoSharedCount(Feature& a, Feature& b, const char* when)
{
    a.applyChanges();
    b.applyChanges();
    const std::vector<unsigned int> ofA = countsOf(a);
    const std::set<unsigned int> first(ofA.begin(), ofA.end());
    EXPECT_EQ(ofA.size(), first.size()) << when << ": two arrays of one feature share a count";
    for (unsigned int count : countsOf(b))
        EXPECT_EQ(0u, first.count(count))
            << when << ": both features have an array of count " << count;
}

TEST(ArrayCountsTest, PointsMadeAndChangedAlikeNeverShareAnArrayCount)
{
    osg::ref_ptr<Point3D> a = new Point3D, b = new Point3D;
    expectNoSharedCount(*a, *b, "new");
    for (Point3D* p : {a.get(), b.get()})
        p->setPosition(osg::Vec3(2, 2, 0));
    expectNoSharedCount(*a, *b, "after one setPosition each");
    for (Point3D* p : {a.get(), b.get()})
        p->setColor(osg::Vec4(0, 0, 1, 1));
    expectNoSharedCount(*a, *b, "after one setColor each");
}

TEST(ArrayCountsTest, PointSetsMadeAndChangedAlikeNeverShareAnArrayCount)
{
    osg::ref_ptr<PointSet3D> a = new PointSet3D, b = new PointSet3D;
    expectNoSharedCount(*a, *b, "new");
    for (PointSet3D* s : {a.get(), b.get()})
        s->addPoint(osg::Vec3(1, 2, 3));
    expectNoSharedCount(*a, *b, "after one addPoint each");
    for (PointSet3D* s : {a.get(), b.get()})
        s->changuePointPositionbyIndex(osg::Vec3(4, 5, 6), 0);
    expectNoSharedCount(*a, *b, "after one move each");
    for (PointSet3D* s : {a.get(), b.get()})
        s->setColor(osg::Vec4(0, 1, 0, 1));
    expectNoSharedCount(*a, *b, "after one setColor each");
}

TEST(ArrayCountsTest, CloudsMadeAndChangedAlikeNeverShareAnArrayCount)
{
    const osg::Vec3 positions[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const osg::Vec4 floatColors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const osg::Vec4ub packedColors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    // Every operation that creates, resizes or rewrites a cloud's arrays, in an order in which
    // each one changes something.
    const struct {
        const char* when;
        void (*change)(PointCloud3D&, const osg::Vec3*, const osg::Vec4*, const osg::Vec4ub*);
    } steps[] = {
        {"after one addPoint each", [](PointCloud3D& c, const osg::Vec3* p, const osg::Vec4*,
                                       const osg::Vec4ub*) { c.addPoint(p[0]); }},
        {"after one coloured addPoint each",
         [](PointCloud3D& c, const osg::Vec3* p, const osg::Vec4* f, const osg::Vec4ub*) {
             c.addPoint(p[1], f[1]);
         }},
        {"after one packed addPoints each",
         [](PointCloud3D& c, const osg::Vec3* p, const osg::Vec4*, const osg::Vec4ub* b) {
             c.addPoints(p, b, 3);
         }},
        {"after one setPointPositions each",
         [](PointCloud3D& c, const osg::Vec3* p, const osg::Vec4*, const osg::Vec4ub*) {
             EXPECT_TRUE(c.setPointPositions(1, p, 2));
         }},
        {"after one setPointColor each",
         [](PointCloud3D& c, const osg::Vec3*, const osg::Vec4* f, const osg::Vec4ub*) {
             EXPECT_TRUE(c.setPointColor(0, f[2]));
         }},
        {"after one packed setPointColors each",
         [](PointCloud3D& c, const osg::Vec3*, const osg::Vec4*, const osg::Vec4ub* b) {
             EXPECT_TRUE(c.setPointColors(2, b, 1));
         }},
        {"after one setColor each", [](PointCloud3D& c, const osg::Vec3*, const osg::Vec4*,
                                       const osg::Vec4ub*) { c.setColor(osg::Vec4(0, 1, 1, 1)); }},
        {"after one removePoints each",
         [](PointCloud3D& c, const osg::Vec3*, const osg::Vec4*, const osg::Vec4ub*) {
             EXPECT_TRUE(c.removePoints(1, 2));
         }},
        {"after one coloured setPoints each",
         [](PointCloud3D& c, const osg::Vec3* p, const osg::Vec4* f, const osg::Vec4ub*) {
             c.setPoints(p, f, 3);
         }},
    };
    osg::ref_ptr<PointCloud3D> a = new PointCloud3D, b = new PointCloud3D;
    expectNoSharedCount(*a, *b, "new");
    for (const auto& step : steps) {
        for (PointCloud3D* c : {a.get(), b.get()})
            step.change(*c, positions, floatColors, packedColors);
        expectNoSharedCount(*a, *b, step.when);
    }
}

TEST(ArrayCountsTest, AChangeStillMarksTheArrayChanged)
{
    osg::ref_ptr<Point3D> p = new Point3D;
    const unsigned int before = countsOf(*p)[0];
    p->setPosition(osg::Vec3(1, 1, 1));
    EXPECT_NE(before, countsOf(*p)[0]) << "the vertex array's count after setPosition";
}

} // namespace

// What a change leaves for the draw (marking the arrays' buffer objects and dropping display
// lists) is done once per feature at the next frame start: many changes between two frames mark
// each changed array once, a frame with no change before it marks nothing, a change from a thread
// kept waiting by a frame is applied by the next one, the frame's own thread applies at once, and
// a feature destroyed with changes pending is forgotten.

#include <gtest/gtest.h>

#include <thread>

#include <osg/ref_ptr>

#include "features/blockGeometry.h"
#include "features/frameGate.h"
#include "features/point3D.h"
#include "features/pointcloud3D.h"
#include "features/pointset3D.h"
#include "features/polyline3D.h"
#include "features/text.h"
#include "support.h"

using velktest::Exposed;
using zel::libvelkfeatures::FrameGate;
using zel::libvelkfeatures::Point3D;
using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::PointSet3D;
using zel::libvelkfeatures::Polyline3D;
using zel::libvelkfeatures::Text;
using zel::libvelkfeatures::run::BlockGeometry;

namespace {

/** Counts osg::Array::dirty() calls on the array it is installed on. */
struct CountMarks : osg::BufferData::ModifiedCallback {
    mutable unsigned int marks = 0;
    void modified(osg::BufferData*) const override { ++marks; }
};

osg::ref_ptr<CountMarks> countMarks(osg::Array* array)
{
    osg::ref_ptr<CountMarks> count = new CountMarks;
    array->setModifiedCallback(count.get());
    return count;
}

void frameStart()
{
    FrameGate::Frame frame;
}

TEST(DeferredChanges, ManyChangesBetweenTwoFramesMarkEachChangedArrayOnce)
{
    osg::ref_ptr<Exposed<PointSet3D>> set = new Exposed<PointSet3D>;
    for (int i = 0; i < 100; ++i)
        set->addPoint(osg::Vec3(float(i), 0, 0));
    osg::ref_ptr<Exposed<PointCloud3D>> cloud = new Exposed<PointCloud3D>;
    for (int i = 0; i < 100; ++i)
        cloud->addPoint(osg::Vec3(float(i), 0, 0), osg::Vec4(1, 0, 0, 1));
    osg::ref_ptr<Exposed<Point3D>> point = new Exposed<Point3D>;
    frameStart();

    const auto setVertices = countMarks(set->vertices());
    const auto setColors = countMarks(set->colors());
    const auto cloudVertices = countMarks(cloud->vertices());
    const auto cloudColors = countMarks(cloud->colors());
    const auto pointVertices = countMarks(point->vertices());
    const auto pointColors = countMarks(point->colors());
    const unsigned int before = set->vertices()->getModifiedCount();

    for (unsigned int i = 0; i < 100; ++i) {
        set->changuePointPositionbyIndex(osg::Vec3(0, float(i), 0), i);
        set->addPoint(osg::Vec3(1, 1, 1));
        set->removePoint(0);
        const osg::Vec3 p(0, 0, float(i));
        ASSERT_TRUE(cloud->setPointPositions(i, &p, 1));
        ASSERT_TRUE(cloud->setPointColor(i, osg::Vec4(0, 0, 1, 1)));
        point->setPosition(p);
    }
    point->setColor(osg::Vec4(0, 1, 0, 1));
    // The data is there at once, and the counts went up, as a reader of them expects...
    EXPECT_EQ(osg::Vec3(0, 0, 99), point->getPosition());
    EXPECT_EQ(100u, set->getNumPoints());
    EXPECT_NE(before, set->vertices()->getModifiedCount());
    // ...but nothing walked the arrays' buffer objects yet.
    EXPECT_EQ(0u, setVertices->marks + cloudVertices->marks + cloudColors->marks +
                      pointVertices->marks + pointColors->marks);

    frameStart();
    EXPECT_EQ(1u, setVertices->marks);
    EXPECT_EQ(0u, setColors->marks) << "no colour of the set changed";
    // The cloud changed in place only: its blocks go to the next draw, its arrays stay unmarked.
    EXPECT_EQ(0u, cloudVertices->marks + cloudColors->marks);
    const BlockGeometry* blocks = dynamic_cast<const BlockGeometry*>(cloud->getDrawable(0));
    ASSERT_NE(nullptr, blocks);
    EXPECT_EQ(1u, blocks->pendingBlocks(*cloud->vertices(), 0));
    EXPECT_EQ(1u, blocks->pendingBlocks(*cloud->colors(), 0));
    EXPECT_EQ(1u, pointVertices->marks);
    EXPECT_EQ(1u, pointColors->marks);

    frameStart();
    EXPECT_EQ(1u, setVertices->marks) << "a frame after no change marks nothing";
    EXPECT_EQ(1u, pointColors->marks);
}

TEST(DeferredChanges, ManyChangesOfALineBetweenTwoFramesMarkItsVerticesOnce)
{
    osg::ref_ptr<Exposed<Polyline3D>> line = new Exposed<Polyline3D>;
    for (int i = 0; i < 10; ++i)
        line->addPoint(osg::Vec3(float(i), 0, 0));
    frameStart();
    const auto vertices = countMarks(line->vertices());
    const auto colors = countMarks(line->colors());
    for (unsigned int i = 0; i < 10; ++i)
        line->setPointPosition(i, osg::Vec3(0, float(i), 0));
    line->addPoint(osg::Vec3(5, 5, 5));
    line->setColor(osg::Vec4(1, 0, 1, 1));
    EXPECT_EQ(0u, vertices->marks + colors->marks);
    EXPECT_TRUE(line->getBound().contains(osg::Vec3(5, 5, 5)));
    frameStart();
    EXPECT_EQ(1u, vertices->marks);
    EXPECT_EQ(1u, colors->marks);
}

TEST(DeferredChanges, AChangeKeptWaitingByAFrameIsAppliedByTheNextFrame)
{
    osg::ref_ptr<Exposed<Point3D>> point = new Exposed<Point3D>;
    frameStart();
    const auto marks = countMarks(point->vertices());

    FrameGate::lockFrame();
    // The change waits for this frame however soon it starts; whichever way the start falls,
    // once it has run the next frame start applies it.
    std::thread changer([&] {
        FrameGate::Change change;
        point->setPosition(osg::Vec3(4, 5, 6));
    });
    EXPECT_EQ(0u, marks->marks) << "marked during a frame that it never entered";
    FrameGate::unlockFrame();
    changer.join();
    EXPECT_EQ(osg::Vec3(4, 5, 6), point->getPosition());
    frameStart();
    EXPECT_EQ(1u, marks->marks);
}

TEST(DeferredChanges, TheFramesOwnThreadAppliesItsChangesAtOnce)
{
    // A draw or update callback changes what the frame it runs in draws.
    osg::ref_ptr<Exposed<PointSet3D>> set = new Exposed<PointSet3D>;
    frameStart();
    const auto marks = countMarks(set->vertices());
    {
        FrameGate::Frame frame;
        set->addPoint(osg::Vec3(1, 2, 3));
        EXPECT_EQ(1u, marks->marks);
        set->addPoint(osg::Vec3(1, 2, 4));
        EXPECT_EQ(2u, marks->marks);
    }
    frameStart();
    EXPECT_EQ(2u, marks->marks);
}

TEST(DeferredChanges, AFeatureDestroyedWithChangesPendingIsForgotten)
{
    // Under the address sanitizer, a frame start that reached a freed feature fails here.
    osg::ref_ptr<PointSet3D> kept = new PointSet3D;
    for (int i = 0; i < 8; ++i) {
        osg::ref_ptr<PointSet3D> gone = new PointSet3D;
        gone->addPoint(osg::Vec3(1, 1, 1));
        kept->addPoint(osg::Vec3(float(i), 0, 0));
    }
    osg::ref_ptr<Exposed<Point3D>> last = new Exposed<Point3D>;
    const auto marks = countMarks(last->colors());
    last->setColor(osg::Vec4(1, 0, 0, 1));
    frameStart();
    EXPECT_EQ(1u, marks->marks);
    EXPECT_EQ(8u, kept->getNumPoints());
}

TEST(DeferredChanges, ApplyingAFeaturesChangesEarlyLeavesNothingForTheFrame)
{
    osg::ref_ptr<Exposed<PointCloud3D>> cloud = new Exposed<PointCloud3D>;
    cloud->addPoint(osg::Vec3(1, 1, 1));
    // By display list, so that a recolour is marked (by vertex buffer objects it goes by blocks).
    cloud->getDrawable(0)->setUseDisplayList(true);
    cloud->getDrawable(0)->setUseVertexBufferObjects(false);
    frameStart();
    const auto marks = countMarks(cloud->colors());
    ASSERT_TRUE(cloud->setPointColor(0, osg::Vec4(0, 0, 1, 1)));
    cloud->applyChanges();
    EXPECT_EQ(1u, marks->marks);
    frameStart();
    EXPECT_EQ(1u, marks->marks);
}

const osgText::Text& drawableOf(const Text& label)
{
    return *dynamic_cast<const osgText::Text*>(label.getDrawable(0));
}

TEST(DeferredChanges, SettersOfALabelInARowLayItsGlyphsOutAtTheNextFrameStart)
{
    osg::ref_ptr<Text> label = new Text;
    label->setText("one");
    frameStart();
    ASSERT_EQ(1u, drawableOf(*label).getLineCount());

    label->setText("a\nb\nc\nd");
    label->setCharacterSize(2.0f);
    label->setPosition(osg::Vec3(1, 2, 3));
    label->setAlignment(osgText::Text::CENTER_CENTER);
    // The setters hold the values at once; the glyphs wait.
    EXPECT_EQ(2.0f, label->getCharacterHeight());
    EXPECT_EQ(1u, drawableOf(*label).getLineCount()) << "laid out before the frame start";
    frameStart();
    EXPECT_EQ(4u, drawableOf(*label).getLineCount());
}

TEST(DeferredChanges, ALabelsBoundReadBeforeTheFrameStartFollowsItsSetters)
{
    osg::ref_ptr<Text> label = new Text;
    label->setText("x");
    frameStart();
    const float oneLine =
        drawableOf(*label).getBoundingBox().yMax() - drawableOf(*label).getBoundingBox().yMin();
    label->setText("x\nx\nx");
    const osg::BoundingBox box = label->getDrawable(0)->getBoundingBox();
    EXPECT_EQ(3u, drawableOf(*label).getLineCount());
    EXPECT_GT(box.yMax() - box.yMin(), 2.0f * oneLine);
    EXPECT_TRUE(label->getBound().valid());
}

TEST(DeferredChanges, ADrawableThatOutlivesItsLabelLaysOutBySelf)
{
    osg::ref_ptr<osg::Drawable> kept;
    {
        osg::ref_ptr<Text> label = new Text;
        label->setText("a\nb");
        kept = label->getDrawable(0);
    }
    const osgText::Text& text = dynamic_cast<const osgText::Text&>(*kept);
    EXPECT_TRUE(kept->getBoundingBox().valid());
    EXPECT_EQ(2u, text.getLineCount());
    const_cast<osgText::Text&>(text).setText("a\nb\nc");
    EXPECT_EQ(3u, text.getLineCount()) << "without its label, a setter lays out at once";
    frameStart();
}

} // namespace

// Ownership of a point: it lives while anyone holds it, a scene-graph parent holds its own
// reference, and a geometry held elsewhere outlives its point.

#include <gtest/gtest.h>

#include <osg/Geometry>
#include <osg/Group>
#include <osg/ref_ptr>

#include "features/point3D.h"
#include "support.h"

using velktest::DeletionWatch;
using zel::libvelkfeatures::ComputePoint3DBoundingBoxCallback;
using zel::libvelkfeatures::Point3D;

namespace {

TEST(Point3DOwnership, AGroupKeepsThePointAfterTheCreatorLetsGoAndRemovingItDestroysIt)
{
    osg::ref_ptr<osg::Group> group = new osg::Group;
    Point3D* point = new Point3D;
    // A new object starts with a count of 0 and belongs to nobody. The explicit ref() below plays
    // the creator's part, so that its release can be timed by hand.
    EXPECT_EQ(0, point->referenceCount());
    point->ref();
    DeletionWatch watch(point);

    ASSERT_TRUE(group->addChild(point));
    // One reference is the creator's and one the group's; the watch adds none.
    EXPECT_EQ(2, point->referenceCount());

    point->unref();
    // The lines below read through the raw pointer, so the test has to stop here if the point is
    // already gone.
    ASSERT_FALSE(watch.deleted());
    EXPECT_EQ(1, point->referenceCount());
    ASSERT_EQ(1u, group->getNumChildren());
    EXPECT_EQ(point, group->getChild(0));
    EXPECT_EQ(1u, point->getNumParents());

    // The group held the last reference, so the raw pointer dangles after this call. From here on
    // only the watch and the group are used.
    ASSERT_TRUE(group->removeChild(point));
    EXPECT_TRUE(watch.deleted());
    EXPECT_EQ(0u, group->getNumChildren());
}

TEST(Point3DOwnership, ReleasingTheLastReferenceDestroysThePointAndWhatItOwns)
{
    Point3D* point = new Point3D;
    point->ref();
    osg::Geometry* geometry = point->getDrawable(0)->asGeometry();
    // The watches have to be set while the objects are alive. The raw pointers handed to them hold
    // no references, so a watch that does not fire after the release means that something else
    // still holds its object.
    DeletionWatch pointWatch(point);
    DeletionWatch geometryWatch(geometry);
    DeletionWatch verticesWatch(geometry->getVertexArray());
    DeletionWatch colorsWatch(geometry->getColorArray());
    DeletionWatch normalsWatch(geometry->getNormalArray());
    DeletionWatch primitivesWatch(geometry->getPrimitiveSet(0));
    DeletionWatch callbackWatch(geometry->getComputeBoundingBoxCallback());
    DeletionWatch stateWatch(point->getStateSet());

    point->unref();
    EXPECT_TRUE(pointWatch.deleted());
    EXPECT_TRUE(geometryWatch.deleted());
    EXPECT_TRUE(verticesWatch.deleted());
    EXPECT_TRUE(colorsWatch.deleted());
    EXPECT_TRUE(normalsWatch.deleted());
    EXPECT_TRUE(primitivesWatch.deleted());
    EXPECT_TRUE(callbackWatch.deleted());
    EXPECT_TRUE(stateWatch.deleted());
}

TEST(Point3DOwnership, AGeometryHeldElsewhereOutlivesItsPointWithEverythingItHolds)
{
    // Declared outside the inner block so that this reference outlasts the point.
    osg::ref_ptr<osg::Geometry> geometry;
    {
        osg::ref_ptr<Point3D> point = new Point3D;
        point->setPosition(osg::Vec3(1, 2, 3));
        point->setColor(osg::Vec4(0, 1, 1, 1));
        geometry = point->getDrawable(0)->asGeometry();
        DeletionWatch pointWatch(point.get());
        // This drops the point's only reference, so its destructor runs here, before the block
        // ends.
        point = nullptr;
        ASSERT_TRUE(pointWatch.deleted());
    }
    // The count is 1 because the destroyed point gave its reference back, and the empty parent
    // list shows that no pointer to the dead node stays behind.
    EXPECT_EQ(1, geometry->referenceCount());
    EXPECT_EQ(0u, geometry->getNumParents());

    osg::Vec3Array* vertices = velktest::vertexArrayOf(geometry.get());
    ASSERT_NE(nullptr, vertices);
    ASSERT_EQ(1u, vertices->size());
    EXPECT_EQ(osg::Vec3(1, 2, 3), (*vertices)[0]);

    osg::Vec4Array* colors = velktest::colorArrayOf(geometry.get());
    ASSERT_NE(nullptr, colors);
    ASSERT_EQ(1u, colors->size());
    EXPECT_EQ(osg::Vec4(0, 1, 1, 1), (*colors)[0]);

    osg::Vec3Array* normals = velktest::normalArrayOf(geometry.get());
    ASSERT_NE(nullptr, normals);
    ASSERT_EQ(1u, normals->size());
    EXPECT_EQ(osg::Vec3(0, -1, 0), (*normals)[0]);

    ASSERT_EQ(1u, geometry->getNumPrimitiveSets());
    const osg::DrawArrays* draw =
        dynamic_cast<const osg::DrawArrays*>(geometry->getPrimitiveSet(0));
    ASSERT_NE(nullptr, draw);
    EXPECT_EQ(1, draw->getCount());

    EXPECT_NE(nullptr, dynamic_cast<const ComputePoint3DBoundingBoxCallback*>(
                           geometry->getComputeBoundingBoxCallback()));
    // Dropping any cached box forces the callback to run again, now without its point. It needs
    // only the geometry's vertex: 1 + 0.1f gives 1.1f.
    geometry->dirtyBound();
    EXPECT_EQ(1.1f, geometry->getBoundingBox().xMax());
}

} // namespace

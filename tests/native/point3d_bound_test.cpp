// The point's bounding-box callback, its answer outside its precondition, and the
// bound following a move.

#include <gtest/gtest.h>

#include <osg/Drawable>
#include <osg/Geometry>
#include <osg/ref_ptr>

#include "features/point3D.h"
#include "support.h"

using zel::libvelkfeatures::ComputePoint3DBoundingBoxCallback;
using zel::libvelkfeatures::Point3D;

namespace {

/** A drawable that is no osg::Geometry. */
class PlainDrawable : public osg::Drawable {
public:
    PlainDrawable() {}
    // Declaring this copy constructor suppresses the implicit default one, so the empty
    // constructor above has to be written out. The clone function that META_Object adds calls this
    // constructor with its copy flags.
    PlainDrawable(const PlainDrawable& other, const osg::CopyOp& copyop = osg::CopyOp::SHALLOW_COPY)
        : osg::Drawable(other, copyop)
    {
    }
    META_Object(velktest, PlainDrawable)
};

// The result is borrowed: it stays valid only while the point, or another holder, keeps the
// geometry alive. Callers dereference it unchecked, so drawable 0 has to be an osg::Geometry.
osg::Geometry* geometryOf(Point3D& point)
{
    return point.getDrawable(0)->asGeometry();
}

void expectBox(const osg::BoundingBox& box, float xMin, float yMin, float zMin, float xMax,
               float yMax, float zMax)
{
    // An invalid box holds inverted extremes, so comparing its sides would only add noise. The
    // assertion leaves this helper alone; the calling test carries on after it.
    ASSERT_TRUE(box.valid());
    EXPECT_EQ(xMin, box.xMin());
    EXPECT_EQ(yMin, box.yMin());
    EXPECT_EQ(zMin, box.zMin());
    EXPECT_EQ(xMax, box.xMax());
    EXPECT_EQ(yMax, box.yMax());
    EXPECT_EQ(zMax, box.zMax());
}

TEST(Point3DBound, CallbackBoxAroundOneTwoThreeIsComputedInSinglePrecision)
{
    osg::ref_ptr<Point3D> point = new Point3D;
    point->setPosition(osg::Vec3(1, 2, 3));
    osg::ref_ptr<ComputePoint3DBoundingBoxCallback> callback =
        new ComputePoint3DBoundingBoxCallback;
    const osg::BoundingBox box = callback->computeBound(*geometryOf(*point));
    // The comparison is exact, without tolerance, so the callback has to round as single-precision
    // arithmetic does: 1.0f - 0.1f gives the float nearest 0.9, which prints as 0.89999998.
    expectBox(box, 1.0f - 0.1f, 2.0f - 0.1f, 3.0f - 0.1f, 1.0f + 0.1f, 2.0f + 0.1f, 3.0f + 0.1f);
    // The same values written out as single-precision literals.
    EXPECT_EQ(0.89999998f, box.xMin());
    EXPECT_EQ(1.9f, box.yMin());
    EXPECT_EQ(2.9000001f, box.zMin());
    EXPECT_EQ(1.1f, box.xMax());
    EXPECT_EQ(2.0999999f, box.yMax());
    EXPECT_EQ(3.0999999f, box.zMax());
}

TEST(Point3DBound, InstalledCallbackGivesTheGeometryItsBox)
{
    osg::ref_ptr<Point3D> point = new Point3D;
    point->setPosition(osg::Vec3(1, 2, 3));
    // Here the box comes through the geometry's own bound computation, which shows that a new
    // point already has the callback installed. The vertex alone would give a box without extent,
    // from (1, 2, 3) to (1, 2, 3).
    expectBox(geometryOf(*point)->getBoundingBox(), 0.89999998f, 1.9f, 2.9000001f, 1.1f, 2.0999999f,
              3.0999999f);
}

TEST(Point3DBound, CallbackReadsVertexZeroOfAnyGeometryIgnoringTheRest)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3(-5, 0, 10));
    // A far second vertex makes any use of it visible: including it would push xMax to about
    // 100.1, where vertex zero alone gives -5 + 0.1 = -4.9.
    vertices->push_back(osg::Vec3(100, 100, 100));
    geometry->setVertexArray(vertices.get());
    osg::ref_ptr<ComputePoint3DBoundingBoxCallback> callback =
        new ComputePoint3DBoundingBoxCallback;
    expectBox(callback->computeBound(*geometry), -5.1f, -0.1f, 9.9f, -4.9f, 0.1f, 10.1f);
}

TEST(Point3DBound, CallbackOutsideItsPreconditionAnswersAnEmptyBox)
{
    osg::ref_ptr<ComputePoint3DBoundingBoxCallback> callback =
        new ComputePoint3DBoundingBoxCallback;

    // Each case below gets one step further before it fails: no geometry, no array, an array of
    // another type, then the right type with no element zero to read.
    osg::ref_ptr<PlainDrawable> plain = new PlainDrawable;
    EXPECT_FALSE(callback->computeBound(*plain).valid()) << "not an osg::Geometry";

    osg::ref_ptr<osg::Geometry> noVertices = new osg::Geometry;
    EXPECT_FALSE(callback->computeBound(*noVertices).valid()) << "no vertex array";

    osg::ref_ptr<osg::Geometry> vec4Vertices = new osg::Geometry;
    osg::ref_ptr<osg::Vec4Array> vec4 = new osg::Vec4Array;
    vec4->push_back(osg::Vec4(1, 2, 3, 1));
    vec4Vertices->setVertexArray(vec4.get());
    EXPECT_FALSE(callback->computeBound(*vec4Vertices).valid()) << "an osg::Vec4Array";

    osg::ref_ptr<osg::Geometry> emptyVertices = new osg::Geometry;
    emptyVertices->setVertexArray(new osg::Vec3Array);
    EXPECT_FALSE(callback->computeBound(*emptyVertices).valid()) << "an empty osg::Vec3Array";
}

TEST(Point3DBound, InstalledOnAPointWhoseVertexArrayWasEmptiedTheBoxIsEmpty)
{
    // The same precondition reached through the drawable's own bound computation.
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    // Nothing has asked for this geometry's bound yet, so the first getBoundingBox call below has
    // to run the callback.
    geometry->setVertexArray(new osg::Vec3Array);
    geometry->setComputeBoundingBoxCallback(new ComputePoint3DBoundingBoxCallback);
    EXPECT_FALSE(geometry->getBoundingBox().valid());
}

TEST(Point3DBound, CallbackIdentityIsInheritedUnchanged)
{
    osg::ref_ptr<ComputePoint3DBoundingBoxCallback> callback =
        new ComputePoint3DBoundingBoxCallback;
    // The names are those of the osg base class, and clone builds that base class too. A cloned
    // callback therefore no longer computes the point's box, and whoever copies one has to install
    // a new callback of this type.
    EXPECT_STREQ("ComputeBoundingBoxCallback", callback->className());
    EXPECT_STREQ("osg", callback->libraryName());
    osg::ref_ptr<osg::Object> copy = callback->clone(osg::CopyOp::SHALLOW_COPY);
    EXPECT_EQ(nullptr, dynamic_cast<ComputePoint3DBoundingBoxCallback*>(copy.get()));
}

TEST(Point3DBound, MovingAfterAComputedBoundMovesTheGeometryBox)
{
    osg::ref_ptr<Point3D> point = new Point3D;
    osg::Geometry* geometry = geometryOf(*point);
    // Asking for the box before the move matters: it makes the geometry cache a box around the
    // origin. If setPosition did not mark the bound dirty, the later read would return that stale
    // box.
    ASSERT_TRUE(geometry->getBoundingBox().contains(osg::Vec3(0, 0, 0)));

    const osg::Vec3 there(50, -20, 7.5f);
    point->setPosition(there);
    const osg::BoundingBox& box = geometry->getBoundingBox();
    EXPECT_TRUE(box.contains(there));
    EXPECT_FALSE(box.contains(osg::Vec3(0, 0, 0)));
    EXPECT_EQ(there.x() - 0.1f, box.xMin());
    EXPECT_EQ(there.x() + 0.1f, box.xMax());
}

TEST(Point3DBound, MovingAfterAComputedBoundMovesTheNodeBound)
{
    osg::ref_ptr<Point3D> point = new Point3D;
    // The node caches a bounding sphere of its own, so the move has to invalidate the parent's
    // bound as well as the drawable's.
    ASSERT_TRUE(point->getBound().contains(osg::Vec3(0, 0, 0)));

    const osg::Vec3 there(-30, 12, 99);
    point->setPosition(there);
    const osg::BoundingSphere& sphere = point->getBound();
    EXPECT_TRUE(sphere.contains(there));
    EXPECT_FALSE(sphere.contains(osg::Vec3(0, 0, 0)));
    // The box is symmetric about the point, so the sphere's centre is the position up to rounding.
    // Floats near 99 lie about 0.0000076 apart, well within the tolerance.
    EXPECT_NEAR(0.0, (sphere.center() - there).length(), 1e-4);
}

TEST(Point3DBound, RecolouringLeavesTheBoundWhereItIs)
{
    osg::ref_ptr<Point3D> point = new Point3D;
    point->setPosition(osg::Vec3(3, 3, 3));
    // Both boxes are copies. A reference would show the geometry's current box in both places, and
    // the comparison below could not fail.
    const osg::BoundingBox before = geometryOf(*point)->getBoundingBox();
    point->setColor(osg::Vec4(0, 0, 0, 1));
    const osg::BoundingBox after = geometryOf(*point)->getBoundingBox();
    EXPECT_EQ(before._min, after._min);
    EXPECT_EQ(before._max, after._max);
}

} // namespace

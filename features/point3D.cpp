/*
 * Draws one vertex as a GL_POINTS primitive, with a bounding box of fixed size and picking of its
 * own. The constructor fills one-element vertex and colour arrays that the geometry and the
 * feature then share. Later moves and recolourings go to those same arrays through the run
 * helpers, while size and roundness go through the attribute helpers. Picking tests the vertex
 * itself, not the box.
 */
#include "point3D.h"

#include <osg/PrimitiveSet>
#include <osg/StateSet>

#include "pickIndex.h"
#include "stateAttribute.h"
#include "vertexRun.h"

namespace zel {
namespace libvelkfeatures {

namespace {
const float kHalfEdge = 0.1f;
}

osg::BoundingBox
ComputePoint3DBoundingBoxCallback::computeBound(const osg::Drawable& drawable) const
{
    // Installed on anything else than a point's geometry, answer "nothing here" rather than read
    // a vertex that is not there.
    const osg::Geometry* geometry = drawable.asGeometry();
    if (!geometry) return osg::BoundingBox();
    // The cast gives null for a missing array as well as for one of another type, so both end in
    // the empty box below.
    const osg::Vec3Array* vertices =
        dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray());
    if (!vertices || vertices->empty()) return osg::BoundingBox();

    const osg::Vec3& v = (*vertices)[0];
    // A vertex at (1, 2, 3) gives a box from (0.9, 1.9, 2.9) to (1.1, 2.1, 3.1), where the vertex
    // alone would give one of no extent.
    return osg::BoundingBox(v.x() - kHalfEdge, v.y() - kHalfEdge, v.z() - kHalfEdge,
                            v.x() + kHalfEdge, v.y() + kHalfEdge, v.z() + kHalfEdge);
}

Point3D::Point3D()
{
    _geometry = new osg::Geometry;
    _vertices = new osg::Vec3Array;
    _colors = new osg::Vec4Array;

    // getPosition() and getColor() read element 0 unchecked, so neither array may ever become
    // empty.
    _vertices->push_back(osg::Vec3(0.0f, 0.0f, 0.0f));
    _geometry->setVertexArray(_vertices.get());

    _colors->push_back(osg::Vec4(1.0f, 1.0f, 0.0f, 1.0f));
    _geometry->setColorArray(_colors.get());
    _geometry->setColorBinding(osg::Geometry::BIND_OVERALL);

    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3(0.0f, -1.0f, 0.0f));
    _geometry->setNormalArray(normals.get());
    _geometry->setNormalBinding(osg::Geometry::BIND_OVERALL);

    // The count is read here, so the vertex must already be in the array.
    _geometry->addPrimitiveSet(run::drawArrays(osg::PrimitiveSet::POINTS, _vertices->size()));

    addDrawable(_geometry.get());
    getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    _geometry->setComputeBoundingBoxCallback(new ComputePoint3DBoundingBoxCallback);
    run::markChanged(this, *_geometry, {_vertices.get(), _colors.get(), normals.get()},
                     run::kArraysOnly);
}

Point3D::~Point3D()
{
    _colors = nullptr;
    _vertices = nullptr;
    _geometry = nullptr;
}

void Point3D::setPosition(const osg::Vec3& position)
{
    run::VertexRun<>(*this, *_geometry, *_vertices).move(0, &position, 1);
}

void Point3D::setColor(const osg::Vec4& color)
{
    run::setOverall(*this, *_geometry, *_colors, color);
}

bool Point3D::setPointSize(float pixels)
{
    return attribute::setSize<osg::Point>(*this, pixels);
}

float Point3D::getPointSize() const
{
    return attribute::getSize<osg::Point>(*this);
}

void Point3D::setRoundPoints(bool round)
{
    attribute::setRoundPoints(*this, round);
}

bool Point3D::getRoundPoints() const
{
    return attribute::roundPoints(*this);
}

// With origin (0, 0, 0), direction (0, 1, 0) and tolerance 0.5, a point at (0.3, 5, 0) is 0.3 from
// the ray and is hit; one at (0.3, -5, 0) lies behind the origin and is not. Ray's
// std::invalid_argument for a zero direction or negative tolerance passes to the caller.
bool Point3D::pickRay(const osg::Vec3& origin, const osg::Vec3& direction, float tolerance,
                      PickResult& result) const
{
    // The scan over the one vertex: a point too far for float is measured in double.
    if (run::scan(*_vertices, run::Ray(origin, direction, tolerance)) < 0) return false;
    // Written only after a hit, so a miss leaves result as it was.
    result.index = -1;
    result.point = getPosition();
    return true;
}

} // namespace libvelkfeatures
} // namespace zel

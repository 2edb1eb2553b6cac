#include "point3D.h"

#include "pointsize.h"

#include <osg/PrimitiveSet>
#include <osg/StateSet>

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
    const osg::Vec3Array* vertices =
        dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray());
    if (!vertices || vertices->empty()) return osg::BoundingBox();

    const osg::Vec3& v = (*vertices)[0];
    return osg::BoundingBox(v.x() - kHalfEdge, v.y() - kHalfEdge, v.z() - kHalfEdge,
                            v.x() + kHalfEdge, v.y() + kHalfEdge, v.z() + kHalfEdge);
}

Point3D::Point3D()
{
    _geometry = new osg::Geometry;
    _vertices = new osg::Vec3Array;
    _colors = new osg::Vec4Array;

    _vertices->push_back(osg::Vec3(0.0f, 0.0f, 0.0f));
    _geometry->setVertexArray(_vertices.get());

    _colors->push_back(osg::Vec4(1.0f, 1.0f, 0.0f, 1.0f));
    _geometry->setColorArray(_colors.get());
    _geometry->setColorBinding(osg::Geometry::BIND_OVERALL);

    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3(0.0f, -1.0f, 0.0f));
    _geometry->setNormalArray(normals.get());
    _geometry->setNormalBinding(osg::Geometry::BIND_OVERALL);

    _geometry->addPrimitiveSet(
        new osg::DrawArrays(osg::PrimitiveSet::POINTS, 0, _vertices->size()));

    addDrawable(_geometry.get());
    getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    _geometry->setComputeBoundingBoxCallback(new ComputePoint3DBoundingBoxCallback);
    markChanged(*_vertices);
    markChanged(*_colors);
    markChanged(*normals);
}

Point3D::~Point3D()
{
    _colors = nullptr;
    _vertices = nullptr;
    _geometry = nullptr;
}

void Point3D::setPosition(const osg::Vec3& position)
{
    (*_vertices)[0] = position;
    recordChange(*_geometry, {_vertices.get()});
    // The bound follows the point, so that culling never drops a point that moved into view.
    _geometry->dirtyBound();
}

void Point3D::setColor(const osg::Vec4& color)
{
    (*_colors)[0] = color;
    recordChange(*_geometry, {_colors.get()});
}

bool Point3D::setPointSize(float pixels)
{
    return pointsize::set(*this, pixels);
}

float Point3D::getPointSize() const
{
    return pointsize::get(*this);
}

} // namespace libvelkfeatures
} // namespace zel

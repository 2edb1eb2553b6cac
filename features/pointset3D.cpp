#include "pointset3D.h"

#include <osg/PrimitiveSet>

namespace zel {
namespace libvelkfeatures {

namespace {
osg::DrawArrays* drawPoints(std::size_t count)
{
    return new osg::DrawArrays(osg::PrimitiveSet::POINTS, 0, static_cast<GLsizei>(count));
}
} // namespace

PointSet3D::PointSet3D()
{
    _geometry = new osg::Geometry;

    _vertices = new osg::Vec3Array;
    _geometry->setVertexArray(_vertices.get());

    _colors = new osg::Vec4Array;
    _colors->push_back(osg::Vec4(1.0f, 1.0f, 0.0f, 1.0f));
    _geometry->setColorArray(_colors.get());
    _geometry->setColorBinding(osg::Geometry::BIND_OVERALL);

    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3(0.0f, -1.0f, 0.0f));
    _geometry->setNormalArray(normals.get());
    _geometry->setNormalBinding(osg::Geometry::BIND_OVERALL);

    _geometry->addPrimitiveSet(drawPoints(_vertices->size()));

    addDrawable(_geometry.get());
}

PointSet3D::~PointSet3D()
{
    _vertices = nullptr;
    _colors = nullptr;
    _geometry = nullptr;
}

void PointSet3D::addPoint(const osg::Vec3& position)
{
    // Both allocations come before any change, so a failed one leaves the set as it was.
    osg::ref_ptr<osg::DrawArrays> primitives = drawPoints(_vertices->size() + 1);
    _vertices->push_back(position);
    _vertices->dirty();
    // Installing the new primitive set marks the display list and the bound out of date; a
    // separate dirtyDisplayList() would walk every graphics context's list a second time.
    _geometry->setPrimitiveSet(0, primitives.get());
}

void PointSet3D::removePoint(unsigned int index)
{
    if (index >= _vertices->size()) return;

    // The new primitive set is made before the array shrinks, so that primitive set 0 never
    // draws more points than there are, even when this allocation fails.
    osg::ref_ptr<osg::DrawArrays> primitives = drawPoints(_vertices->size() - 1);
    _vertices->erase(_vertices->begin() + index);
    _vertices->dirty();
    _geometry->setPrimitiveSet(0, primitives.get());
}

void PointSet3D::changuePointPositionbyIndex(const osg::Vec3& position, unsigned int index)
{
    if (index >= _vertices->size()) return;

    (*_vertices)[index] = position;
    _vertices->dirty();
    _geometry->dirtyDisplayList();
    // The bound follows moved points, so that culling never drops one that moved into view.
    _geometry->dirtyBound();
}

void PointSet3D::setColor(const osg::Vec4& color)
{
    (*_colors)[0] = color;
    _colors->dirty();
    _geometry->dirtyDisplayList();
}

} // namespace libvelkfeatures
} // namespace zel

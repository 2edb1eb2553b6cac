#include "pointset3D.h"

#include "pointsize.h"

#include <osg/PrimitiveSet>

#include <algorithm>

#include "points.h"

namespace zel {
namespace libvelkfeatures {

osg::DrawArrays* PointSet3D::drawPoints(std::size_t count)
{
    return points::drawPoints(count);
}

void PointSet3D::pointsResized(osg::DrawArrays* primitives)
{
    // The new primitive set goes in at once, as setPrimitiveSet() would put it, with the bound
    // marked; the display list it would drop goes with the recorded change.
    _geometry->getPrimitiveSetList()[0] = primitives;
    pointsMoved();
}

void PointSet3D::pointsMoved()
{
    recordChange(*_geometry, {_vertices.get()});
    // The bound follows moved points, so that culling never drops one that moved into view.
    _geometry->dirtyBound();
}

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
    markChanged(*_vertices);
    markChanged(*_colors);
    markChanged(*normals);
}

PointSet3D::~PointSet3D()
{
    _vertices = nullptr;
    _colors = nullptr;
    _geometry = nullptr;
}

void PointSet3D::addPoint(const osg::Vec3& position)
{
    osg::ref_ptr<osg::DrawArrays> primitives = drawPoints(_vertices->size() + 1);
    _vertices->push_back(position);
    pointsResized(primitives.get());
}

void PointSet3D::addPoints(const osg::Vec3* positions, unsigned int count)
{
    if (count == 0) return;
    // Both allocations come before any change (a vector that must grow copies into its new
    // storage before it lets the old go), so a failed one leaves the set as it was.
    osg::ref_ptr<osg::DrawArrays> primitives = drawPoints(_vertices->size() + count);
    _vertices->insert(_vertices->end(), positions, positions + count);
    pointsResized(primitives.get());
}

void PointSet3D::setPoints(const osg::Vec3* positions, unsigned int count)
{
    if (count == 0 && _vertices->empty()) return;
    osg::ref_ptr<osg::DrawArrays> primitives;
    if (count != _vertices->size()) primitives = drawPoints(count);
    // assign() copies in place when the storage is large enough, and otherwise copies into new
    // storage before it frees the old: the old points are never copied, and a failed allocation
    // leaves them as they were.
    _vertices->asVector().assign(positions, positions + count);
    if (primitives.valid())
        pointsResized(primitives.get());
    else
        pointsMoved();
}

bool PointSet3D::setPointPositions(unsigned int index, const osg::Vec3* positions,
                                   unsigned int count)
{
    if (!holds(index, count)) return false;
    if (count == 0) return true;
    std::copy(positions, positions + count, _vertices->begin() + index);
    pointsMoved();
    return true;
}

bool PointSet3D::getPoints(unsigned int index, osg::Vec3* out, unsigned int count) const
{
    if (!holds(index, count)) return false;
    std::copy(_vertices->begin() + index, _vertices->begin() + index + count, out);
    return true;
}

void PointSet3D::removePoint(unsigned int index)
{
    // An index with no point is no run of one point: removePoints leaves the set alone.
    removePoints(index, 1);
}

bool PointSet3D::removePoints(unsigned int index, unsigned int count)
{
    if (!holds(index, count)) return false;
    if (count == 0) return true;

    // The new primitive set is made before the array shrinks, so that primitive set 0 never
    // draws more points than there are, even when this allocation fails.
    osg::ref_ptr<osg::DrawArrays> primitives = drawPoints(_vertices->size() - count);
    _vertices->erase(_vertices->begin() + index, _vertices->begin() + index + count);
    pointsResized(primitives.get());
    return true;
}

void PointSet3D::changuePointPositionbyIndex(const osg::Vec3& position, unsigned int index)
{
    if (index >= _vertices->size()) return;

    (*_vertices)[index] = position;
    pointsMoved();
}

int PointSet3D::nearestPoint(const osg::Vec3& origin, const osg::Vec3& direction,
                             float maxDistance) const
{
    return points::nearestPoint(*_vertices, origin, direction, maxDistance);
}

void PointSet3D::setColor(const osg::Vec4& color)
{
    (*_colors)[0] = color;
    recordChange(*_geometry, {_colors.get()});
}

bool PointSet3D::setPointSize(float pixels)
{
    return pointsize::set(*this, pixels);
}

float PointSet3D::getPointSize() const
{
    return pointsize::get(*this);
}

} // namespace libvelkfeatures
} // namespace zel

/*
 * Keeps a set of points that share one colour and one normal, so the vertex array is the only one
 * that grows. Changes and reads go through a short-lived Points view over the geometry and that
 * array, and the single-point calls are runs of one. Replacing or removing points first marks the
 * geometry's draw order out of date, while appending and moving do not. Picks scan the whole
 * vertex array, whatever the budget draws.
 */
#include "pointset3D.h"

#include <osg/PrimitiveSet>

#include "pointBudget.h"
#include "stateAttribute.h"
#include "vertexRun.h"

namespace zel {
namespace libvelkfeatures {

namespace {

/** The set's vertices; their colour is bound overall, so no array goes with them. */
using Points = run::VertexRun<>;

} // namespace

PointSet3D::PointSet3D()
{
    _geometry = new run::BudgetGeometry;

    _vertices = new osg::Vec3Array;
    _geometry->setVertexArray(_vertices.get());

    _colors = new osg::Vec4Array;
    // Holds exactly one colour from here on: getColor() returns a reference to element 0, so the
    // array must never be empty.
    _colors->push_back(osg::Vec4(1.0f, 1.0f, 0.0f, 1.0f));
    _geometry->setColorArray(_colors.get());
    // One colour serves every vertex, so adding or removing points leaves the colour array alone.
    _geometry->setColorBinding(osg::Geometry::BIND_OVERALL);

    // A local reference is enough, since the geometry keeps its own. Lighting is not switched off
    // here, and this single normal serves every point.
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3(0.0f, -1.0f, 0.0f));
    _geometry->setNormalArray(normals.get());
    _geometry->setNormalBinding(osg::Geometry::BIND_OVERALL);

    _geometry->addPrimitiveSet(run::drawArrays(osg::PrimitiveSet::POINTS, _vertices->size()));

    addDrawable(_geometry.get());
    run::markChanged(this, *_geometry, {_vertices.get(), _colors.get(), normals.get()},
                     run::kArraysOnly);
}

PointSet3D::~PointSet3D()
{
    // Drops this object's references only; the geometry holds its own to both arrays.
    _vertices = nullptr;
    _colors = nullptr;
    _geometry = nullptr;
}

void PointSet3D::addPoint(const osg::Vec3& position)
{
    Points(*this, *_geometry, *_vertices).append(&position, 1);
}

void PointSet3D::addPoints(const osg::Vec3* positions, unsigned int count)
{
    Points(*this, *_geometry, *_vertices).append(positions, count);
}

void PointSet3D::setPoints(const osg::Vec3* positions, unsigned int count)
{
    // Has to precede the replacement: a shorter set would leave the old order with indices past
    // the end.
    run::pointsReordered(*_geometry);
    Points(*this, *_geometry, *_vertices).replace(positions, count);
}

bool PointSet3D::setPointPositions(unsigned int index, const osg::Vec3* positions,
                                   unsigned int count)
{
    // Moving keeps the count, so the indices in the draw order stay valid and need no mark.
    return Points(*this, *_geometry, *_vertices).move(index, positions, count);
}

bool PointSet3D::getPoints(unsigned int index, osg::Vec3* out, unsigned int count) const
{
    return Points(*_geometry, *_vertices).read(*_vertices, index, out, count);
}

void PointSet3D::removePoint(unsigned int index)
{
    // An index with no point is no run of one point: removePoints leaves the set alone.
    removePoints(index, 1);
}

bool PointSet3D::removePoints(unsigned int index, unsigned int count)
{
    // removePoint() arrives here too. A run that does not exist still marks the order, which costs
    // a rebuild but changes no point.
    run::pointsReordered(*_geometry);
    return Points(*this, *_geometry, *_vertices).remove(index, count);
}

void PointSet3D::changuePointPositionbyIndex(const osg::Vec3& position, unsigned int index)
{
    // An index with no point is no run of one point: move leaves the set alone.
    Points(*this, *_geometry, *_vertices).move(index, &position, 1);
}

int PointSet3D::nearestPoint(const osg::Vec3& origin, const osg::Vec3& direction,
                             float maxDistance) const
{
    return pick(*_vertices, origin, direction, maxDistance);
}

void PointSet3D::setColor(const osg::Vec4& color)
{
    // Changes the one shared colour, so the cost does not grow with the number of points.
    run::setOverall(*this, *_geometry, *_colors, color);
}

bool PointSet3D::setPointBudget(long long points)
{
    // The constructor made a BudgetGeometry, so the budget applies; false therefore means a value
    // below 0.
    return run::setPointBudget(*_geometry, points);
}

long long PointSet3D::getPointBudget() const
{
    return run::pointBudget(*_geometry);
}

bool PointSet3D::setPointSize(float pixels)
{
    return attribute::setSize<osg::Point>(*this, pixels);
}

float PointSet3D::getPointSize() const
{
    return attribute::getSize<osg::Point>(*this);
}

void PointSet3D::setRoundPoints(bool round)
{
    attribute::setRoundPoints(*this, round);
}

bool PointSet3D::getRoundPoints() const
{
    return attribute::roundPoints(*this);
}

bool PointSet3D::pickRay(const osg::Vec3& origin, const osg::Vec3& direction, float tolerance,
                         PickResult& result) const
{
    // Tests positions alone; the drawn point size is not passed in.
    return pickVertex(*_vertices, origin, direction, tolerance, result);
}

} // namespace libvelkfeatures
} // namespace zel

/*
 * Keeps a growable line as one vertex array drawn by a single line-strip primitive, with one
 * colour and one normal bound to the whole strip. Edits and range reads each build a short-lived
 * vertex run over the node's geometry and array, and the run does the index checking and the work.
 * Line width lives on the node's state set instead, and picking reads the vertex array directly.
 */
#include "polyline3D.h"

#include <osg/LineWidth>
#include <osg/PrimitiveSet>
#include <osg/StateSet>

#include "blockGeometry.h"
#include "pickIndex.h"
#include "stateAttribute.h"
#include "vertexRun.h"

namespace zel {
namespace libvelkfeatures {

namespace {

/** The line's vertices; its colour is bound overall, so no array goes with them. */
using Vertices = run::VertexRun<>;

} // namespace

Polyline3D::Polyline3D()
{
    _geometry = new run::BlockGeometry;

    // The member and the geometry share this one array, so an edit to it is an edit to what is
    // drawn.
    _vertices = new osg::Vec3Array;
    _geometry->setVertexArray(_vertices.get());

    _colors = new osg::Vec4Array;
    // getColor() returns a reference to element 0, so the array must hold one colour from the
    // start.
    _colors->push_back(osg::Vec4(1.0f, 1.0f, 0.0f, 1.0f));
    _geometry->setColorArray(_colors.get());
    _geometry->setColorBinding(osg::Geometry::BIND_OVERALL);

    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3(0.0f, -1.0f, 0.0f));
    _geometry->setNormalArray(normals.get());
    _geometry->setNormalBinding(osg::Geometry::BIND_OVERALL);

    // The array is still empty here, so the strip starts with a count of 0.
    _geometry->addPrimitiveSet(run::drawArrays(osg::PrimitiveSet::LINE_STRIP, _vertices->size()));

    addDrawable(_geometry.get());
    getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    // The normals are passed from the local because no member keeps them; afterwards only the
    // geometry holds them.
    run::markChanged(this, *_geometry, {_vertices.get(), _colors.get(), normals.get()},
                     run::kArraysOnly);
}

Polyline3D::~Polyline3D()
{
    _vertices = nullptr;
    _colors = nullptr;
    _geometry = nullptr;
}

void Polyline3D::addPoint(const osg::Vec3& position)
{
    Vertices(*this, *_geometry, *_vertices).append(&position, 1);
}

void Polyline3D::removePoint(unsigned int index)
{
    // An index with no vertex is no run of one vertex: remove leaves the line alone.
    Vertices(*this, *_geometry, *_vertices).remove(index, 1);
}

// Drops the result of the move: on a line of 3 vertices, index 3 changes nothing and the caller
// isn't told.
void Polyline3D::setPointPosition(unsigned int index, const osg::Vec3& position)
{
    Vertices(*this, *_geometry, *_vertices).move(index, &position, 1);
}

void Polyline3D::addPoints(const osg::Vec3* positions, unsigned int count)
{
    Vertices(*this, *_geometry, *_vertices).append(positions, count);
}

void Polyline3D::setPoints(const osg::Vec3* positions, unsigned int count)
{
    Vertices(*this, *_geometry, *_vertices).replace(positions, count);
}

bool Polyline3D::setPointPositions(unsigned int index, const osg::Vec3* positions,
                                   unsigned int count)
{
    return Vertices(*this, *_geometry, *_vertices).move(index, positions, count);
}

// Removing 2 vertices at index 1 from a line of 5 leaves the old 0, 3 and 4 as 0, 1 and 2.
bool Polyline3D::removePoints(unsigned int index, unsigned int count)
{
    return Vertices(*this, *_geometry, *_vertices).remove(index, count);
}

bool Polyline3D::getPoints(unsigned int index, osg::Vec3* out, unsigned int count) const
{
    return Vertices(*_geometry, *_vertices).read(*_vertices, index, out, count);
}

int Polyline3D::nearestPoint(const osg::Vec3& origin, const osg::Vec3& direction,
                             float maxDistance) const
{
    return pick(*_vertices, origin, direction, maxDistance);
}

void Polyline3D::setColor(const osg::Vec4& color)
{
    run::setOverall(*this, *_geometry, *_colors, color);
}

bool Polyline3D::setLineWidth(float pixels)
{
    return attribute::setSize<osg::LineWidth>(*this, pixels);
}

float Polyline3D::getLineWidth() const
{
    return attribute::getSize<osg::LineWidth>(*this);
}

bool Polyline3D::pickRay(const osg::Vec3& origin, const osg::Vec3& direction, float tolerance,
                         PickResult& result) const
{
    // A vertex through the index; else the line between two, which has no index.
    if (pickVertex(*_vertices, origin, direction, tolerance, result)) return true;
    // Set before the strip is tested, so the index is -1 even when this returns false.
    result.index = -1;
    return run::nearestOnStrip(*_vertices, run::Ray(origin, direction, tolerance), result.point);
}

} // namespace libvelkfeatures
} // namespace zel

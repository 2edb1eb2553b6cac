#include "polyline3D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <osg/LineWidth>
#include <osg/PrimitiveSet>
#include <osg/StateSet>

#include "points.h"

namespace zel {
namespace libvelkfeatures {

namespace {

/** A new primitive set that draws the first count vertices as one strip. */
osg::DrawArrays* drawStrip(std::size_t count)
{
    if (count > static_cast<std::size_t>(std::numeric_limits<GLsizei>::max()))
        throw std::length_error("libvelkfeatures: a polyline holds at most 2^31 - 1 vertices");
    return new osg::DrawArrays(osg::PrimitiveSet::LINE_STRIP, 0, static_cast<GLsizei>(count));
}

bool holds(const osg::Vec3Array& vertices, unsigned int index, unsigned int count)
{
    return index <= vertices.size() && count <= vertices.size() - index;
}

} // namespace

Polyline3D::Polyline3D()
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

    _geometry->addPrimitiveSet(drawStrip(0));

    addDrawable(_geometry.get());
    getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    markChanged(*_vertices);
    markChanged(*_colors);
    markChanged(*normals);
}

Polyline3D::~Polyline3D()
{
    _vertices = nullptr;
    _colors = nullptr;
    _geometry = nullptr;
}

void Polyline3D::addPoint(const osg::Vec3& position)
{
    addPoints(&position, 1);
}

void Polyline3D::removePoint(unsigned int index)
{
    removePoints(index, 1);
}

void Polyline3D::setPointPosition(unsigned int index, const osg::Vec3& position)
{
    setPointPositions(index, &position, 1);
}

void Polyline3D::addPoints(const osg::Vec3* positions, unsigned int count)
{
    if (count == 0) return;
    osg::ref_ptr<osg::DrawArrays> strip = drawStrip(_vertices->size() + count);
    _vertices->insert(_vertices->end(), positions, positions + count);
    markChanged(*_vertices);
    _geometry->setPrimitiveSet(0, strip.get());
}

void Polyline3D::setPoints(const osg::Vec3* positions, unsigned int count)
{
    if (count == 0 && _vertices->empty()) return;
    osg::ref_ptr<osg::DrawArrays> strip;
    if (count != _vertices->size()) strip = drawStrip(count);
    _vertices->asVector().assign(positions, positions + count);
    markChanged(*_vertices);
    if (strip.valid()) {
        _geometry->setPrimitiveSet(0, strip.get());
    } else {
        _geometry->dirtyDisplayList();
        _geometry->dirtyBound();
    }
}

bool Polyline3D::setPointPositions(unsigned int index, const osg::Vec3* positions,
                                   unsigned int count)
{
    if (!holds(*_vertices, index, count)) return false;
    if (count == 0) return true;
    std::copy(positions, positions + count, _vertices->begin() + index);
    markChanged(*_vertices);
    _geometry->dirtyDisplayList();
    _geometry->dirtyBound();
    return true;
}

bool Polyline3D::removePoints(unsigned int index, unsigned int count)
{
    if (!holds(*_vertices, index, count)) return false;
    if (count == 0) return true;
    osg::ref_ptr<osg::DrawArrays> strip = drawStrip(_vertices->size() - count);
    _vertices->erase(_vertices->begin() + index, _vertices->begin() + index + count);
    markChanged(*_vertices);
    _geometry->setPrimitiveSet(0, strip.get());
    return true;
}

bool Polyline3D::getPoints(unsigned int index, osg::Vec3* out, unsigned int count) const
{
    if (!holds(*_vertices, index, count)) return false;
    std::copy(_vertices->begin() + index, _vertices->begin() + index + count, out);
    return true;
}

int Polyline3D::nearestPoint(const osg::Vec3& origin, const osg::Vec3& direction,
                             float maxDistance) const
{
    return points::nearestPoint(*_vertices, origin, direction, maxDistance);
}

void Polyline3D::setColor(const osg::Vec4& color)
{
    (*_colors)[0] = color;
    markChanged(*_colors);
    _geometry->dirtyDisplayList();
}

bool Polyline3D::setLineWidth(float pixels)
{
    if (!(std::isfinite(pixels) && pixels > 0.0f)) return false;
    osg::StateSet* state = getOrCreateStateSet();
    if (auto* width = dynamic_cast<osg::LineWidth*>(
            state->getAttribute(osg::StateAttribute::LINEWIDTH))) {
        width->setWidth(pixels);
        return true;
    }
    osg::ref_ptr<osg::LineWidth> width = new osg::LineWidth(pixels);
    try {
        state->setAttribute(width.get());
    } catch (...) {
        // setAttribute lists the attribute before it records the state set as its parent; when
        // that second step runs out of memory, take the half-installed attribute out again.
        state->removeAttribute(osg::StateAttribute::LINEWIDTH);
        throw;
    }
    return true;
}

float Polyline3D::getLineWidth() const
{
    const osg::StateSet* state = getStateSet();
    const auto* width = state ? dynamic_cast<const osg::LineWidth*>(
                                    state->getAttribute(osg::StateAttribute::LINEWIDTH))
                              : nullptr;
    return width ? width->getWidth() : 1.0f;
}

} // namespace libvelkfeatures
} // namespace zel

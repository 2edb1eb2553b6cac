/*
 * Holds a cloud as two parallel arrays, positions and packed colours, matched by index in one
 * geometry. Each operation on the points wraps the geometry and both arrays in a short-lived
 * Points and lets it do the work. Colours reach it as one repeated value, as floats packed while
 * they are copied, or as bytes ready to store. The cloud's own colour stays apart as floats and is
 * packed when points arrive without colours.
 */
#include "pointcloud3D.h"

#include <osg/PrimitiveSet>
#include <osg/StateSet>

#include <algorithm>
#include <cmath>

#include "stateAttribute.h"
#include "vertexRun.h"

namespace zel {
namespace libvelkfeatures {

namespace {

// Scales to 0..255 and adds 0.5 so that the truncating cast rounds to nearest: 0.5 gives 127.5 +
// 0.5 = 128.
unsigned char packComponent(float c)
{
    // NaN fails both comparisons and becomes 0, as does everything below 0.
    if (!(c > 0.0f)) return 0;
    // Catches infinity and large values before the cast, whose result is undefined for a float
    // that does not fit the byte.
    if (c >= 1.0f) return 255;
    return static_cast<unsigned char>(c * 255.0f + 0.5f);
}

/** Floats packed one by one as they are copied, as a source of packed colours. */
struct FloatColors {
    // Borrowed, not copied: the caller's colours must stay alive while the source is read, and
    // hold an element for each index asked for.
    const osg::Vec4* colors;
    osg::Vec4ub operator[](std::size_t i) const { return PointCloud3D::pack(colors[i]); }
};

/** The cloud's vertices and their colours, one a vertex. */
using Points = run::VertexRun<osg::Vec4ubArray>;

} // namespace

osg::Vec4ub PointCloud3D::pack(const osg::Vec4& color)
{
    return osg::Vec4ub(packComponent(color.r()), packComponent(color.g()), packComponent(color.b()),
                       packComponent(color.a()));
}

// Packing the result gives the same byte back, but a float need not survive the round trip: 0.5 is
// stored as 128 and returns as about 0.502.
osg::Vec4 PointCloud3D::unpack(const osg::Vec4ub& color)
{
    return osg::Vec4(color.r() / 255.0f, color.g() / 255.0f, color.b() / 255.0f,
                     color.a() / 255.0f);
}

PointCloud3D::PointCloud3D() : _color(1.0f, 1.0f, 0.0f, 1.0f)
{
    _geometry = new osg::Geometry;

    _vertices = new osg::Vec3Array;
    _geometry->setVertexArray(_vertices.get());

    // Normalized bytes: GL reads 255 as 1.
    _colors = new osg::Vec4ubArray;
    _colors->setNormalize(true);
    // Binding per vertex needs a colour for each position, so whatever changes the number of
    // points has to change both arrays together.
    _geometry->setColorArray(_colors.get(), osg::Array::BIND_PER_VERTEX);

    _geometry->addPrimitiveSet(run::drawArrays(osg::PrimitiveSet::POINTS, 0));

    addDrawable(_geometry.get());
    getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    run::markChanged(*_geometry, {_vertices.get(), _colors.get()}, run::kArraysOnly);
}

PointCloud3D::~PointCloud3D()
{
    _colors = nullptr;
    _vertices = nullptr;
    _geometry = nullptr;
}

void PointCloud3D::addPoint(const osg::Vec3& position)
{
    Points(*_geometry, *_vertices, *_colors)
        .append(&position, 1, run::Same<osg::Vec4ub>{pack(_color)});
}

void PointCloud3D::addPoint(const osg::Vec3& position, const osg::Vec4& color)
{
    // A lone colour serves as an array of one; with a count of 1, only element 0 is there to read.
    Points(*_geometry, *_vertices, *_colors).append(&position, 1, FloatColors{&color});
}

void PointCloud3D::addPoints(const osg::Vec3* positions, unsigned int count)
{
    // The cloud's colour is packed once for the whole batch, not once a point.
    Points(*_geometry, *_vertices, *_colors)
        .append(positions, count, run::Same<osg::Vec4ub>{pack(_color)});
}

void PointCloud3D::addPoints(const osg::Vec3* positions, const osg::Vec4* colors,
                             unsigned int count)
{
    Points(*_geometry, *_vertices, *_colors).append(positions, count, FloatColors{colors});
}

void PointCloud3D::addPoints(const osg::Vec3* positions, const osg::Vec4ub* colors,
                             unsigned int count)
{
    // The bytes are passed on as they are, with no conversion.
    Points(*_geometry, *_vertices, *_colors).append(positions, count, colors);
}

void PointCloud3D::setPoints(const osg::Vec3* positions, unsigned int count)
{
    // Colours that points had of their own are lost here; the new points all start in the cloud's
    // colour.
    Points(*_geometry, *_vertices, *_colors)
        .replace(positions, count, run::Same<osg::Vec4ub>{pack(_color)});
}

void PointCloud3D::setPoints(const osg::Vec3* positions, const osg::Vec4* colors,
                             unsigned int count)
{
    Points(*_geometry, *_vertices, *_colors).replace(positions, count, FloatColors{colors});
}

void PointCloud3D::setPoints(const osg::Vec3* positions, const osg::Vec4ub* colors,
                             unsigned int count)
{
    Points(*_geometry, *_vertices, *_colors).replace(positions, count, colors);
}

bool PointCloud3D::setPointPositions(unsigned int index, const osg::Vec3* positions,
                                     unsigned int count)
{
    return Points(*_geometry, *_vertices, *_colors).move(index, positions, count);
}

bool PointCloud3D::setPointColor(unsigned int index, const osg::Vec4& color)
{
    return Points(*_geometry, *_vertices, *_colors).write(*_colors, index, FloatColors{&color}, 1);
}

bool PointCloud3D::setPointColors(unsigned int index, const osg::Vec4* colors, unsigned int count)
{
    return Points(*_geometry, *_vertices, *_colors)
        .write(*_colors, index, FloatColors{colors}, count);
}

bool PointCloud3D::setPointColors(unsigned int index, const osg::Vec4ub* colors, unsigned int count)
{
    return Points(*_geometry, *_vertices, *_colors).write(*_colors, index, colors, count);
}

bool PointCloud3D::removePoints(unsigned int index, unsigned int count)
{
    return Points(*_geometry, *_vertices, *_colors).remove(index, count);
}

bool PointCloud3D::getPoints(unsigned int index, osg::Vec3* out, unsigned int count) const
{
    // The method is const, yet the arrays reached through the ref_ptr members are not, which lets
    // the same Points serve reading and writing.
    return Points(*_geometry, *_vertices, *_colors).read(*_vertices, index, out, count);
}

bool PointCloud3D::getPointColors(unsigned int index, osg::Vec4* out, unsigned int count) const
{
    // Each stored colour goes through unpack on its way out, so the floats are the rounded and
    // clamped ones, not those the caller once gave.
    return Points(*_geometry, *_vertices, *_colors).read(*_colors, index, out, count, unpack);
}

bool PointCloud3D::getPointColors(unsigned int index, osg::Vec4ub* out, unsigned int count) const
{
    return Points(*_geometry, *_vertices, *_colors).read(*_colors, index, out, count);
}

int PointCloud3D::nearestPoint(const osg::Vec3& origin, const osg::Vec3& direction,
                               float maxDistance) const
{
    // Nearness counts from the origin, not from the ray. With origin (0, 0, 0), direction (1, 0,
    // 0) and maxDistance 1, the point (3, 0.9, 0) at squared distance 9.81 wins over (5, 0, 0) at
    // 25, though the latter lies on the ray.
    return Points(*_geometry, *_vertices, *_colors).nearest(origin, direction, maxDistance);
}

bool PointCloud3D::setPointSize(float pixels)
{
    return attribute::setSize<osg::Point>(*this, pixels);
}

float PointCloud3D::getPointSize() const
{
    return attribute::getSize<osg::Point>(*this);
}

void PointCloud3D::setRoundPoints(bool round)
{
    attribute::setRoundPoints(*this, round);
}

bool PointCloud3D::getRoundPoints() const
{
    return attribute::roundPoints(*this);
}

void PointCloud3D::setColor(const osg::Vec4& color)
{
    // Kept unclamped for getColor: a red of 2 is returned as 2, while the points store 255. The
    // fill then overwrites colours set point by point.
    _color = color;
    Points(*_geometry, *_vertices, *_colors).fill(*_colors, pack(color));
}

} // namespace libvelkfeatures
} // namespace zel

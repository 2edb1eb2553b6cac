#include "pointcloud3D.h"

#include <osg/PrimitiveSet>
#include <osg/StateSet>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "points.h"
#include "pointsize.h"

namespace zel {
namespace libvelkfeatures {

namespace {

inline unsigned char packComponent(float c)
{
    // NaN fails c > 0 and becomes 0, as does everything below 0; 1 and above become 255. Written
    // without branches, so that a run of colours packs as vector instructions.
    const float clamped = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
    return static_cast<unsigned char>(static_cast<int>(clamped * 255.0f + 0.5f));
}

inline osg::Vec4ub packColor(const osg::Vec4& color)
{
    return osg::Vec4ub(packComponent(color.r()), packComponent(color.g()), packComponent(color.b()),
                       packComponent(color.a()));
}

inline osg::Vec4 unpackColor(const osg::Vec4ub& color)
{
    return osg::Vec4(color.r() / 255.0f, color.g() / 255.0f, color.b() / 255.0f,
                     color.a() / 255.0f);
}

/** Packs count colours, component by component, as packComponent() does: with SSE2, sixteen
 *  components (four colours) at a time. max(c, 0) of SSE gives its second operand for NaN, so
 *  NaN becomes 0 there too. */
void packColors(const osg::Vec4* colors, std::size_t count, osg::Vec4ub* out)
{
    const float* in = colors->ptr();
    unsigned char* bytes = out->ptr();
    const std::size_t n = 4 * count;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    auto packed = [&](const float* f) {
        const __m128 c = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(f), zero), one);
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, scale), half));
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i low = _mm_packs_epi32(packed(in + i), packed(in + i + 4));
        const __m128i high = _mm_packs_epi32(packed(in + i + 8), packed(in + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < n; ++i)
        bytes[i] = packComponent(in[i]);
}

/** The packed colours of a run, read as they are copied: the same colour for every point, packed
 *  bytes as they stand, or floats packed as they are copied. */
struct OneColor {
    osg::Vec4ub color;
    osg::Vec4ub operator[](std::size_t) const { return color; }
};
struct PackedColors {
    const osg::Vec4ub* colors;
    const osg::Vec4ub& operator[](std::size_t i) const { return colors[i]; }
};
struct FloatColors {
    const osg::Vec4* colors;
};

void copyColors(OneColor colors, unsigned int count, osg::Vec4ubArray::iterator out)
{
    std::fill(out, out + count, colors.color);
}

void copyColors(PackedColors colors, unsigned int count, osg::Vec4ubArray::iterator out)
{
    std::copy(colors.colors, colors.colors + count, out);
}

void copyColors(FloatColors colors, unsigned int count, osg::Vec4ubArray::iterator out)
{
    packColors(colors.colors, count, &*out);
}

} // namespace

osg::Vec4ub PointCloud3D::pack(const osg::Vec4& color)
{
    return packColor(color);
}

osg::Vec4 PointCloud3D::unpack(const osg::Vec4ub& color)
{
    return unpackColor(color);
}

PointCloud3D::PointCloud3D() : _color(1.0f, 1.0f, 0.0f, 1.0f)
{
    _geometry = new osg::Geometry;

    _vertices = new osg::Vec3Array;
    _geometry->setVertexArray(_vertices.get());

    // Normalized bytes: GL reads 255 as 1.
    _colors = new osg::Vec4ubArray;
    _colors->setNormalize(true);
    _geometry->setColorArray(_colors.get(), osg::Array::BIND_PER_VERTEX);

    _geometry->addPrimitiveSet(points::drawPoints(0));

    addDrawable(_geometry.get());
    getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    markChanged(*_vertices);
    markChanged(*_colors);
}

PointCloud3D::~PointCloud3D()
{
    _colors = nullptr;
    _vertices = nullptr;
    _geometry = nullptr;
}

void PointCloud3D::pointsResized(osg::DrawArrays* primitives)
{
    // The new primitive set goes in at once, as setPrimitiveSet() would put it, with the bound
    // marked; the display list it would drop goes with the recorded change.
    _geometry->getPrimitiveSetList()[0] = primitives;
    recordChange(*_geometry, {_vertices.get(), _colors.get()});
    _geometry->dirtyBound();
}

void PointCloud3D::colorsChanged()
{
    recordChange(*_geometry, {_colors.get()});
}

template <class Colors>
void PointCloud3D::appendPoints(const osg::Vec3* positions, Colors colors, unsigned int count)
{
    if (count == 0) return;
    const std::size_t size = _vertices->size();
    osg::ref_ptr<osg::DrawArrays> primitives = points::drawPoints(size + count);
    // A vector that must grow copies into its new storage before it lets the old go, so a failed
    // insert leaves its array as it was; when the colours fail, the positions go back.
    _vertices->insert(_vertices->end(), positions, positions + count);
    try {
        _colors->resize(size + count);
    } catch (...) {
        _vertices->resize(size);
        throw;
    }
    copyColors(colors, count, _colors->begin() + size);
    pointsResized(primitives.get());
}

template <class Colors>
void PointCloud3D::replacePoints(const osg::Vec3* positions, Colors colors, unsigned int count)
{
    if (count == 0 && _vertices->empty()) return;
    osg::ref_ptr<osg::DrawArrays> primitives = points::drawPoints(count);
    // Room for both arrays first: once the positions are overwritten nothing may fail.
    _vertices->reserve(count);
    _colors->reserve(count);
    _vertices->asVector().assign(positions, positions + count);
    _colors->resize(count);
    copyColors(colors, count, _colors->begin());
    pointsResized(primitives.get());
}

template <class Colors>
bool PointCloud3D::recolourPoints(unsigned int index, Colors colors, unsigned int count)
{
    if (!holds(index, count)) return false;
    if (count == 0) return true;
    copyColors(colors, count, _colors->begin() + index);
    colorsChanged();
    return true;
}

void PointCloud3D::addPoint(const osg::Vec3& position)
{
    appendPoints(&position, OneColor{packColor(_color)}, 1);
}

void PointCloud3D::addPoint(const osg::Vec3& position, const osg::Vec4& color)
{
    appendPoints(&position, FloatColors{&color}, 1);
}

void PointCloud3D::addPoints(const osg::Vec3* positions, unsigned int count)
{
    appendPoints(positions, OneColor{packColor(_color)}, count);
}

void PointCloud3D::addPoints(const osg::Vec3* positions, const osg::Vec4* colors,
                             unsigned int count)
{
    appendPoints(positions, FloatColors{colors}, count);
}

void PointCloud3D::addPoints(const osg::Vec3* positions, const osg::Vec4ub* colors,
                             unsigned int count)
{
    appendPoints(positions, PackedColors{colors}, count);
}

void PointCloud3D::setPoints(const osg::Vec3* positions, unsigned int count)
{
    replacePoints(positions, OneColor{packColor(_color)}, count);
}

void PointCloud3D::setPoints(const osg::Vec3* positions, const osg::Vec4* colors,
                             unsigned int count)
{
    replacePoints(positions, FloatColors{colors}, count);
}

void PointCloud3D::setPoints(const osg::Vec3* positions, const osg::Vec4ub* colors,
                             unsigned int count)
{
    replacePoints(positions, PackedColors{colors}, count);
}

bool PointCloud3D::setPointPositions(unsigned int index, const osg::Vec3* positions,
                                     unsigned int count)
{
    if (!holds(index, count)) return false;
    if (count == 0) return true;
    std::copy(positions, positions + count, _vertices->begin() + index);
    recordChange(*_geometry, {_vertices.get()});
    // The bound follows moved points, so that culling never drops one that moved into view.
    _geometry->dirtyBound();
    return true;
}

bool PointCloud3D::setPointColor(unsigned int index, const osg::Vec4& color)
{
    return recolourPoints(index, FloatColors{&color}, 1);
}

bool PointCloud3D::setPointColors(unsigned int index, const osg::Vec4* colors, unsigned int count)
{
    return recolourPoints(index, FloatColors{colors}, count);
}

bool PointCloud3D::setPointColors(unsigned int index, const osg::Vec4ub* colors, unsigned int count)
{
    return recolourPoints(index, PackedColors{colors}, count);
}

bool PointCloud3D::removePoints(unsigned int index, unsigned int count)
{
    if (!holds(index, count)) return false;
    if (count == 0) return true;
    // The new primitive set is made before the arrays shrink, so that a failed allocation
    // changes nothing.
    osg::ref_ptr<osg::DrawArrays> primitives = points::drawPoints(_vertices->size() - count);
    _vertices->erase(_vertices->begin() + index, _vertices->begin() + index + count);
    _colors->erase(_colors->begin() + index, _colors->begin() + index + count);
    pointsResized(primitives.get());
    return true;
}

bool PointCloud3D::getPoints(unsigned int index, osg::Vec3* out, unsigned int count) const
{
    if (!holds(index, count)) return false;
    std::copy(_vertices->begin() + index, _vertices->begin() + index + count, out);
    return true;
}

bool PointCloud3D::getPointColors(unsigned int index, osg::Vec4* out, unsigned int count) const
{
    if (!holds(index, count)) return false;
    std::transform(_colors->begin() + index, _colors->begin() + index + count, out, unpackColor);
    return true;
}

bool PointCloud3D::getPointColors(unsigned int index, osg::Vec4ub* out, unsigned int count) const
{
    if (!holds(index, count)) return false;
    std::copy(_colors->begin() + index, _colors->begin() + index + count, out);
    return true;
}

int PointCloud3D::nearestPoint(const osg::Vec3& origin, const osg::Vec3& direction,
                               float maxDistance) const
{
    return points::nearestPoint(*_vertices, origin, direction, maxDistance);
}

bool PointCloud3D::setPointSize(float pixels)
{
    return pointsize::set(*this, pixels);
}

float PointCloud3D::getPointSize() const
{
    return pointsize::get(*this);
}

void PointCloud3D::setColor(const osg::Vec4& color)
{
    _color = color;
    if (_colors->empty()) return;
    std::fill(_colors->begin(), _colors->end(), packColor(color));
    colorsChanged();
}

} // namespace libvelkfeatures
} // namespace zel

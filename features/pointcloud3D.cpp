/*
 * Keeps a cloud of points as two parallel arrays, positions and packed byte colours, on one
 * geometry that draws them as GL_POINTS. Edits and reads of points go through a short-lived Points
 * view over the geometry and both arrays, which keeps position i and colour i together. Float
 * colours are packed on the way in and unpacked on the way out. Calls that replace or remove
 * points must first mark the geometry's draw order out of date. Picks scan the position array
 * directly, while size and disc shape are settings on the feature itself.
 */
#include "pointcloud3D.h"

#include <osg/PrimitiveSet>
#include <osg/StateSet>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pointBudget.h"
#include "stateAttribute.h"
#include "vertexRun.h"

namespace zel {
namespace libvelkfeatures {

namespace {

inline unsigned char packComponent(float c)
{
    // NaN fails c > 0 and becomes 0, as does everything below 0; 1 and above become 255.
    const float clamped = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
    // Adding 0.5 makes the truncating cast round to nearest: 0.5 gives 127.5 + 0.5 = 128. The top
    // stays in range, since 1.0 gives 255.5, which is cut to 255.
    return static_cast<unsigned char>(static_cast<int>(clamped * 255.0f + 0.5f));
}

inline osg::Vec4ub packColor(const osg::Vec4& color)
{
    return osg::Vec4ub(packComponent(color.r()), packComponent(color.g()), packComponent(color.b()),
                       packComponent(color.a()));
}

inline osg::Vec4 unpackColor(const osg::Vec4ub& color)
{
    // Packing loses precision, so a colour comes back as its nearest step: 0.5 is stored as 128
    // and returns as about 0.502. The ends are exact, 0 as 0 and 255 as 1.
    return osg::Vec4(color.r() / 255.0f, color.g() / 255.0f, color.b() / 255.0f,
                     color.a() / 255.0f);
}

/** Packs count colours, component by component, as packComponent() does: with SSE2, sixteen
 *  components (four colours) at a time. max(c, 0) of SSE gives its second operand for NaN, so
 *  NaN becomes 0 there too. */
void packColors(const osg::Vec4* colors, std::size_t count, osg::Vec4ub* out)
{
    // Both arrays are walked as flat components, so float i of the input becomes byte i of the
    // output, in r, g, b, a order.
    const float* in = colors->ptr();
    unsigned char* bytes = out->ptr();
    const std::size_t n = 4 * count;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    // Four components at once. The load is the unaligned one because callers may pass colours at
    // any float address, and the conversion truncates like the cast in packComponent(), so both
    // paths yield the same byte.
    auto packed = [&](const float* f) {
        const __m128 c = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(f), zero), one);
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, scale), half));
    };
    // Runs only while sixteen components remain. Five colours make n = 20: one pass writes bytes 0
    // to 15 and the loop below writes the last four.
    for (; i + 16 <= n; i += 16) {
        // Narrows 32-bit integers to 16 bits, then to bytes, keeping component order. Both steps
        // saturate, which changes nothing here because the values already lie in 0 to 255.
        const __m128i low = _mm_packs_epi32(packed(in + i), packed(in + i + 4));
        const __m128i high = _mm_packs_epi32(packed(in + i + 8), packed(in + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_packus_epi16(low, high));
    }
#endif
    // Takes what the SSE2 loop left, or every component when built without SSE2.
    for (; i < n; ++i)
        bytes[i] = packComponent(in[i]);
}

/** Float colours, packed as they are copied, as a source of packed colours. */
struct FloatColors {
    // Borrowed, not owned: the array must outlive the call that it is passed to.
    const osg::Vec4* colors;
};

/** Copies float colours into packed ones: the vertex run finds this by the source's type. */
template <class Out> void copyValues(const FloatColors& source, std::size_t count, Out out)
{
    // With nothing to copy, out may be an end position, which must not be dereferenced to get its
    // address.
    if (count != 0) packColors(source.colors, count, &*out);
}

/** The cloud's vertices and their colours, one a vertex. */
using Points = run::VertexRun<osg::Vec4ubArray>;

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
    // A BudgetGeometry even though no budget is set yet: run::setPointBudget() and
    // run::pointsReordered() act only on that type.
    _geometry = new run::BudgetGeometry;

    _vertices = new osg::Vec3Array;
    _geometry->setVertexArray(_vertices.get());

    // Normalized bytes: GL reads 255 as 1.
    _colors = new osg::Vec4ubArray;
    _colors->setNormalize(true);
    _geometry->setColorArray(_colors.get(), osg::Array::BIND_PER_VERTEX);

    // Starts at 0 points, matching the empty vertex array.
    _geometry->addPrimitiveSet(run::drawArrays(osg::PrimitiveSet::POINTS, 0));

    addDrawable(_geometry.get());
    // No normals are attached, so lighting would have nothing meaningful to work from; the points
    // show their stored colours.
    getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    run::markChanged(this, *_geometry, {_vertices.get(), _colors.get()}, run::kArraysOnly);
}

PointCloud3D::~PointCloud3D()
{
    _colors = nullptr;
    _vertices = nullptr;
    _geometry = nullptr;
}

void PointCloud3D::addPoint(const osg::Vec3& position)
{
    Points(*this, *_geometry, *_vertices, *_colors)
        .append(&position, 1, run::Same<osg::Vec4ub>{packColor(_color)});
}

void PointCloud3D::addPoint(const osg::Vec3& position, const osg::Vec4& color)
{
    // The single colour is passed as an array of one, so it is packed by the same code as a bulk
    // append.
    Points(*this, *_geometry, *_vertices, *_colors).append(&position, 1, FloatColors{&color});
}

void PointCloud3D::addPoints(const osg::Vec3* positions, unsigned int count)
{
    // The cloud's colour is packed once for the whole run and repeated for each new point. The
    // draw order needs no mark, as it is extended for appended points.
    Points(*this, *_geometry, *_vertices, *_colors)
        .append(positions, count, run::Same<osg::Vec4ub>{packColor(_color)});
}

void PointCloud3D::addPoints(const osg::Vec3* positions, const osg::Vec4* colors,
                             unsigned int count)
{
    Points(*this, *_geometry, *_vertices, *_colors).append(positions, count, FloatColors{colors});
}

void PointCloud3D::addPoints(const osg::Vec3* positions, const osg::Vec4ub* colors,
                             unsigned int count)
{
    // Already in the stored format, so these colours go in without clamping or conversion.
    Points(*this, *_geometry, *_vertices, *_colors).append(positions, count, colors);
}

void PointCloud3D::setPoints(const osg::Vec3* positions, unsigned int count)
{
    // Must come before the replacement, because the order holds indices into the old points: after
    // 1000 points give way to 10, index 999 would lie past the end.
    run::pointsReordered(*_geometry);
    Points(*this, *_geometry, *_vertices, *_colors)
        .replace(positions, count, run::Same<osg::Vec4ub>{packColor(_color)});
}

void PointCloud3D::setPoints(const osg::Vec3* positions, const osg::Vec4* colors,
                             unsigned int count)
{
    run::pointsReordered(*_geometry);
    Points(*this, *_geometry, *_vertices, *_colors).replace(positions, count, FloatColors{colors});
}

void PointCloud3D::setPoints(const osg::Vec3* positions, const osg::Vec4ub* colors,
                             unsigned int count)
{
    run::pointsReordered(*_geometry);
    Points(*this, *_geometry, *_vertices, *_colors).replace(positions, count, colors);
}

bool PointCloud3D::setPointPositions(unsigned int index, const osg::Vec3* positions,
                                     unsigned int count)
{
    // No mark on the draw order: the number of points stays the same, so each index in it still
    // names a point.
    return Points(*this, *_geometry, *_vertices, *_colors).move(index, positions, count);
}

bool PointCloud3D::setPointColor(unsigned int index, const osg::Vec4& color)
{
    return Points(*this, *_geometry, *_vertices, *_colors)
        .write(*_colors, index, FloatColors{&color}, 1);
}

bool PointCloud3D::setPointColors(unsigned int index, const osg::Vec4* colors, unsigned int count)
{
    return Points(*this, *_geometry, *_vertices, *_colors)
        .write(*_colors, index, FloatColors{colors}, count);
}

bool PointCloud3D::setPointColors(unsigned int index, const osg::Vec4ub* colors, unsigned int count)
{
    return Points(*this, *_geometry, *_vertices, *_colors).write(*_colors, index, colors, count);
}

bool PointCloud3D::removePoints(unsigned int index, unsigned int count)
{
    // Marked before it is known whether the run exists. When remove() then returns false, the
    // points are intact and the cost is an order built again.
    run::pointsReordered(*_geometry);
    return Points(*this, *_geometry, *_vertices, *_colors).remove(index, count);
}

bool PointCloud3D::getPoints(unsigned int index, osg::Vec3* out, unsigned int count) const
{
    // Reads build the view without the feature, which only the changing calls hand over.
    return Points(*_geometry, *_vertices, *_colors).read(*_vertices, index, out, count);
}

bool PointCloud3D::getPointColors(unsigned int index, osg::Vec4* out, unsigned int count) const
{
    // unpackColor converts the stored bytes, so the result can differ from the float that was set
    // by up to half a step of 1/255.
    return Points(*_geometry, *_vertices, *_colors).read(*_colors, index, out, count, unpackColor);
}

bool PointCloud3D::getPointColors(unsigned int index, osg::Vec4ub* out, unsigned int count) const
{
    return Points(*_geometry, *_vertices, *_colors).read(*_colors, index, out, count);
}

int PointCloud3D::nearestPoint(const osg::Vec3& origin, const osg::Vec3& direction,
                               float maxDistance) const
{
    // Scans all the vertices, so a point that the budget left out of the current frame can still
    // be found.
    return pick(*_vertices, origin, direction, maxDistance);
}

bool PointCloud3D::setPointBudget(long long points)
{
    return run::setPointBudget(*_geometry, points);
}

long long PointCloud3D::getPointBudget() const
{
    return run::pointBudget(*_geometry);
}

bool PointCloud3D::setPointSize(float pixels)
{
    // No member here holds the size; getPointSize() asks the same attribute helpers for it.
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
    // Kept as given, unclamped: a component of 2.0 is returned by getColor() as 2.0, while the
    // points store 255.
    _color = color;
    Points(*this, *_geometry, *_vertices, *_colors).fill(*_colors, packColor(color));
}

bool PointCloud3D::pickRay(const osg::Vec3& origin, const osg::Vec3& direction, float tolerance,
                           PickResult& result) const
{
    // Only positions are passed, so tolerance does not take account of the size at which the
    // points draw.
    return pickVertex(*_vertices, origin, direction, tolerance, result);
}

} // namespace libvelkfeatures
} // namespace zel

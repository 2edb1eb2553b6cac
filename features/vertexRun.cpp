#include "vertexRun.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace zel {
namespace libvelkfeatures {
namespace run {

void markChanged(osg::Geometry& geometry, std::initializer_list<osg::Array*> arrays, unsigned marks,
                 osg::PrimitiveSet* primitives)
{
    static std::atomic<unsigned int> counts{0};
    for (osg::Array* array : arrays) {
        array->dirty();
        array->setModifiedCount(counts.fetch_add(1, std::memory_order_relaxed) + 1);
    }
    if (primitives) {
        // Installing the new primitive set marks the display list and the bound out of date; a
        // separate dirtyDisplayList() would walk every graphics context's list a second time.
        geometry.setPrimitiveSet(0, primitives);
        return;
    }
    if (marks & kDrawn) geometry.dirtyDisplayList();
    if (marks & kMoved) geometry.dirtyBound();
}

osg::DrawArrays* drawArrays(GLenum mode, std::size_t count)
{
    // DrawArrays counts in GLsizei: more vertices could not be drawn in one call.
    if (count > static_cast<std::size_t>(std::numeric_limits<GLsizei>::max()))
        throw std::length_error("libvelkfeatures: a feature holds at most 2^31 - 1 vertices");
    return new osg::DrawArrays(mode, 0, static_cast<GLsizei>(count));
}

int nearestVertex(const osg::Vec3Array& vertices, const osg::Vec3& origin,
                  const osg::Vec3& direction, float maxDistance)
{
    const double x = direction.x(), y = direction.y(), z = direction.z();
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length))
        throw std::invalid_argument("libvelkfeatures: the ray's direction is zero or not finite");
    if (!(maxDistance >= 0.0f))
        throw std::invalid_argument("libvelkfeatures: the distance to the ray is negative or NaN");

    const osg::Vec3 d(float(x / length), float(y / length), float(z / length));
    const float limit2 = maxDistance * maxDistance;
    int nearest = -1;
    float nearest2 = std::numeric_limits<float>::infinity();
    const std::size_t n = vertices.size();
    // |v|^2 - t^2 is the squared distance to the ray at the cost of one subtraction, but it
    // cancels for far points: its rounding error grows with |v|^2, up to a few float epsilons of
    // it. So it only screens, with that much slack; the points it lets through (near the ray,
    // and nearer the origin than the best so far) are measured again as |v - t d|, which keeps
    // its precision.
    const float slack = 16.0f * std::numeric_limits<float>::epsilon();
    for (std::size_t i = 0; i < n; ++i) {
        const osg::Vec3 v = vertices[i] - origin;
        const float t = v * d;
        const float r2 = v.length2();
        // NaN fails every comparison. Strictly nearer only, so that the lowest index stays among
        // equally near points. One branch, rarely taken, for the screen.
        if ((t >= 0.0f) & (r2 - t * t <= limit2 + slack * r2) & (r2 < nearest2)) {
            if ((v - d * t).length2() <= limit2) {
                nearest2 = r2;
                nearest = static_cast<int>(i);
            }
        }
    }
    return nearest;
}

} // namespace run
} // namespace libvelkfeatures
} // namespace zel

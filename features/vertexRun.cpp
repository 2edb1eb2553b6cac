#include "vertexRun.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <osg/Vec3d>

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

namespace {

/** nearestVertex() among the vertices whose squared distance from origin overflows a float,
 *  measured in double; direction is of unit length. */
int nearestFarVertex(const osg::Vec3Array& vertices, const osg::Vec3& origin,
                     const osg::Vec3d& direction, float maxDistance)
{
    const double limit2 = double(maxDistance) * double(maxDistance);
    int nearest = -1;
    double nearest2 = std::numeric_limits<double>::infinity();
    const std::size_t n = vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!((vertices[i] - origin).length2() > std::numeric_limits<float>::max())) continue;
        const osg::Vec3d v = osg::Vec3d(vertices[i]) - osg::Vec3d(origin);
        const double t = v * direction;
        const double r2 = v.length2();
        // As in the float pass: NaN fails, and only a strictly nearer vertex takes the place.
        if (t >= 0.0 && r2 < nearest2 && (v - direction * t).length2() <= limit2) {
            nearest2 = r2;
            nearest = static_cast<int>(i);
        }
    }
    return nearest;
}

} // namespace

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
    // Whether some vertex is so far from the origin that |v|^2 overflows a float (|v| beyond
    // about 1.8e19): the float pass cannot measure it.
    bool overflowed = false;
    for (std::size_t i = 0; i < n; ++i) {
        const osg::Vec3 v = vertices[i] - origin;
        const float t = v * d;
        const float r2 = v.length2();
        overflowed |= r2 > std::numeric_limits<float>::max();
        // NaN fails every comparison. Strictly nearer only, so that the lowest index stays among
        // equally near points. One branch, rarely taken, for the screen.
        if ((t >= 0.0f) & (r2 - t * t <= limit2 + slack * r2) & (r2 < nearest2)) {
            if ((v - d * t).length2() <= limit2) {
                nearest2 = r2;
                nearest = static_cast<int>(i);
            }
        }
    }
    // A vertex that the float pass could measure is nearer the origin than any that it could not,
    // so those count only when none of the others qualified: they are measured again in double.
    if (nearest < 0 && overflowed)
        nearest = nearestFarVertex(vertices, origin, osg::Vec3d(x, y, z) / length, maxDistance);
    return nearest;
}

} // namespace run
} // namespace libvelkfeatures
} // namespace zel

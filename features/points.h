#ifndef ZEL_LIBVELKFEATURES_POINTS
#define ZEL_LIBVELKFEATURES_POINTS 1

// What the point kinds share inside the library: the primitive set that draws them and the scan
// that picks one. Their point size is in pointsize.h. Not installed.

#include <cstddef>

#include <osg/Array>
#include <osg/PrimitiveSet>
#include <osg/Vec3>

namespace zel {
namespace libvelkfeatures {
namespace points {

/** A new primitive set that draws the first count points; throws std::length_error for more
 *  than GL can draw in one call. */
osg::DrawArrays* drawPoints(std::size_t count);

/** The index of the vertex nearest origin among those within maxDistance of the ray from origin
 *  along direction and not behind origin; the lowest index among equally near ones; -1 when
 *  there is none. One pass over the array, allocating nothing. Throws std::invalid_argument for a
 *  zero or non-finite direction and a negative or NaN maxDistance. */
int nearestPoint(const osg::Vec3Array& vertices, const osg::Vec3& origin,
                 const osg::Vec3& direction, float maxDistance);

} // namespace points
} // namespace libvelkfeatures
} // namespace zel

#endif

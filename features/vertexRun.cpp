#include "vertexRun.h"

#include "blockGeometry.h"
#include "pickIndex.h"

#include <limits>
#include <stdexcept>

namespace zel {
namespace libvelkfeatures {
namespace run {

void markChanged(Feature* feature, osg::Geometry& geometry,
                 std::initializer_list<osg::Array*> arrays, unsigned marks,
                 osg::PrimitiveSet* primitives, const Span* moved)
{
    if (marks == kArraysOnly) {
        // A node being built: nothing has drawn from its arrays yet.
        for (osg::Array* array : arrays)
            Feature::markNew(*array);
        return;
    }
    if (!feature) {
        for (osg::Array* array : arrays)
            Feature::markChanged(*array);
        if (primitives) {
            // Installing the new primitive set marks the display list and the bound out of
            // date; a separate dirtyDisplayList() would walk every context's list a second time.
            geometry.setPrimitiveSet(0, primitives);
            return;
        }
        if (marks & kDrawn) geometry.dirtyDisplayList();
        if (marks & kMoved) geometry.dirtyBound();
        return;
    }
    if (primitives) {
        // What setPrimitiveSet() does, but for the display list it drops: that comes with the
        // recorded change. Only a DrawArrays is installed here, which needs no element buffer.
        geometry.getPrimitiveSetList()[0] = primitives;
    }
    // Marking a bound already out of date stops at once, so only the first change after a
    // frame walks up the parents.
    if (primitives || (marks & kMoved)) {
        geometry.dirtyBound();
        if (moved)
            feature->verticesChanged(moved->first, moved->count, moved->size);
        else
            feature->verticesChanged();
    }
    feature->recordChange(geometry, arrays);
}

void markWritten(Feature* feature, osg::Geometry& geometry, osg::Array& array, std::size_t first,
                 std::size_t count, unsigned marks)
{
    const Span written{first, count, array.getNumElements()};
    const Span* moved = (marks & kMoved) ? &written : nullptr;
    BlockGeometry* blocks = BlockGeometry::drawnByBlocks(geometry);
    if (!blocks) {
        markChanged(feature, geometry, {&array}, marks, nullptr, moved);
        return;
    }
    blocks->written(array, first, count);
    // A new count, so that what reads it sees a change and a draw sets the array up again; the
    // buffer object stays as it is, for the draw uploads only the blocks written.
    Feature::markWritten(array);
    if (moved) {
        geometry.dirtyBound();
        if (feature) feature->verticesChanged(moved->first, moved->count, moved->size);
    }
}

void reserveBlocks(osg::Geometry& geometry, std::initializer_list<const osg::Array*> arrays,
                   std::size_t count)
{
    if (BlockGeometry* blocks = dynamic_cast<BlockGeometry*>(&geometry))
        for (const osg::Array* array : arrays)
            blocks->reserve(*array, count);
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
    return scan(vertices, Ray(origin, direction, maxDistance));
}

} // namespace run
} // namespace libvelkfeatures
} // namespace zel

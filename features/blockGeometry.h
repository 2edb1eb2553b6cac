#ifndef ZEL_LIBVELKFEATURES_BLOCKGEOMETRY
#define ZEL_LIBVELKFEATURES_BLOCKGEOMETRY 1

// The geometry of the kinds made of vertices: drawn from vertex buffer objects, it sends a change
// made in place to OpenGL by the fixed-size blocks of its arrays that the change touched, not
// whole. Not installed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <osg/Array>
#include <osg/Geometry>
#include <osg/buffered_value>

#include "velkfeatures_export.h"

namespace zel {
namespace libvelkfeatures {
namespace run {

/** An osg::Geometry that draws from vertex buffer objects (no display list, which a change would
 *  compile again whole) and uploads each change made in place, as written() records it, by the
 *  blocks of kBlockBytes bytes of the array that it touched, with glBufferSubData, once per
 *  graphics context at its next draw. A change of the number of elements, or any change marked
 *  through osg::Array::dirty(), goes OpenSceneGraph's own road: the whole buffer object is
 *  compiled again. Drawn by display list (setUseDisplayList(true), or without vertex buffer
 *  objects), it draws as an osg::Geometry does, and written() does not apply: a change then is
 *  marked as for any geometry.
 *
 *  Its identity (class name, cloning, file form) stays that of osg::Geometry, as a feature's
 *  stays that of osg::Geode: a scene file reads back as a plain geometry. */
class VELKFEATURES_EXPORT BlockGeometry : public osg::Geometry {
public:
    /** The bytes of an array that one upload unit covers. */
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    /** A geometry that draws from vertex buffer objects. */
    BlockGeometry();

    /** The geometry, when it is a BlockGeometry that draws from vertex buffer objects and
     *  written() applies to it; null otherwise. */
    static BlockGeometry* drawnByBlocks(osg::Geometry& geometry);

    /** Makes room to record changes in place to array, one of the arrays this geometry draws,
     *  once it holds elements elements: called before a change of size, so that written()
     *  allocates nothing. Throws std::bad_alloc when memory runs out. */
    void reserve(const osg::Array& array, std::size_t elements);

    /** Records that elements first to first + count - 1 of array, one of the arrays this
     *  geometry draws, changed in place: the blocks holding them are uploaded at the next draw
     *  of each context. Not to be called beside a draw. */
    void written(const osg::Array& array, std::size_t first, std::size_t count);

    /** How many blocks of array changed since context last drew it (for tests). */
    std::size_t pendingBlocks(const osg::Array& array, unsigned int contextID) const;

    /** How many changes in place written() recorded since the geometry was made (for tests). */
    std::uint64_t changes() const { return _stamp; }

    /** The bytes uploaded by blocks since the geometry was made, all contexts together (for
     *  tests and benchmarks). */
    unsigned long long uploadedBytes() const
    {
        return _uploadedBytes.load(std::memory_order_relaxed);
    }

    /** The bytes of its arrays that OpenSceneGraph compiled whole, as the geometry saw them
     *  before each draw that found the buffer object out of date, all contexts together (for
     *  tests and benchmarks). */
    unsigned long long wholeBytes() const { return _wholeBytes.load(std::memory_order_relaxed); }

    /** Uploads the blocks changed since the context last drew, then draws as osg::Geometry. */
    virtual void drawImplementation(osg::RenderInfo& renderInfo) const;

protected:
    virtual ~BlockGeometry();

    /** Uploads the blocks changed since the context of state last drew: what a draw does first. */
    void uploadChanged(osg::State& state) const;

private:
    /** What is known of one array: the stamp of the last change of each block, and the stamp up
     *  to which each context holds the array. */
    struct Tracked {
        const osg::Array* array = nullptr;
        std::vector<std::uint64_t> stamps;
        mutable osg::buffered_value<std::uint64_t> uploaded;
    };

    const Tracked* find(const osg::Array& array) const;
    Tracked& track(const osg::Array& array);
    void upload(osg::State& state, const Tracked& tracked) const;

    std::vector<Tracked> _tracked;
    std::uint64_t _stamp = 0;
    mutable std::atomic<unsigned long long> _uploadedBytes{0};
    mutable std::atomic<unsigned long long> _wholeBytes{0};
};

} // namespace run
} // namespace libvelkfeatures
} // namespace zel

#endif

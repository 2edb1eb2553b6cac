#ifndef ZEL_LIBVELKFEATURES_VERTEXRUN
#define ZEL_LIBVELKFEATURES_VERTEXRUN 1

// What every kind made of vertices shares inside the library: the one function that marks a
// change to its geometry, and VertexRun, which holds, reads, moves and removes runs of vertices
// together with any number of arrays that hold one value a vertex. The kinds keep their own
// members and compose this over them. Not installed.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

#include <osg/Array>
#include <osg/Geometry>
#include <osg/PrimitiveSet>
#include <osg/Vec3>

#include "Feature.h"

namespace zel {
namespace libvelkfeatures {
namespace run {

/** What a change did besides changing the values of its arrays; flags for markChanged(). */
enum Marks : unsigned {
    /** Nothing drawn yet: only the arrays are marked (a node being built). */
    kArraysOnly = 0,
    /** What is drawn changed: the display list is out of date. */
    kDrawn = 1u << 0,
    /** Vertices moved: the bound is out of date too, so that culling never drops one that moved
     *  into view. */
    kMoved = 1u << 1,
};

/** Vertices first to first + count - 1 of size: the only ones that a move or an append changed. */
struct Span {
    std::size_t first, count, size;
};

/** Marks a change to geometry, the one place where a change is marked. After a change in the
 *  number of vertices, primitives is the new primitive set 0, installed at once; after a move
 *  (kMoved, or new primitives) the bound is marked at once, so that culling and whoever reads
 *  the bound see where the vertices are. What only a draw needs is recorded with feature, the
 *  feature that owns geometry (Feature::recordChange()), and done once at the next frame start:
 *  each of arrays marked as changed, with a modification count that no array of any feature had
 *  before (Feature::markChanged()), and the display list dropped. With no feature, all of it is
 *  done at once. With kArraysOnly (a node being built, nothing drawn from it yet) each array
 *  only takes a new count (Feature::markNew()). With moved, only those vertices changed, and the
 *  feature's pick index moves them alone. */
void markChanged(Feature* feature, osg::Geometry& geometry,
                 std::initializer_list<osg::Array*> arrays, unsigned marks,
                 osg::PrimitiveSet* primitives = nullptr, const Span* moved = nullptr);

/** Marks a change in place to elements first to first + count - 1 of array, one that geometry
 *  draws, as markChanged() does; a BlockGeometry that draws from vertex buffer objects records
 *  instead the blocks that the change touched, which its next draw uploads, and nothing waits
 *  for the frame start. With kMoved, only those vertices moved, and the feature's pick index
 *  moves them alone. Called before the change is written: it may throw std::bad_alloc, and
 *  the array is then as it was. */
void markWritten(Feature* feature, osg::Geometry& geometry, osg::Array& array, std::size_t first,
                 std::size_t count, unsigned marks);

/** Makes room in geometry, when it is a BlockGeometry, to record changes in place to each of
 *  arrays once they hold count elements; called before a change of size, so that a change in
 *  place allocates nothing. Throws std::bad_alloc when memory runs out. */
void reserveBlocks(osg::Geometry& geometry, std::initializer_list<const osg::Array*> arrays,
                   std::size_t count);

/** A new primitive set of mode that draws the first count vertices; throws std::length_error for
 *  more than GL can draw in one call. */
osg::DrawArrays* drawArrays(GLenum mode, std::size_t count);

/** The index of the vertex nearest origin among those within maxDistance of the ray from origin
 *  along direction and not behind origin; the lowest index among equally near ones; -1 when
 *  there is none. One pass over the array in float, allocating nothing; vertices so far from
 *  origin that their squared distance overflows a float (beyond about 1.8e19) are measured in
 *  double, in a second pass when no nearer vertex qualifies. Throws std::invalid_argument for a
 *  zero or non-finite direction and a negative or NaN maxDistance. */
int nearestVertex(const osg::Vec3Array& vertices, const osg::Vec3& origin,
                  const osg::Vec3& direction, float maxDistance);

/** Sets element 0 of array, the value that a geometry binds overall (a colour), and marks it. */
template <class Array>
void setOverall(Feature& feature, osg::Geometry& geometry, Array& array,
                const typename Array::ElementDataType& value)
{
    array[0] = value;
    markChanged(&feature, geometry, {&array}, kDrawn);
}

/** The same value for every vertex of a run, as a source of values. */
template <class T> struct Same {
    T value;
    const T& operator[](std::size_t) const { return value; }
};

/** Copies count values of source (a pointer, or anything indexed as one) to out. */
template <class Source, class Out> void copyValues(const Source& source, std::size_t count, Out out)
{
    if constexpr (std::is_pointer_v<Source>) {
        std::copy(source, source + count, out);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = source[i];
    }
}

/** The vertices of a geometry drawn by primitive set 0, an osg::DrawArrays over all of them, and
 *  the arrays (Arrays: osg::TemplateArray types) that hold one value a vertex beside them, kept
 *  as long as the vertices. A view over the kind's own members, made where it is used.
 *
 *  The operations that change the number of vertices leave every array as it was when memory
 *  runs out; the ones given a run of vertices change nothing and answer false when the vertices
 *  hold no such run. Every change is marked through markChanged(). */
template <class... Arrays> class VertexRun {
public:
    /** A run whose changes feature, the owner of geometry, records for the next frame start. */
    VertexRun(Feature& feature, osg::Geometry& geometry, osg::Vec3Array& vertices,
              Arrays&... arrays)
        : _feature(&feature), _geometry(geometry), _vertices(vertices), _arrays(&arrays...)
    {
    }

    /** A run for reading; a change made through it is marked at once. */
    VertexRun(osg::Geometry& geometry, osg::Vec3Array& vertices, Arrays&... arrays)
        : _geometry(geometry), _vertices(vertices), _arrays(&arrays...)
    {
    }

    std::size_t size() const { return _vertices.size(); }

    /** Whether vertices index to index + count - 1 exist, without overflow. */
    bool holds(unsigned int index, unsigned int count) const
    {
        return index <= _vertices.size() && count <= _vertices.size() - index;
    }

    /** Appends count vertices at positions, with values[i] of each per-vertex array taken from
     *  the matching source. */
    template <class... Sources>
    void append(const osg::Vec3* positions, unsigned int count, const Sources&... values)
    {
        static_assert(sizeof...(Sources) == sizeof...(Arrays), "one source for each array");
        if (count == 0) return;
        const std::size_t size = _vertices.size();
        osg::ref_ptr<osg::DrawArrays> primitives = drawArrays(mode(), size + count);
        reserveAll(size + count);
        // A vector that must grow copies into its new storage before it lets the old go, so a
        // failed insert or resize leaves its array as it was; the arrays grown before it go back.
        _vertices.insert(_vertices.end(), positions, positions + count);
        try {
            std::apply([&](auto*... a) { (a->resize(size + count), ...); }, _arrays);
        } catch (...) {
            _vertices.resize(size);
            std::apply([&](auto*... a) { (a->resize(size), ...); }, _arrays);
            throw;
        }
        copyAll(std::index_sequence_for<Arrays...>{}, size, count, values...);
        const Span appended{size, count, size + count};
        markAll(kDrawn | kMoved, primitives.get(), &appended);
    }

    /** Replaces every vertex by count vertices, as append() takes them. */
    template <class... Sources>
    void replace(const osg::Vec3* positions, unsigned int count, const Sources&... values)
    {
        static_assert(sizeof...(Sources) == sizeof...(Arrays), "one source for each array");
        if (count == 0 && _vertices.empty()) return;
        osg::ref_ptr<osg::DrawArrays> primitives;
        if (count != _vertices.size()) primitives = drawArrays(mode(), count);
        reserveAll(count);
        // Room for the other arrays first, then assign(), which copies in place when the storage
        // is large enough and otherwise copies into new storage before it frees the old: the old
        // vertices are never copied, and once they are overwritten nothing may fail.
        std::apply([&](auto*... a) { (a->reserve(count), ...); }, _arrays);
        _vertices.asVector().assign(positions, positions + count);
        std::apply([&](auto*... a) { (a->resize(count), ...); }, _arrays);
        copyAll(std::index_sequence_for<Arrays...>{}, 0, count, values...);
        markAll(kDrawn | kMoved, primitives.get());
    }

    /** Moves vertices index to index + count - 1 to positions; their other values stay. */
    bool move(unsigned int index, const osg::Vec3* positions, unsigned int count)
    {
        if (!holds(index, count)) return false;
        if (count == 0) return true;
        // Marked first: marking may allocate (the blocks of a large geometry), and when memory
        // runs out there the vertices stay as they were.
        markWritten(_feature, _geometry, _vertices, index, count, kDrawn | kMoved);
        std::copy(positions, positions + count, _vertices.begin() + index);
        return true;
    }

    /** Writes count values of source into array, one of the per-vertex arrays, from vertex
     *  index on. */
    template <class Array, class Source>
    bool write(Array& array, unsigned int index, const Source& source, unsigned int count)
    {
        if (!holds(index, count)) return false;
        if (count == 0) return true;
        markWritten(_feature, _geometry, array, index, count, kDrawn); // first, as in move()
        copyValues(source, count, array.begin() + index);
        return true;
    }

    /** Gives every vertex value in array, one of the per-vertex arrays. */
    template <class Array> void fill(Array& array, const typename Array::ElementDataType& value)
    {
        if (array.empty()) return;
        markWritten(_feature, _geometry, array, 0, array.size(), kDrawn); // first, as in move()
        std::fill(array.begin(), array.end(), value);
    }

    /** Removes vertices index to index + count - 1 and their values, moving every later vertex
     *  down by count. */
    bool remove(unsigned int index, unsigned int count)
    {
        if (!holds(index, count)) return false;
        if (count == 0) return true;
        // The new primitive set is made before the arrays shrink, so that primitive set 0 never
        // draws more vertices than there are, even when this allocation fails.
        osg::ref_ptr<osg::DrawArrays> primitives = drawArrays(mode(), _vertices.size() - count);
        reserveAll(_vertices.size() - count);
        _vertices.erase(_vertices.begin() + index, _vertices.begin() + index + count);
        std::apply(
            [&](auto*... a) { (a->erase(a->begin() + index, a->begin() + index + count), ...); },
            _arrays);
        markAll(kDrawn | kMoved, primitives.get());
        return true;
    }

    /** Copies the values of array (the vertices or one of the per-vertex arrays) of vertices
     *  index to index + count - 1 into out, each converted by convert. */
    template <class Array, class Out, class Convert>
    bool read(const Array& array, unsigned int index, Out* out, unsigned int count,
              Convert convert) const
    {
        if (!holds(index, count)) return false;
        std::transform(array.begin() + index, array.begin() + index + count, out, convert);
        return true;
    }

    /** Copies the values of array of vertices index to index + count - 1 into out as they are. */
    template <class Array, class Out>
    bool read(const Array& array, unsigned int index, Out* out, unsigned int count) const
    {
        if (!holds(index, count)) return false;
        std::copy(array.begin() + index, array.begin() + index + count, out);
        return true;
    }

    /** nearestVertex() over the vertices. */
    int nearest(const osg::Vec3& origin, const osg::Vec3& direction, float maxDistance) const
    {
        return nearestVertex(_vertices, origin, direction, maxDistance);
    }

private:
    GLenum mode() const { return _geometry.getPrimitiveSet(0)->getMode(); }

    template <std::size_t... I, class... Sources>
    void copyAll(std::index_sequence<I...>, [[maybe_unused]] std::size_t at,
                 [[maybe_unused]] unsigned int count, const Sources&... values)
    {
        (copyValues(values, count, std::get<I>(_arrays)->begin() + at), ...);
    }

    /** Makes room to record changes in place once the run holds count vertices. */
    void reserveAll(std::size_t count)
    {
        std::apply(
            [&](auto*... a) {
                reserveBlocks(_geometry, {static_cast<const osg::Array*>(&_vertices), a...}, count);
            },
            _arrays);
    }

    /** Marks the vertices and every per-vertex array changed. */
    void markAll(unsigned marks, osg::PrimitiveSet* primitives, const Span* moved = nullptr)
    {
        std::apply(
            [&](auto*... a) {
                markChanged(_feature, _geometry, {static_cast<osg::Array*>(&_vertices), a...},
                            marks, primitives, moved);
            },
            _arrays);
    }

    Feature* _feature = nullptr;
    osg::Geometry& _geometry;
    osg::Vec3Array& _vertices;
    std::tuple<Arrays*...> _arrays;
};

} // namespace run
} // namespace libvelkfeatures
} // namespace zel

#endif

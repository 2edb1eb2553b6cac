#ifndef ZEL_LIBVELKFEATURES_PICKINDEX
#define ZEL_LIBVELKFEATURES_PICKINDEX 1

// Picking the vertex nearest a ray: the test that every vertex is put to, the scan over all of
// them, and an index over a feature's vertices that answers repeated picks by testing only the
// vertices near the ray, with the same answer as the scan. Not installed.

#include <cstddef>
#include <limits>
#include <mutex>
#include <vector>

#include <osg/Array>
#include <osg/BoundingBox>
#include <osg/Vec3>
#include <osg/Vec3d>

#include "Feature.h"

namespace zel {
namespace libvelkfeatures {
namespace run {

/** A pick's ray and what a vertex must meet to be picked. Throws std::invalid_argument for a
 *  zero or non-finite direction and a negative or NaN maxDistance. */
class Ray {
public:
    Ray(const osg::Vec3& origin, const osg::Vec3& direction, float maxDistance);

    /** Whether vertex lies within the distance of the ray and not behind its origin, with its
     *  squared distance from the origin below bound; that squared distance in r2. NaN fails. */
    bool accepts(const osg::Vec3& vertex, float bound, float& r2) const
    {
        const osg::Vec3 v = vertex - _origin;
        const float t = v * _d;
        r2 = v.length2();
        // |v|^2 - t^2 is the squared distance to the ray at the cost of one subtraction, but it
        // cancels for far points: its rounding error grows with |v|^2, up to a few float
        // epsilons of it. So it only screens, with that much slack; the vertices it lets through
        // are measured again as |v - t d|, which keeps its precision. One branch, rarely taken.
        if ((t >= 0.0f) & (r2 - t * t <= _limit2 + kSlack * r2) & (r2 < bound))
            return (v - _d * t).length2() <= _limit2;
        return false;
    }

    const osg::Vec3& origin() const { return _origin; }
    const osg::Vec3& direction() const { return _d; }
    /** The direction of unit length in double, for vertices too far for float. */
    const osg::Vec3d& directionInDouble() const { return _dd; }
    float maxDistance() const { return _maxDistance; }

private:
    static constexpr float kSlack = 16.0f * std::numeric_limits<float>::epsilon();
    osg::Vec3 _origin, _d;
    osg::Vec3d _dd;
    float _maxDistance, _limit2;
};

/** The index of the vertex nearest the ray's origin among those the ray accepts, the lowest
 *  index among equally near ones; -1 when there is none. One pass in float, allocating nothing;
 *  vertices so far from the origin that their squared distance overflows a float (beyond about
 *  1.8e19) are measured in double, in a second pass when no nearer vertex qualifies. */
int scan(const osg::Vec3Array& vertices, const Ray& ray);

/** Whether a segment of the strip through vertices (in order) passes within the ray's distance
 *  of it, not behind its origin: then the point of the segment nearest the ray, of the segment
 *  met nearest the origin along the ray, in point. Measured in double. */
bool nearestOnStrip(const osg::Vec3Array& vertices, const Ray& ray, osg::Vec3& point);

/** Whether box, widened by the ray's distance, lies on the ray not behind its origin: then the
 *  point of box nearest where the ray enters it, in point. */
bool nearestOnBox(const osg::BoundingBox& box, const Ray& ray, osg::Vec3& point);

/** The best vertex a query found so far, as scan() orders them: the nearest the origin measured
 *  in float, the lowest index among equally near ones; and whether a vertex the float test could
 *  not measure was met. */
struct Nearest {
    int index = -1;
    float r2 = std::numeric_limits<float>::infinity();
    bool overflowed = false;

    void offer(const Ray& ray, const osg::Vec3& vertex, unsigned i)
    {
        float d2;
        if (ray.accepts(vertex, std::numeric_limits<float>::infinity(), d2)) {
            if (d2 < r2 || (d2 == r2 && int(i) < index)) {
                r2 = d2;
                index = int(i);
            }
        }
        overflowed |= d2 > std::numeric_limits<float>::max();
    }
};

/** A uniform grid over some of a feature's vertices (all, or a list of them): the vertices of
 *  moderate magnitude in cells found by counting sort, the few far ones (and those of a small
 *  list) in a list tested whole beside the cells, so that far points never widen the cells. */
class Grid {
public:
    /** Builds over vertices[ids[i]] for i below count, or over every vertex when ids is null.
     *  Linear in the vertices: one pass for the box, one to count the vertices of each bucket
     *  of consecutive cells, one to place them in their buckets, then a counting sort of each
     *  bucket by cell; split over threads for many vertices. */
    void build(const osg::Vec3Array& vertices, const unsigned* ids, std::size_t count);

    /** Offers best each vertex of the grid that may qualify for ray, skipping those whose
     *  skip[i] is set (when skip is not null, for i below its size), walking the layers of cells
     *  across the ray's main axis in the ray's order until the rest lie beyond best. False for a
     *  ray the grid cannot walk (from a point, or of a distance, that is not finite): the caller
     *  scans. */
    bool query(const osg::Vec3Array& vertices, const Ray& ray,
               const std::vector<unsigned char>* skip, Nearest& best);

    /** Whether some vertex in the cells may lie too far from the ray's origin for float. */
    bool mayOverflow(const Ray& ray) const;

    /** The vertices kept out of the cells. */
    const std::vector<unsigned>& list() const { return _list; }

    /** Bytes the grid holds. */
    std::size_t bytes() const;

private:
    bool _empty = true;   // no vertex in the cells
    double _lo[3] = {};   // corner of the cells' box
    double _cell[3] = {}; // size of a cell along each axis
    int _res[3] = {};     // cells along each axis
    double _magnitude = 0.0;
    std::vector<unsigned> _start; // first entry of each cell in _order, one more at the end
    std::vector<unsigned> _order; // vertex indices by cell, increasing within a cell
    std::vector<unsigned> _list;  // vertices tested whole: far ones, or all of a small grid
};

/** The index over the vertices of one feature: a grid over all of them as they were at its
 *  build, and a grid over the vertices moved or appended since, which stand in for their old
 *  entries. Rebuilt whole on the first pick after any other change, or once the moved ones
 *  exceed a share of the vertices. */
class PickIndex {
public:
    /** What scan() answers, found through the grids: built or rebuilt first when the vertices
     *  changed since (generation is the feature's count of vertex changes). Small arrays, and
     *  rays from a point that is not finite or of a distance that is not, are scanned. Safe
     *  beside other picks. */
    int nearest(const osg::Vec3Array& vertices, unsigned long generation, const Ray& ray);

    /** Records that vertices first to first + count - 1 moved, or were appended (first then the
     *  old count), in the change that took the feature's count of vertex changes from before to
     *  after; size is the number of vertices after it. The index keeps up when it was up to date
     *  before the change, and builds again at the next pick otherwise. */
    void moved(unsigned long before, unsigned long after, std::size_t first, std::size_t count,
               std::size_t size);

    /** Vertices below this are scanned; no grid is built for them. */
    static constexpr std::size_t kMinVertices = 4096;

private:
    void build(const osg::Vec3Array& vertices);
    int query(const osg::Vec3Array& vertices, const Ray& ray);

    std::mutex _mutex;
    bool _built = false;
    unsigned long _generation = 0;
    std::size_t _size = 0;
    Grid _all;
    // The vertices moved or appended since the build, each once, and a mark for each vertex
    // that is among them (the entry of _all for it is out of date).
    std::vector<unsigned> _moved;
    std::vector<unsigned char> _isMoved;
    Grid _recent; // over _moved, built at the first pick after it changed
    bool _recentBuilt = true;
};

} // namespace run
} // namespace libvelkfeatures
} // namespace zel

#endif

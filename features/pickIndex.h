#ifndef ZEL_LIBVELKFEATURES_PICKINDEX
#define ZEL_LIBVELKFEATURES_PICKINDEX 1

// Picking the vertex nearest a ray: the test that every vertex is put to, the scan over all of
// them, and a uniform grid over a feature's vertices that answers repeated picks by testing only
// the vertices near the ray, with the same answer as the scan. Not installed.

#include <cstddef>
#include <limits>
#include <mutex>
#include <vector>

#include <osg/Array>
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

/** A uniform grid over the vertices of one feature, built on the first pick after a change. */
class PickIndex {
public:
    /** What scan() answers, found through the grid: built or rebuilt first when the vertices
     *  changed since (generation is the feature's count of vertex changes). Small arrays, and
     *  rays whose distance spans too many cells, are scanned. Safe beside other picks. */
    int nearest(const osg::Vec3Array& vertices, unsigned long generation, const Ray& ray);

    /** Vertices below this are scanned; no grid is built for them. */
    static constexpr std::size_t kMinVertices = 4096;

private:
    void build(const osg::Vec3Array& vertices);
    int query(const osg::Vec3Array& vertices, const Ray& ray);
    /** Whether some vertex of the grid may lie too far from the ray's origin for float. */
    bool mayOverflow(const Ray& ray) const;
    /** What a query that found no vertex in float answers: the scan's answer when vertices too
     *  far for float may qualify, -1 otherwise. */
    int missed(const osg::Vec3Array& vertices, const Ray& ray) const;

    std::mutex _mutex;
    bool _built = false;
    unsigned long _generation = 0;
    const void* _data = nullptr;
    std::size_t _size = 0;
    bool _empty = true;   // no finite vertex
    double _lo[3] = {};   // corner of the grid
    double _cell[3] = {}; // size of a cell along each axis
    int _res[3] = {};     // cells along each axis
    double _magnitude = 0.0;
    std::vector<unsigned> _start; // first entry of each cell in _order, one more at the end
    std::vector<unsigned> _order; // vertex indices by cell, increasing within a cell
    std::vector<unsigned> _stamp; // the query that last tested each cell
    unsigned _query = 0;
};

} // namespace run
} // namespace libvelkfeatures
} // namespace zel

#endif

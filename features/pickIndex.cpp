#include "pickIndex.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zel {
namespace libvelkfeatures {
namespace run {

Ray::Ray(const osg::Vec3& origin, const osg::Vec3& direction, float maxDistance)
    : _origin(origin), _maxDistance(maxDistance)
{
    const double x = direction.x(), y = direction.y(), z = direction.z();
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length))
        throw std::invalid_argument("libvelkfeatures: the ray's direction is zero or not finite");
    if (!(maxDistance >= 0.0f))
        throw std::invalid_argument("libvelkfeatures: the distance to the ray is negative or NaN");
    _dd = osg::Vec3d(x / length, y / length, z / length);
    _d = osg::Vec3(float(_dd.x()), float(_dd.y()), float(_dd.z()));
    _limit2 = maxDistance * maxDistance;
}

namespace {

/** scan() among the vertices whose squared distance from the origin overflows a float, measured
 *  in double. */
int nearestFarVertex(const osg::Vec3Array& vertices, const Ray& ray)
{
    const osg::Vec3& origin = ray.origin();
    const osg::Vec3d& direction = ray.directionInDouble();
    const double limit2 = double(ray.maxDistance()) * double(ray.maxDistance());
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

int scan(const osg::Vec3Array& vertices, const Ray& ray)
{
    int nearest = -1;
    float nearest2 = std::numeric_limits<float>::infinity();
    // Whether some vertex is so far from the origin that |v|^2 overflows a float: the float pass
    // cannot measure it.
    bool overflowed = false;
    const std::size_t n = vertices.size();
    // Strictly nearer only, so that the lowest index stays among equally near vertices.
    for (std::size_t i = 0; i < n; ++i) {
        float r2;
        if (ray.accepts(vertices[i], nearest2, r2)) {
            nearest2 = r2;
            nearest = static_cast<int>(i);
        }
        overflowed |= r2 > std::numeric_limits<float>::max();
    }
    // A vertex that the float pass could measure is nearer the origin than any that it could
    // not, so those count only when none of the others qualified: they are measured in double.
    if (nearest < 0 && overflowed) nearest = nearestFarVertex(vertices, ray);
    return nearest;
}

namespace {

bool finite(const osg::Vec3& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

/** Cells along each axis at most; and of a neighbourhood that one step of a query tests. */
constexpr int kMaxRes = 1024;
constexpr long kMaxBlock = 729; // 9 x 9 x 9

} // namespace

} // namespace run

PickIndexHolder::~PickIndexHolder()
{
    delete index.load(std::memory_order_relaxed);
}

int Feature::pick(const osg::Vec3Array& vertices, const osg::Vec3& origin,
                  const osg::Vec3& direction, float maxDistance) const
{
    const run::Ray ray(origin, direction, maxDistance);
    if (vertices.size() < run::PickIndex::kMinVertices) return run::scan(vertices, ray);
    run::PickIndex* index = _pickIndex.index.load(std::memory_order_acquire);
    if (!index) {
        run::PickIndex* made = new run::PickIndex;
        if (_pickIndex.index.compare_exchange_strong(index, made, std::memory_order_acq_rel))
            index = made;
        else
            delete made; // another pick made one first
    }
    return index->nearest(vertices, _vertexGeneration, ray);
}

namespace run {

int PickIndex::nearest(const osg::Vec3Array& vertices, unsigned long generation, const Ray& ray)
{
    if (vertices.size() < kMinVertices) return scan(vertices, ray);
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_built || _generation != generation || _data != vertices.getDataPointer() ||
        _size != vertices.size()) {
        build(vertices);
        _built = true;
        _generation = generation;
    }
    return query(vertices, ray);
}

void PickIndex::build(const osg::Vec3Array& vertices)
{
    const std::size_t n = vertices.size();
    _data = vertices.getDataPointer();
    _size = n;
    _built = false;
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    std::size_t finiteCount = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const osg::Vec3& v = vertices[i];
        if (!finite(v)) continue; // never picked: the test fails for it
        ++finiteCount;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], double(v[a]));
            hi[a] = std::max(hi[a], double(v[a]));
        }
    }
    _empty = finiteCount == 0;
    _start.clear();
    _order.clear();
    if (_empty) return;

    // Cubic cells, about two vertices a cell; a flat axis gets one cell.
    double extent[3], largest = 0.0;
    for (int a = 0; a < 3; ++a) {
        extent[a] = hi[a] - lo[a];
        largest = std::max(largest, extent[a]);
    }
    if (!(largest > 0.0)) largest = 1.0;
    double volume = 1.0;
    for (int a = 0; a < 3; ++a)
        volume *= std::max(extent[a], largest / kMaxRes);
    double size = std::cbrt(volume / std::max<double>(1.0, double(finiteCount) / 2.0));
    long cells = 0;
    for (;; size *= 1.25) {
        cells = 1;
        for (int a = 0; a < 3; ++a) {
            _res[a] = int(std::min<double>(kMaxRes, std::max(1.0, std::ceil(extent[a] / size))));
            cells *= _res[a];
        }
        if (cells <= long(finiteCount / 2 + 1)) break;
    }
    _magnitude = 0.0;
    for (int a = 0; a < 3; ++a) {
        _lo[a] = lo[a];
        _cell[a] = extent[a] > 0.0 ? extent[a] / _res[a] : 1.0;
        _magnitude = std::max({_magnitude, std::fabs(lo[a]), std::fabs(hi[a])});
    }

    // Counting sort of the vertex indices by cell, in increasing index within each cell.
    std::vector<unsigned> cellOf(n);
    _start.assign(std::size_t(cells) + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const osg::Vec3& v = vertices[i];
        if (!finite(v)) {
            cellOf[i] = unsigned(cells); // left out
            continue;
        }
        long c = 0;
        for (int a = 2; a >= 0; --a) {
            const int k = std::min(_res[a] - 1, int((double(v[a]) - _lo[a]) / _cell[a]));
            c = c * _res[a] + std::max(0, k);
        }
        cellOf[i] = unsigned(c);
        ++_start[std::size_t(c) + 1];
    }
    for (long c = 0; c < cells; ++c)
        _start[std::size_t(c) + 1] += _start[std::size_t(c)];
    _order.resize(finiteCount);
    std::vector<unsigned> next(_start.begin(), _start.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
        if (cellOf[i] != unsigned(cells)) _order[next[cellOf[i]]++] = unsigned(i);
    _stamp.assign(std::size_t(cells), 0);
    _query = 0;
}

bool PickIndex::mayOverflow(const Ray& ray) const
{
    // The farthest corner of the grid's box from the origin, in double, with room for rounding.
    double far2 = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double o = ray.origin()[a];
        const double lo = _lo[a] - o, hi = _lo[a] + _cell[a] * _res[a] - o;
        far2 += std::max(lo * lo, hi * hi);
    }
    return far2 > 0.25 * double(std::numeric_limits<float>::max());
}

int PickIndex::missed(const osg::Vec3Array& vertices, const Ray& ray) const
{
    return mayOverflow(ray) ? scan(vertices, ray) : -1;
}

int PickIndex::query(const osg::Vec3Array& vertices, const Ray& ray)
{
    if (_empty) return -1; // no finite vertex, which alone may qualify
    const osg::Vec3& o = ray.origin();
    const osg::Vec3& d = ray.direction();
    if (!finite(o)) return scan(vertices, ray);

    // Every vertex that the test may accept lies within reach of the ray at a parameter of at
    // least -reach: the distance, widened by what rounding of float coordinates of this
    // magnitude may add to the measured one.
    const double magnitude =
        _magnitude + std::max({std::fabs(o.x()), std::fabs(o.y()), std::fabs(o.z())});
    const double roundoff = 64.0 * std::numeric_limits<float>::epsilon() * magnitude;
    const double reach = double(ray.maxDistance()) * (1.0 + 1e-5) + roundoff;
    if (!std::isfinite(reach)) return scan(vertices, ray);
    int k[3];
    long block = 1;
    for (int a = 0; a < 3; ++a) {
        const double cells = std::ceil(reach / _cell[a]);
        if (cells > kMaxRes) return scan(vertices, ray);
        k[a] = int(cells);
        block *= std::min<long>(2 * k[a] + 1, _res[a]);
    }
    if (block > kMaxBlock) return scan(vertices, ray);

    // The part of the ray, from -reach on, inside the grid's box widened by reach.
    double t0 = -reach, t1 = HUGE_VAL;
    const double origin[3] = {o.x(), o.y(), o.z()}, dir[3] = {d.x(), d.y(), d.z()};
    for (int a = 0; a < 3; ++a) {
        const double lo = _lo[a] - reach, hi = _lo[a] + _cell[a] * _res[a] + reach;
        if (dir[a] == 0.0) {
            if (origin[a] < lo || origin[a] > hi) return missed(vertices, ray);
            continue;
        }
        double ta = (lo - origin[a]) / dir[a], tb = (hi - origin[a]) / dir[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 > t1) return missed(vertices, ray);

    // Walks the cells along the ray (cells beyond the grid included, as the widened box reaches
    // past it), testing each cell within k cells of one walked, once.
    if (++_query == 0) {
        std::fill(_stamp.begin(), _stamp.end(), 0u);
        _query = 1;
    }
    int cell[3], step[3];
    double tNext[3], tDelta[3];
    for (int a = 0; a < 3; ++a) {
        const double p = (origin[a] + dir[a] * t0 - _lo[a]) / _cell[a];
        cell[a] = int(std::floor(p));
        if (dir[a] > 0.0) {
            step[a] = 1;
            tDelta[a] = _cell[a] / dir[a];
            tNext[a] = t0 + (std::floor(p) + 1.0 - p) * tDelta[a];
        } else if (dir[a] < 0.0) {
            step[a] = -1;
            tDelta[a] = -_cell[a] / dir[a];
            tNext[a] = t0 + (p - std::floor(p)) * tDelta[a];
        } else {
            step[a] = 0;
            tDelta[a] = tNext[a] = HUGE_VAL;
        }
    }
    // A vertex of a cell within k cells of one that the ray enters at t lies within a block's
    // diagonal of the ray's point at t, so at a parameter of at least t less that diagonal.
    double diagonal = 0.0;
    for (int a = 0; a < 3; ++a)
        diagonal += ((2 * k[a] + 1) * _cell[a]) * ((2 * k[a] + 1) * _cell[a]);
    diagonal = std::sqrt(diagonal);

    int nearest = -1;
    float nearest2 = std::numeric_limits<float>::infinity();
    const float unbounded = std::numeric_limits<float>::infinity();
    for (double t = t0; t <= t1;) {
        // Every vertex still to test is farther from the origin than the nearest found: done.
        const double below = t - diagonal;
        if (nearest >= 0 && below > 0.0 &&
            below > std::sqrt(double(nearest2)) * (1.0 + 1e-5) + roundoff)
            break;
        int from[3], to[3];
        bool inside = true;
        for (int a = 0; a < 3; ++a) {
            from[a] = std::max(0, cell[a] - k[a]);
            to[a] = std::min(_res[a] - 1, cell[a] + k[a]);
            inside &= from[a] <= to[a];
        }
        if (inside) {
            for (int z = from[2]; z <= to[2]; ++z)
                for (int y = from[1]; y <= to[1]; ++y)
                    for (int x = from[0]; x <= to[0]; ++x) {
                        const std::size_t c = (std::size_t(z) * _res[1] + y) * _res[0] + x;
                        if (_stamp[c] == _query) continue;
                        _stamp[c] = _query;
                        for (unsigned e = _start[c]; e < _start[c + 1]; ++e) {
                            const unsigned i = _order[e];
                            float r2;
                            if (!ray.accepts(vertices[i], unbounded, r2)) continue;
                            if (r2 < nearest2 || (r2 == nearest2 && int(i) < nearest)) {
                                nearest2 = r2;
                                nearest = int(i);
                            }
                        }
                    }
        }
        const int a =
            tNext[0] <= tNext[1] ? (tNext[0] <= tNext[2] ? 0 : 2) : (tNext[1] <= tNext[2] ? 1 : 2);
        t = tNext[a];
        tNext[a] += tDelta[a];
        cell[a] += step[a];
    }
    return nearest;
}

} // namespace run
} // namespace libvelkfeatures
} // namespace zel

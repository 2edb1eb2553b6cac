#include "pickIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>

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

bool finite(const osg::Vec3& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

/** Whether a finite vertex is kept out of the cells: beyond this magnitude on an axis, where it
 *  would widen the cells past use and its distance from an origin near the rest could overflow
 *  a float. */
bool far(const osg::Vec3& v)
{
    constexpr float kFar = 1.152921504606846976e18f; // 2^60
    return std::fabs(v.x()) > kFar || std::fabs(v.y()) > kFar || std::fabs(v.z()) > kFar;
}

/** Cells along each axis at most. */
constexpr int kMaxRes = 1024;

/** Vertices from which a build splits its passes over threads, and the threads at most. */
constexpr std::size_t kParallelFrom = std::size_t(1) << 19;
constexpr unsigned kMaxThreads = 8;

/** Calls work(part, from, to) for parts consecutive ranges that split [0, count), each on a
 *  thread of its own but the last, which runs on the caller's; a thread that cannot be started
 *  leaves its part to the caller. Returns once every part is done, throwing what a part threw. */
template <class Work> void inParts(unsigned parts, std::size_t count, const Work& work)
{
    const auto from = [&](unsigned part) { return count * part / parts; };
    std::vector<std::exception_ptr> failed(parts);
    const auto run = [&](unsigned part) {
        try {
            work(part, from(part), from(part + 1));
        } catch (...) {
            failed[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<unsigned> leftOver;
    threads.reserve(parts);
    for (unsigned part = 0; part + 1 < parts; ++part) {
        try {
            threads.emplace_back(run, part);
        } catch (const std::system_error&) {
            leftOver.push_back(part);
        }
    }
    for (unsigned part : leftOver)
        run(part);
    run(parts - 1);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failed)
        if (failure) std::rethrow_exception(failure);
}

/** Buckets of consecutive cells that a build sorts the vertices into first, at most. */
constexpr std::size_t kBuckets = 4096;

/** Grids over fewer vertices keep them all in their list. */
constexpr std::size_t kMinCells = 256;

/** scan() among those of the vertices listed (all when list is null) whose squared distance from
 * the origin overflows a float and that skip does not mark, measured in double, into best. */
void nearestFarVertex(const osg::Vec3Array& vertices, const unsigned* list, std::size_t count,
                      const std::vector<unsigned char>* skip, const Ray& ray, int& best,
                      double& best2)
{
    const osg::Vec3& origin = ray.origin();
    const osg::Vec3d& direction = ray.directionInDouble();
    const double limit2 = double(ray.maxDistance()) * double(ray.maxDistance());
    for (std::size_t j = 0; j < count; ++j) {
        const unsigned i = list ? list[j] : unsigned(j);
        if (skip && i < skip->size() && (*skip)[i]) continue;
        if (!((vertices[i] - origin).length2() > std::numeric_limits<float>::max())) continue;
        const osg::Vec3d v = osg::Vec3d(vertices[i]) - osg::Vec3d(origin);
        const double t = v * direction;
        const double r2 = v.length2();
        // As in the float pass: NaN fails, and equally near vertices go to the lowest index.
        if (t >= 0.0 && (r2 < best2 || (r2 == best2 && int(i) < best)) &&
            (v - direction * t).length2() <= limit2) {
            best2 = r2;
            best = static_cast<int>(i);
        }
    }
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
    if (nearest < 0 && overflowed) {
        double nearest2InDouble = std::numeric_limits<double>::infinity();
        nearestFarVertex(vertices, nullptr, n, nullptr, ray, nearest, nearest2InDouble);
    }
    return nearest;
}

bool nearestOnStrip(const osg::Vec3Array& vertices, const Ray& ray, osg::Vec3& point)
{
    const osg::Vec3d o(ray.origin());
    const osg::Vec3d& d = ray.directionInDouble();
    const double limit2 = double(ray.maxDistance()) * double(ray.maxDistance());
    double nearestT = HUGE_VAL;
    bool found = false;
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        const osg::Vec3d a(vertices[i - 1]), e = osg::Vec3d(vertices[i]) - a, w = a - o;
        // The segment's parameter s and the ray's t of the closest approach of the two lines:
        // s clamped to the segment, then t to the ray, then s again for t clamped.
        const double b = d * e, c = e * e, dw = d * w, ew = e * w, det = c - b * b;
        double s = det > 1e-12 * c ? std::clamp((dw * b - ew) / det, 0.0, 1.0) : 0.0;
        double t = dw + s * b;
        if (t < 0.0) {
            t = 0.0;
            s = c > 0.0 ? std::clamp(-ew / c, 0.0, 1.0) : 0.0;
        }
        const osg::Vec3d on = a + e * s;
        // NaN fails every comparison: a segment with a vertex that is not finite is never met.
        if (!((on - (o + d * t)).length2() <= limit2) || !(t < nearestT)) continue;
        nearestT = t;
        point = osg::Vec3(on);
        found = true;
    }
    return found;
}

bool nearestOnBox(const osg::BoundingBox& box, const Ray& ray, osg::Vec3& point)
{
    if (!box.valid()) return false;
    const double r = ray.maxDistance();
    const osg::Vec3d o(ray.origin());
    const osg::Vec3d& d = ray.directionInDouble();
    double t0 = 0.0, t1 = HUGE_VAL;
    for (int a = 0; a < 3; ++a) {
        const double lo = double(box._min[a]) - r, hi = double(box._max[a]) + r;
        if (d[a] == 0.0) {
            if (!(o[a] >= lo && o[a] <= hi)) return false;
            continue;
        }
        double ta = (lo - o[a]) / d[a], tb = (hi - o[a]) / d[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (!(t0 <= t1)) return false;
    const osg::Vec3d at = o + d * t0;
    for (int a = 0; a < 3; ++a)
        point[a] = float(std::clamp(at[a], double(box._min[a]), double(box._max[a])));
    return true;
}

void Grid::build(const osg::Vec3Array& vertices, const unsigned* ids, std::size_t count)
{
    _list.clear();
    _start.clear();
    _order.clear();
    _empty = true;
    const auto id = [ids](std::size_t j) { return ids ? ids[j] : unsigned(j); };
    if (count < kMinCells) {
        for (std::size_t j = 0; j < count; ++j)
            if (finite(vertices[id(j)])) _list.push_back(id(j));
        return;
    }
    // Each pass over the vertices runs in parts, one a thread, for many vertices; each part
    // keeps what it finds apart, and the parts are joined in order, so that the grid is the
    // same whatever the number of parts.
    const unsigned parts =
        count < kParallelFrom
            ? 1u
            : std::max(1u, std::min(kMaxThreads, std::thread::hardware_concurrency()));
    struct Box {
        float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF},
              hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
        std::size_t inCells = 0;
        std::vector<unsigned> far;
    };
    std::vector<Box> boxes(parts);
    inParts(parts, count, [&](unsigned part, std::size_t from, std::size_t to) {
        Box& box = boxes[part];
        for (std::size_t j = from; j < to; ++j) {
            const osg::Vec3& v = vertices[id(j)];
            if (!finite(v)) continue; // never picked: the test fails for it
            if (far(v)) {
                box.far.push_back(id(j));
                continue;
            }
            ++box.inCells;
            for (int a = 0; a < 3; ++a) {
                box.lo[a] = std::min(box.lo[a], v[a]);
                box.hi[a] = std::max(box.hi[a], v[a]);
            }
        }
    });
    float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    std::size_t inCells = 0;
    for (const Box& box : boxes) {
        _list.insert(_list.end(), box.far.begin(), box.far.end());
        inCells += box.inCells;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], box.lo[a]);
            hi[a] = std::max(hi[a], box.hi[a]);
        }
    }
    _empty = inCells == 0;
    if (_empty) return;

    // Cubic cells, about two vertices a cell; a flat axis gets one cell.
    double extent[3], largest = 0.0;
    for (int a = 0; a < 3; ++a) {
        extent[a] = double(hi[a]) - double(lo[a]);
        largest = std::max(largest, extent[a]);
    }
    if (!(largest > 0.0)) largest = 1.0;
    double volume = 1.0;
    for (int a = 0; a < 3; ++a)
        volume *= std::max(extent[a], largest / kMaxRes);
    double size = std::cbrt(volume / std::max<double>(1.0, double(inCells) / 2.0));
    long cells = 0;
    for (;; size *= 1.25) {
        cells = 1;
        for (int a = 0; a < 3; ++a) {
            _res[a] = int(std::min<double>(kMaxRes, std::max(1.0, std::ceil(extent[a] / size))));
            cells *= _res[a];
        }
        if (cells <= long(inCells / 2 + 1)) break;
    }
    _magnitude = 0.0;
    double scale[3];
    for (int a = 0; a < 3; ++a) {
        _lo[a] = lo[a];
        _cell[a] = extent[a] > 0.0 ? extent[a] / _res[a] : 1.0;
        scale[a] = 1.0 / _cell[a];
        _magnitude = std::max({_magnitude, std::fabs(double(lo[a])), std::fabs(double(hi[a]))});
    }
    const auto cellOf = [&](const osg::Vec3& v) {
        std::size_t c = 0;
        for (int a = 2; a >= 0; --a) {
            const int k = int((double(v[a]) - _lo[a]) * scale[a]);
            c = c * std::size_t(_res[a]) + std::size_t(std::max(0, std::min(_res[a] - 1, k)));
        }
        return c;
    };

    // Counting sort of the vertices by cell, in the order given within each cell, in two
    // levels so that no pass writes to more places at once than the caches hold: the vertices
    // go first, with their cells, into buckets of consecutive cells (a few thousand buckets),
    // then each bucket, whose cells and entries are few, is sorted by cell into its entries.
    unsigned shift = 0;
    while ((std::size_t(cells - 1) >> shift) >= kBuckets)
        ++shift;
    const std::size_t buckets = (std::size_t(cells - 1) >> shift) + 1;
    // Each part's count of each bucket; then each part's first entry in each bucket, the parts
    // in order within a bucket.
    std::vector<std::size_t> counts(std::size_t(parts) * buckets, 0);
    inParts(parts, count, [&](unsigned part, std::size_t from, std::size_t to) {
        std::size_t* mine = counts.data() + std::size_t(part) * buckets;
        for (std::size_t j = from; j < to; ++j) {
            const osg::Vec3& v = vertices[id(j)];
            if (finite(v) && !far(v)) ++mine[cellOf(v) >> shift];
        }
    });
    std::vector<std::size_t> bucketStart(buckets + 1, 0);
    std::size_t run = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        bucketStart[b] = run;
        for (unsigned part = 0; part < parts; ++part) {
            std::size_t& k = counts[std::size_t(part) * buckets + b];
            const std::size_t n = k;
            k = run;
            run += n;
        }
    }
    bucketStart[buckets] = run;
    std::vector<std::uint64_t> entries(inCells); // cell << 32 | vertex, by bucket
    inParts(parts, count, [&](unsigned part, std::size_t from, std::size_t to) {
        std::size_t* next = counts.data() + std::size_t(part) * buckets;
        for (std::size_t j = from; j < to; ++j) {
            const osg::Vec3& v = vertices[id(j)];
            if (!finite(v) || far(v)) continue;
            const std::size_t c = cellOf(v);
            entries[next[c >> shift]++] = (std::uint64_t(c) << 32) | id(j);
        }
    });
    // Within a bucket: each cell's count, turned into its first entry; placing a vertex moves
    // its cell's entry on, so that each then holds the next cell's first, and a shift by one
    // restores them. Buckets touch cells and entries of their own only.
    _start.assign(std::size_t(cells) + 1, 0);
    _order.resize(inCells);
    inParts(parts, buckets, [&](unsigned, std::size_t fromBucket, std::size_t toBucket) {
        for (std::size_t b = fromBucket; b < toBucket; ++b) {
            const std::size_t from = bucketStart[b], to = bucketStart[b + 1];
            const std::size_t first = b << shift;
            const std::size_t last = std::min(std::size_t(cells), (b + 1) << shift);
            for (std::size_t e = from; e < to; ++e)
                ++_start[std::size_t(entries[e] >> 32)];
            std::size_t entry = from;
            for (std::size_t c = first; c < last; ++c) {
                const std::size_t k = _start[c];
                _start[c] = unsigned(entry);
                entry += k;
            }
            for (std::size_t e = from; e < to; ++e)
                _order[_start[std::size_t(entries[e] >> 32)]++] = unsigned(entries[e]);
        }
    });
    std::copy_backward(_start.begin(), _start.end() - 1, _start.end());
    _start[0] = 0;
}

std::size_t Grid::bytes() const
{
    return sizeof(unsigned) * (_start.capacity() + _order.capacity() + _list.capacity());
}

bool Grid::mayOverflow(const Ray& ray) const
{
    if (_empty) return false;
    // The farthest corner of the cells' box from the origin, in double, with room for rounding.
    double far2 = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double o = ray.origin()[a];
        const double lo = _lo[a] - o, hi = _lo[a] + _cell[a] * _res[a] - o;
        far2 += std::max(lo * lo, hi * hi);
    }
    return far2 > 0.25 * double(std::numeric_limits<float>::max());
}

bool Grid::query(const osg::Vec3Array& vertices, const Ray& ray,
                 const std::vector<unsigned char>* skip, Nearest& best)
{
    const auto skipped = [skip](unsigned i) { return skip && i < skip->size() && (*skip)[i]; };
    for (unsigned i : _list)
        if (!skipped(i)) best.offer(ray, vertices[i], i);
    if (_empty) return true;
    const osg::Vec3& o = ray.origin();
    const osg::Vec3& d = ray.direction();
    if (!finite(o)) return false;

    // Every vertex that the test may accept lies within reach of the ray at a parameter of at
    // least -reach: the distance, widened by what rounding of float coordinates of this
    // magnitude may add to the measured one.
    const double magnitude =
        _magnitude + std::max({std::fabs(o.x()), std::fabs(o.y()), std::fabs(o.z())});
    const double roundoff = 64.0 * std::numeric_limits<float>::epsilon() * magnitude;
    const double reach = double(ray.maxDistance()) * (1.0 + 1e-5) + roundoff;
    if (!std::isfinite(reach)) return false;
    // The layers of cells across the axis along which the ray runs most, in the ray's order.
    // A vertex the test may accept lies within reach of its foot on the ray, at the vertex's
    // parameter t: its offset from the foot is across the ray, so along that axis at most
    // reach * sqrt(1 - d^2) / |d| in parameter; a layer's vertices have parameters within that
    // much of the part of the ray that crosses the layer, and lie within reach of the ray there
    // across the other axes. Every vertex of a later layer is farther from the origin than its
    // parameter there: the walk stops at the first layer that starts beyond the nearest found.
    const double origin[3] = {o.x(), o.y(), o.z()}, dir[3] = {d.x(), d.y(), d.z()};
    int m = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(dir[a]) > std::fabs(dir[m])) m = a;
    const int u = (m + 1) % 3, w = (m + 2) % 3;
    const double across =
        reach * (std::sqrt(std::max(0.0, 1.0 - dir[m] * dir[m])) + 1e-6) / std::fabs(dir[m]);
    const int layers = _res[m];
    const auto cellRange = [&](int a, double tFrom, double tTo, int& from, int& to) {
        const double p0 = origin[a] + dir[a] * tFrom, p1 = origin[a] + dir[a] * tTo;
        const double lo = (std::min(p0, p1) - reach - _lo[a]) / _cell[a];
        const double hi = (std::max(p0, p1) + reach - _lo[a]) / _cell[a];
        from = int(std::max(0.0, std::floor(std::min(lo, double(_res[a])))));
        to = int(std::min(double(_res[a] - 1), std::floor(std::max(hi, -1.0))));
    };
    for (int step = 0; step < layers; ++step) {
        const int layer = dir[m] > 0.0 ? step : layers - 1 - step;
        // The layer's slab, widened by the rounding of the cell a vertex was put in.
        const double slabLo = _lo[m] + _cell[m] * layer - roundoff;
        const double slabHi = _lo[m] + _cell[m] * (layer + 1) + roundoff;
        double ta = (slabLo - origin[m]) / dir[m], tb = (slabHi - origin[m]) / dir[m];
        if (ta > tb) std::swap(ta, tb);
        const double tFrom = std::max(ta - across, -reach), tTo = tb + across;
        if (tTo < -reach) continue; // behind the origin
        if (best.index >= 0 && tFrom > 0.0 &&
            tFrom > std::sqrt(double(best.r2)) * (1.0 + 1e-5) + roundoff)
            break;
        int from[3], to[3];
        from[m] = to[m] = layer;
        cellRange(u, tFrom, tTo, from[u], to[u]);
        cellRange(w, tFrom, tTo, from[w], to[w]);
        if (from[u] > to[u] || from[w] > to[w]) continue;
        for (int z = from[2]; z <= to[2]; ++z)
            for (int y = from[1]; y <= to[1]; ++y) {
                const std::size_t row = (std::size_t(z) * _res[1] + y) * _res[0];
                // The cells of a row are consecutive, and so are their entries.
                for (unsigned e = _start[row + from[0]]; e < _start[row + to[0] + 1]; ++e) {
                    const unsigned i = _order[e];
                    if (!skipped(i)) best.offer(ray, vertices[i], i);
                }
            }
    }
    return true;
}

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

bool Feature::pickVertex(const osg::Vec3Array& vertices, const osg::Vec3& origin,
                         const osg::Vec3& direction, float tolerance, PickResult& result) const
{
    const int index = pick(vertices, origin, direction, tolerance);
    if (index < 0) return false;
    result.index = index;
    result.point = vertices[std::size_t(index)];
    return true;
}

void Feature::verticesChanged(std::size_t first, std::size_t count, std::size_t size)
{
    const unsigned long before = _vertexGeneration++;
    if (run::PickIndex* index = _pickIndex.index.load(std::memory_order_acquire))
        index->moved(before, _vertexGeneration, first, count, size);
}

namespace run {

int PickIndex::nearest(const osg::Vec3Array& vertices, unsigned long generation, const Ray& ray)
{
    if (vertices.size() < kMinVertices) return scan(vertices, ray);
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_built || _generation != generation || _size != vertices.size()) {
        build(vertices);
        _built = true;
        _generation = generation;
    }
    if (!_recentBuilt) {
        _recent.build(vertices, _moved.data(), _moved.size());
        _recentBuilt = true;
    }
    return query(vertices, ray);
}

void PickIndex::moved(unsigned long before, unsigned long after, std::size_t first,
                      std::size_t count, std::size_t size)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_built || _generation != before) return; // out of date already: built at the next pick
    // Past an eighth of the vertices, a build costs about what the grid of moved ones does,
    // and queries do not test two grids and skip stale entries.
    if (first + count > size || _moved.size() + count > size / 8 + kMinCells) {
        _built = false;
        _moved.clear();
        _moved.shrink_to_fit();
        _isMoved.clear();
        _isMoved.shrink_to_fit();
        _recent = Grid();
        _recentBuilt = true;
        return;
    }
    _isMoved.resize(size, 0);
    for (std::size_t i = first; i < first + count; ++i)
        if (!_isMoved[i]) {
            _isMoved[i] = 1;
            _moved.push_back(unsigned(i));
        }
    _generation = after;
    _size = size;
    _recentBuilt = false;
}

void PickIndex::build(const osg::Vec3Array& vertices)
{
    _size = vertices.size();
    _moved.clear();
    _isMoved.clear();
    _recent = Grid();
    _recentBuilt = true;
    _all.build(vertices, nullptr, _size);
}

int PickIndex::query(const osg::Vec3Array& vertices, const Ray& ray)
{
    Nearest best;
    const std::vector<unsigned char>* skip = _moved.empty() ? nullptr : &_isMoved;
    if (!_all.query(vertices, ray, skip, best)) return scan(vertices, ray);
    if (!_moved.empty() && !_recent.query(vertices, ray, nullptr, best)) return scan(vertices, ray);
    if (best.index >= 0) return best.index;
    // Nothing qualified in float. Vertices in the cells too far from the origin for float: only
    // the scan measures them all. Otherwise only listed vertices may be too far.
    if (_all.mayOverflow(ray) || (!_moved.empty() && _recent.mayOverflow(ray)))
        return scan(vertices, ray);
    if (!best.overflowed) return -1;
    int far = -1;
    double far2 = std::numeric_limits<double>::infinity();
    nearestFarVertex(vertices, _all.list().data(), _all.list().size(), skip, ray, far, far2);
    if (!_moved.empty())
        nearestFarVertex(vertices, _recent.list().data(), _recent.list().size(), nullptr, ray, far,
                         far2);
    return far;
}

} // namespace run
} // namespace libvelkfeatures
} // namespace zel

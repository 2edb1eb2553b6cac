// Heap bytes that live features hold. Every global operator new and delete of the process goes
// through the counters of the tests' allocation hooks (OpenSceneGraph's and the library's
// allocations included); the allocator's own view, from mallinfo2, is printed beside them. The Java
// peers count the native memory of open features with the mallinfo2 figures of these rows (each
// kind's NATIVE_BYTES). The kinds are those of the tests' list (tests/support/feature_kinds.h):
// a row for each live feature of each kind, and one of a million points for each kind that holds
// a growing number of them.

#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <osg/ref_ptr>

#include "feature_kinds.h"

namespace {

std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

void* allocate(std::size_t size, std::size_t alignment = 0)
{
    void* p = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        if (posix_memalign(&p, alignment, size ? size : 1) != 0) p = nullptr;
    } else {
        p = std::malloc(size ? size : 1);
    }
    if (p) {
        liveBytes += malloc_usable_size(p);
        if (liveBytes > peakBytes) peakBytes = liveBytes;
    }
    return p;
}

void release(void* p) noexcept
{
    if (!p) return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t a)
{
    if (void* p = allocate(size, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    if (void* p = allocate(size, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

namespace {

using namespace zel::libvelkfeatures;

/** The allocator's count of bytes in use, chunk headers and mapped blocks included. */
std::size_t mallocBytes()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void row(const char* what, double figure, const char* unit, const char* reference,
         const char* ratio, const char* goal)
{
    char value[32];
    std::snprintf(value, sizeof value, "%.1f %s", figure, unit);
    std::printf("| %-6s | %-52s | %12s | %-17s | %-32s | %-8s | %-14s |\n", "memory", what, value,
                "", reference, ratio, goal);
}

/** Bytes per feature that make() builds, while count of them live: the peers' estimates. */
template <class T, class Make> void perLiveFeature(const char* what, int count, Make make)
{
    // The first one made outside the count pays for what all features of its kind share.
    osg::ref_ptr<T> first = make();
    std::vector<osg::ref_ptr<T>> features;
    features.reserve(count);
    const std::size_t before = liveBytes, mallocBefore = mallocBytes();
    for (int i = 0; i < count; ++i)
        features.push_back(make());
    const double bytes = static_cast<double>(liveBytes - before) / count;
    const double chunks = static_cast<double>(mallocBytes() - mallocBefore) / count;
    char reference[64];
    std::snprintf(reference, sizeof reference, "%.0f B by mallinfo2", chunks);
    row(what, bytes, "B", reference, "", "");
}

template <class T> void perLiveFeature(const char* what, int count)
{
    perLiveFeature<T>(what, count, [] { return new T; });
}

/** Whether the kind T holds a growing number of points: it has addPoint(position). */
template <class T, class = void> struct Grows : std::false_type {
};
template <class T>
struct Grows<T, std::void_t<decltype(std::declval<T&>().addPoint(osg::Vec3()))>> : std::true_type {
};

/** Bytes per point of a feature of kind T that a million points were appended to one by one. */
template <class T> void perPoint(long points)
{
    const std::string name = velktest::KindOf<T>::name;
    const std::size_t before = liveBytes, mallocBefore = mallocBytes();
    peakBytes = liveBytes;
    osg::ref_ptr<T> feature = new T;
    for (long i = 0; i < points; ++i)
        feature->addPoint(osg::Vec3(static_cast<float>(i), 0.0f, 1.0f));
    const double perPoint = static_cast<double>(liveBytes - before) / points;
    const double peak = static_cast<double>(peakBytes - before) / points;
    const double chunks = static_cast<double>(mallocBytes() - mallocBefore) / points;
    const double floor = 3 * sizeof(float);
    char reference[64], ratio[32], goal[32];
    std::snprintf(reference, sizeof reference, "%.0f B (3 floats)", floor);
    std::snprintf(ratio, sizeof ratio, "%.2fx", perPoint / floor);
    std::snprintf(goal, sizeof goal, "%s", perPoint <= 2 * floor ? "<=2x met" : "<=2x MISSED");
    row((name + " of 10^6 points, bytes per point").c_str(), perPoint, "B", reference, ratio, goal);
    std::snprintf(ratio, sizeof ratio, "%.2fx", chunks / floor);
    row("  same, by mallinfo2", chunks, "B", reference, ratio, "");
    std::snprintf(ratio, sizeof ratio, "%.2fx", peak / floor);
    row("  same, peak while appending", peak, "B", reference, ratio, "");
}

} // namespace

int main()
{
    const long points = 1000000;
    velktest::forEachKind([&](auto* kind) {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        if constexpr (Grows<Kind>::value) perPoint<Kind>(points);
    });
    {
        // A cloud of coloured points filled by one call: 16 bytes a point of payload.
        std::vector<osg::Vec3> positions(points);
        std::vector<osg::Vec4ub> colors(points);
        for (long i = 0; i < points; ++i) {
            positions[i].set(static_cast<float>(i), 0.0f, 1.0f);
            colors[i].set(static_cast<unsigned char>(i), 0, 255, 255);
        }
        const std::size_t before = liveBytes, mallocBefore = mallocBytes();
        osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
        cloud->setPoints(positions.data(), colors.data(), static_cast<unsigned int>(points));
        const double perPoint = static_cast<double>(liveBytes - before) / points;
        const double chunks = static_cast<double>(mallocBytes() - mallocBefore) / points;
        const double payload = 3 * sizeof(float) + 4;
        char reference[64], ratio[32], goal[32];
        std::snprintf(reference, sizeof reference, "%.0f B (3 floats, 4 bytes)", payload);
        std::snprintf(ratio, sizeof ratio, "%.3fx", perPoint / payload);
        std::snprintf(goal, sizeof goal, "%s",
                      perPoint <= 16.5 ? "<=16.5 B met" : "<=16.5 B MISSED");
        row("PointCloud3D of 10^6 coloured points, bytes per point", perPoint, "B", reference,
            ratio, goal);
        std::snprintf(ratio, sizeof ratio, "%.3fx", chunks / payload);
        row("  same, by mallinfo2", chunks, "B", reference, ratio, "");
    }
    velktest::forEachKind([](auto* kind) {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        const std::string what = std::string("bytes per live new ") + velktest::KindOf<Kind>::name;
        perLiveFeature<Kind>(what.c_str(), 10000);
    });
    perLiveFeature<PointSet3D>("bytes per live one-point PointSet3D", 10000, [] {
        PointSet3D* set = new PointSet3D;
        set->addPoint(osg::Vec3(1.0f, 2.0f, 3.0f));
        return set;
    });
    return 0;
}

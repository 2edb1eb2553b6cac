#ifndef VELK_TESTS_SUPPORT_ALLOCATION_HOOKS
#define VELK_TESTS_SUPPORT_ALLOCATION_HOOKS 1

// Replaces the global operator new and delete of the program that includes this header, which
// defines them: include it in one source file of a program only. The library and OpenSceneGraph
// reach the replacements through the dynamic linker, so every C++ allocation of the process is
// counted here: blocks and bytes still live (bytes as the allocator sizes the block) and the most
// bytes live at once. A test may also arm a failure: the k-th allocation on one thread then throws
// std::bad_alloc instead.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

namespace velktest {

struct AllocationHooks {
    std::atomic<long> liveBlocks{0};       // blocks not yet deleted, on every thread
    std::atomic<std::size_t> liveBytes{0}; // their usable sizes
    std::atomic<std::size_t> peakBytes{0}; // the most liveBytes has been; a caller may reset it
    std::atomic<bool> armed{false};        // a failure is armed on owner's thread
    // Read and written on the owner's thread only.
    std::thread::id owner;
    long seen = 0;   // allocations on the owner's thread since arming
    long failAt = 0; // the allocation that fails
    bool fired = false;
    long injectedTotal = 0;
    void (*onFailure)(AllocationHooks&) = nullptr; // called as a failure is injected
};

inline AllocationHooks& allocationHooks()
{
    static AllocationHooks instance;
    return instance;
}

namespace detail {

inline void* allocate(std::size_t size, std::size_t alignment)
{
    AllocationHooks& h = allocationHooks();
    if (h.armed.load(std::memory_order_relaxed) && std::this_thread::get_id() == h.owner &&
        ++h.seen == h.failAt) {
        h.fired = true;
        ++h.injectedTotal;
        if (h.onFailure) h.onFailure(h);
        throw std::bad_alloc();
    }
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (!p) throw std::bad_alloc();
    h.liveBlocks.fetch_add(1, std::memory_order_relaxed);
    const std::size_t now =
        h.liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
        malloc_usable_size(p);
    std::size_t peak = h.peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !h.peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

inline void* allocateNoThrow(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return allocate(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

inline void release(void* p) noexcept
{
    if (!p) return;
    AllocationHooks& h = allocationHooks();
    h.liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    h.liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

} // namespace detail
} // namespace velktest

void* operator new(std::size_t n)
{
    return velktest::detail::allocate(n, 0);
}
void* operator new[](std::size_t n)
{
    return velktest::detail::allocate(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a)
{
    return velktest::detail::allocate(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a)
{
    return velktest::detail::allocate(n, std::size_t(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return velktest::detail::allocateNoThrow(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return velktest::detail::allocateNoThrow(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return velktest::detail::allocateNoThrow(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return velktest::detail::allocateNoThrow(n, std::size_t(a));
}
void operator delete(void* p) noexcept
{
    velktest::detail::release(p);
}
void operator delete[](void* p) noexcept
{
    velktest::detail::release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    velktest::detail::release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    velktest::detail::release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    velktest::detail::release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    velktest::detail::release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    velktest::detail::release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    velktest::detail::release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    velktest::detail::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    velktest::detail::release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    velktest::detail::release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    velktest::detail::release(p);
}

#endif

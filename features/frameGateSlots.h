#ifndef ZEL_LIBVELKFEATURES_FRAMEGATESLOTS
#define ZEL_LIBVELKFEATURES_FRAMEGATESLOTS 1

// Inside the library only: the frame gate's state and its inline entry, so that a change costs a
// few instructions on the calling thread's own slot.
//
// Each thread that makes changes has a slot of its own, on a cache line of its own, holding how
// deep it is inside changes; only that thread writes it. A change raises its depth, then looks
// whether a frame is pending. A frame first marks itself pending, then reads every slot and
// waits until each is 0. Either the frame sees the raised depth or the change sees the mark: the
// change orders its store before its load with a full fence, or, once the process-wide barrier
// of membarrier(2) is registered (on a thread's first change), with a compiler fence alone,
// because each frame then makes every running thread execute a full fence between its mark and
// its reads.

#include <atomic>

namespace zel {
namespace libvelkfeatures {
namespace gate {

struct alignas(64) Slot {
    /** How deep the owning thread is inside changes. */
    std::atomic<unsigned> depth{0};
    /** Whether a thread owns the slot; slots of ended threads are taken again. */
    std::atomic<bool> taken{false};
    /** The next slot of the list, which only ever grows. */
    Slot* next = nullptr;
};

/** Bits of word. */
constexpr unsigned kPending = 1;    // a frame holds the gate or waits for it
constexpr unsigned kAsymmetric = 2; // frames make every thread fence (membarrier)

extern std::atomic<unsigned> word;
extern thread_local Slot* threadSlot __attribute__((tls_model("initial-exec")));

/** The calling thread's slot, taken on its first change. */
Slot* claimSlot();

/** A change that met a pending frame: goes through, or waits for the frame and enters. */
void enterPending(Slot* slot, unsigned depth);

inline void enter()
{
    Slot* slot = threadSlot;
    if (!slot) slot = claimSlot();
    const unsigned depth = slot->depth.load(std::memory_order_relaxed);
    slot->depth.store(depth + 1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    unsigned w = word.load(std::memory_order_acquire);
    if (!(w & kAsymmetric)) {
        // No process-wide barrier: this thread fences for itself.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        w = word.load(std::memory_order_acquire);
    }
    if (depth == 0 && (w & kPending)) enterPending(slot, depth);
}

inline void leave()
{
    Slot* slot = threadSlot;
    slot->depth.store(slot->depth.load(std::memory_order_relaxed) - 1, std::memory_order_release);
}

/** Holds the gate shared from construction to destruction, as FrameGate::Change does, with the
 *  entry inlined into the caller: for code compiled with the gate itself (the benchmark's floor,
 *  which measures the entry alone). */
class InlineChange {
public:
    InlineChange() { enter(); }
    ~InlineChange() { leave(); }
    InlineChange(const InlineChange&) = delete;
    InlineChange& operator=(const InlineChange&) = delete;
};

} // namespace gate
} // namespace libvelkfeatures
} // namespace zel

#endif

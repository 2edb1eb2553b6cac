#include "frameGate.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "frameGateSlots.h"

namespace zel {
namespace libvelkfeatures {
namespace gate {

std::atomic<unsigned> word{0};
std::atomic<void (*)()> frameStart{nullptr};
thread_local Slot* threadSlot __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

/** Every slot ever made, newest first; slots are never freed, only taken again. */
std::atomic<Slot*> slots{nullptr};

/** The thread that holds the frame; 0 when none does. */
std::atomic<pthread_t> holder{0};

/** Changes waiting for a frame to end; the next frame lets them in first. */
std::atomic<unsigned> waiting{0};

/** Frames take turns in the order in which they came: each takes a ticket and waits until it is
 *  served; unlockFrame() serves the next. */
std::atomic<unsigned long> nextTicket{0};
std::atomic<unsigned long> serving{0};

/** How many frames have ended. */
std::atomic<unsigned long> epoch{0};

/** Changes that met the frame holding the gate, or waiting for it, and wait for its end: under
 *  mutex. */
unsigned long metTheFrame = 0;

/** Changes that a frame ending let in and that have not entered yet; the next frame waits for
 *  them before it looks at the slots, so that a change held off by a frame goes before the
 *  next, however soon it is locked and on whichever thread. */
std::atomic<long> admitting{0};

/** Where changes and frames wait for a frame to end. The condition variable is made on first use
 *  and never destroyed, so that threads still running at exit find it whole. */
std::mutex mutex;
std::condition_variable& ended()
{
    static std::condition_variable* const ended = new std::condition_variable;
    return *ended;
}

/** Gives the slot back when its thread ends. */
struct SlotOwner {
    ~SlotOwner()
    {
        if (Slot* slot = threadSlot) {
            threadSlot = nullptr;
            slot->taken.store(false, std::memory_order_release);
        }
    }
};
thread_local SlotOwner slotOwner;

bool isHolder()
{
    return pthread_equal(holder.load(std::memory_order_acquire), pthread_self());
}

/** Spins, then yields, then sleeps a little longer each round. */
void backOff(unsigned round)
{
    if (round < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else if (round < 128) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(round < 256 ? 10 : 50));
    }
}

/** Makes the process-wide barrier available to frames; true once it is. */
bool registerBarrier()
{
    static const bool available = [] {
        long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        return commands >= 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) &&
               syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return available;
}

} // namespace

Slot* claimSlot()
{
    (void)&slotOwner; // its destructor gives the slot back at thread exit
    if (registerBarrier()) word.fetch_or(kAsymmetric, std::memory_order_relaxed);
    for (Slot* slot = slots.load(std::memory_order_acquire); slot; slot = slot->next) {
        bool free = false;
        if (slot->taken.compare_exchange_strong(free, true, std::memory_order_acquire))
            return threadSlot = slot;
    }
    Slot* slot = new Slot;
    slot->taken.store(true, std::memory_order_relaxed);
    slot->next = slots.load(std::memory_order_relaxed);
    while (!slots.compare_exchange_weak(slot->next, slot, std::memory_order_release)) {
    }
    return threadSlot = slot;
}

void enterPending(Slot* slot, unsigned depth)
{
    // The frame's own thread changes what it draws as it pleases.
    if (isHolder()) return;
    waiting.fetch_add(1, std::memory_order_relaxed);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A frame clears its mark only under the mutex: seen here, it has not ended, and this
        // change is let in when it does, before the next frame.
        if (word.load(std::memory_order_seq_cst) & kPending) {
            ++metTheFrame;
            const unsigned long met = epoch.load(std::memory_order_relaxed);
            slot->depth.store(depth, std::memory_order_release); // give way to the frame
            ended().wait(lock, [met] { return epoch.load(std::memory_order_relaxed) != met; });
            lock.unlock();
            // Counted in admitting: the next frame waits for this store before it reads the
            // slots.
            slot->depth.store(depth + 1, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            admitting.fetch_sub(1, std::memory_order_release);
        }
        // Else the frame ended before this change counted itself, and the change entered
        // before any later frame's mark: that frame sees its raised depth.
    }
    waiting.fetch_sub(1, std::memory_order_release);
}

} // namespace gate

using namespace gate;

void FrameGate::lockFrame()
{
    // Frames take turns, in the order in which they came.
    const unsigned long ticket = nextTicket.fetch_add(1, std::memory_order_relaxed);
    for (unsigned round = 0; serving.load(std::memory_order_acquire) != ticket; ++round) {
        if (round < 128) {
            backOff(round);
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex);
        ended().wait(lock, [ticket] { return serving.load(std::memory_order_acquire) == ticket; });
    }

    // A change that saw no kAsymmetric fenced for itself; one that saw it relies on the barrier.
    const unsigned asymmetric = registerBarrier() ? kAsymmetric : 0;
    word.fetch_or(kPending | asymmetric, std::memory_order_seq_cst);
    // From here on no new change enters. Those that the last frame held off go first, so that
    // frames drawn back to back, on one thread or several, cannot starve them; none is added
    // to them, so this wait ends once they have entered.
    for (unsigned round = 0; admitting.load(std::memory_order_acquire) > 0; ++round)
        backOff(round < 64 ? 64 : round);
    // Those that raised their depth before the mark are seen below, once every running thread
    // has fenced.
    if (asymmetric) syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
    for (Slot* slot = slots.load(std::memory_order_acquire); slot; slot = slot->next) {
        for (unsigned round = 0; slot->depth.load(std::memory_order_acquire) != 0; ++round)
            backOff(round);
    }
    holder.store(pthread_self(), std::memory_order_release);
    applyChanges();
}

void FrameGate::unlockFrame()
{
    holder.store(0, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!(word.load(std::memory_order_relaxed) & kPending)) return; // no frame to end
        // The changes this frame held off are let in, and the next frame waits for them.
        admitting.fetch_add(long(metTheFrame), std::memory_order_relaxed);
        metTheFrame = 0;
        epoch.fetch_add(1, std::memory_order_relaxed);
        word.fetch_and(~kPending, std::memory_order_release);
        serving.fetch_add(1, std::memory_order_release);
    }
    ended().notify_all();
}

void FrameGate::applyChanges()
{
    if (void (*apply)() = frameStart.load(std::memory_order_acquire)) apply();
}

void FrameGate::adopt()
{
    if (word.load(std::memory_order_acquire) & kPending)
        holder.store(pthread_self(), std::memory_order_release);
}

bool FrameGate::framePending()
{
    return word.load(std::memory_order_acquire) & kPending;
}

unsigned FrameGate::changesWaiting()
{
    return waiting.load(std::memory_order_acquire);
}

bool FrameGate::holdsFrame()
{
    return framePending() && isHolder();
}

void FrameGate::enterChange()
{
    enter();
}

void FrameGate::leaveChange()
{
    leave();
}

} // namespace libvelkfeatures
} // namespace zel

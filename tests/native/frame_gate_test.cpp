// The frame gate between threads: a frame excludes changes and waits for those in flight, a
// waiting frame holds off new changes, the frame's own thread goes through, a frame handed to
// another thread moves its exemption along, and a native called from Java waits for the frame.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <osg/ref_ptr>

#include "fake_jni_env.h"
#include "features/frameGate.h"
#include "features/point3D.h"
#include "jni/jni_support.h"
#include "zel_libvelk_features_Feature.h"

using zel::libvelkfeatures::FrameGate;
using zel::libvelkfeatures::Point3D;

namespace {

using namespace std::chrono_literals;

/** A bound that no wait of a sound gate comes near, even on a loaded machine. */
constexpr auto kGenerous = 60s;

/** Waits until condition holds, or for at most kGenerous; whether it holds. */
template <class Condition> bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

/** Runs body on a new thread; the future is ready once it has returned. */
template <class Body> std::future<void> onThread(Body body)
{
    return std::async(std::launch::async, body);
}

bool done(std::future<void>& f)
{
    return f.wait_for(0s) == std::future_status::ready;
}

TEST(FrameGate, FrameWaitsForTheChangeInFlightAndNewChangesWaitForTheFrame)
{
    std::atomic<bool> leave{false};
    std::atomic<bool> inside{false};
    std::future<void> change = onThread([&] {
        FrameGate::Change c;
        inside = true;
        while (!leave)
            std::this_thread::yield();
    });
    while (!inside)
        std::this_thread::yield();

    std::atomic<bool> framed{false};
    std::atomic<bool> releaseFrame{false};
    std::future<void> frame = onThread([&] {
        FrameGate::Frame f;
        framed = true;
        while (!releaseFrame)
            std::this_thread::yield();
    });
    EXPECT_TRUE(eventually([] { return FrameGate::framePending(); })) << "no frame is pending";
    EXPECT_FALSE(framed) << "the frame began while a change was in flight";

    std::atomic<bool> lateEntered{false};
    std::future<void> late = onThread([&] {
        FrameGate::Change c;
        lateEntered = true;
        EXPECT_FALSE(FrameGate::framePending()) << "a change entered while a frame held the gate";
    });
    EXPECT_TRUE(eventually([] { return FrameGate::changesWaiting() == 1; }))
        << "the new change does not wait";
    EXPECT_FALSE(lateEntered) << "a new change entered while a frame waited";

    leave = true;
    change.get();
    while (!framed)
        std::this_thread::yield();
    EXPECT_EQ(FrameGate::changesWaiting(), 1u) << "the new change stopped waiting";
    EXPECT_FALSE(lateEntered) << "a change entered while the frame drew";

    releaseFrame = true;
    frame.get();
    late.get();
    EXPECT_TRUE(lateEntered);
    EXPECT_FALSE(FrameGate::framePending());
}

TEST(FrameGate, AThreadInsideAChangeEntersAgainWhileAFrameWaits)
{
    std::atomic<bool> nested{false};
    std::atomic<bool> framePending{false};
    std::future<void> frame;
    std::future<void> change = onThread([&] {
        FrameGate::Change outer;
        frame = onThread([] { FrameGate::Frame f; });
        while (!FrameGate::framePending())
            std::this_thread::yield();
        framePending = true;
        // The frame waits for this thread; a second entry that waited for the frame would
        // never return.
        FrameGate::Change inner;
        nested = true;
    });
    change.get();
    EXPECT_TRUE(framePending);
    EXPECT_TRUE(nested);
    frame.get();
}

TEST(FrameGate, TheFramesOwnThreadChangesFreelyAndAdoptMovesThatRight)
{
    FrameGate::lockFrame();
    EXPECT_TRUE(FrameGate::holdsFrame());
    {
        FrameGate::Change fromADrawCallback; // would wait for itself if it did not go through
        SUCCEED();
    }

    std::atomic<bool> otherEntered{false};
    std::future<void> other = onThread([&] {
        FrameGate::Change c;
        otherEntered = true;
    });

    // A draw thread takes the frame over and ends it, as under DrawThreadPerContext.
    std::atomic<bool> adopted{false};
    std::atomic<bool> endFrame{false};
    std::future<void> draw = onThread([&] {
        FrameGate::adopt();
        EXPECT_TRUE(FrameGate::holdsFrame());
        {
            FrameGate::Change fromTheDraw;
        }
        adopted = true;
        while (!endFrame)
            std::this_thread::yield();
        FrameGate::unlockFrame();
    });
    while (!adopted)
        std::this_thread::yield();
    EXPECT_FALSE(FrameGate::holdsFrame()) << "the locking thread still holds the adopted frame";

    EXPECT_TRUE(eventually([] { return FrameGate::changesWaiting() == 1; }))
        << "the other thread's change does not wait";
    EXPECT_FALSE(otherEntered) << "another thread changed during the frame";

    // The locking thread's own changes now wait like any other's, until the draw thread ends
    // the frame.
    std::future<void> ender = onThread([&] {
        // Once the locking thread's own change below waits too.
        EXPECT_TRUE(eventually([] { return FrameGate::changesWaiting() == 2; }));
        endFrame = true;
    });
    {
        FrameGate::Change c;
        EXPECT_TRUE(endFrame) << "the locking thread changed during the adopted frame";
    }
    ender.get();
    draw.get();
    other.get();
    EXPECT_TRUE(otherEntered);
    EXPECT_FALSE(FrameGate::framePending());
}

TEST(FrameGate, FramesNeverSeeAChangeHalfDone)
{
    // Each changer keeps two counters equal outside its changes; a frame that met a change in
    // flight would find them apart.
    constexpr int kChangers = 4;
    struct alignas(64) Pair {
        std::atomic<long> first{0};
        std::atomic<long> second{0};
    };
    std::vector<Pair> pairs(kChangers);
    std::atomic<bool> stop{false};
    std::vector<std::future<void>> changers;
    for (int t = 0; t < kChangers; ++t)
        changers.push_back(onThread([&, t] {
            Pair& p = pairs[t];
            while (!stop) {
                FrameGate::Change c;
                p.first.store(p.first.load(std::memory_order_relaxed) + 1,
                              std::memory_order_relaxed);
                for (int spin = 0; spin < 50; ++spin)
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                p.second.store(p.second.load(std::memory_order_relaxed) + 1,
                               std::memory_order_relaxed);
            }
        }));

    // Frames go on until each changer has made changes between them, however the threads are
    // scheduled: a change held off by a frame goes before the next, so this ends.
    constexpr long kChangesBetweenFrames = 200;
    long torn = 0;
    std::vector<long> started(kChangers, -1);
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    bool between = false;
    int frames = 0;
    bool late = false;
    for (; (frames < 2000 || !between) && !late; ++frames) {
        late = std::chrono::steady_clock::now() > deadline;
        FrameGate::Frame f;
        between = true;
        for (int t = 0; t < kChangers; ++t) {
            long first = pairs[t].first.load(std::memory_order_relaxed);
            torn += first != pairs[t].second.load(std::memory_order_relaxed);
            if (started[t] < 0) started[t] = first;
            between = between && first - started[t] >= kChangesBetweenFrames;
        }
    }
    stop = true;
    for (auto& c : changers)
        c.get();
    EXPECT_EQ(torn, 0) << "frames that met a change half done, in " << frames;
    EXPECT_TRUE(between) << "changers made fewer than " << kChangesBetweenFrames
                         << " changes each between " << frames << " frames";
}

TEST(FrameGate, AChangeHeldOffByAFrameGoesBeforeTheNextFrame)
{
    // Frames drawn back to back, the next locked as soon as the last is unlocked: the change
    // that the first frame held off must get in between them, or a busy renderer would starve
    // every change.
    FrameGate::lockFrame();
    std::atomic<bool> entered{false};
    std::future<void> change = onThread([&] {
        FrameGate::Change c;
        entered = true;
    });
    EXPECT_TRUE(eventually([] { return FrameGate::changesWaiting() == 1; }))
        << "the change does not wait for the frame";
    EXPECT_FALSE(entered);
    FrameGate::unlockFrame();
    FrameGate::lockFrame();
    EXPECT_TRUE(entered) << "the next frame began before the change that waited for the last";
    FrameGate::unlockFrame();
    change.get();
}

TEST(FrameGate, AChangeHeldOffByAFrameGoesBeforeAFrameThatWaitsOnAnotherThread)
{
    // Two threads that draw (a window's and an offscreen host's): the frame that waits behind
    // the first must not take the gate from a change that the first held off, whichever of the
    // two came to wait first.
    for (int round = 0; round < 20; ++round) {
        FrameGate::lockFrame();
        std::atomic<bool> entered{false};
        std::atomic<bool> enteredBeforeFrame{false};
        std::future<void> frame = onThread([&] {
            FrameGate::Frame f;
            enteredBeforeFrame = entered.load();
        });
        // Most rounds the second frame comes to wait before the change does: the order that a
        // gate letting the waiting frame go first gets wrong. Either order must pass.
        if (round % 2 == 0) std::this_thread::sleep_for(2ms);
        std::future<void> change = onThread([&] {
            FrameGate::Change c;
            entered = true;
        });
        EXPECT_TRUE(eventually([] { return FrameGate::changesWaiting() == 1; }))
            << "the change does not wait for the frame";
        FrameGate::unlockFrame();
        frame.get();
        change.get();
        EXPECT_TRUE(enteredBeforeFrame)
            << "round " << round << ": the waiting frame went before the change held off";
    }
}

TEST(FrameGate, AFrameGetsItsTurnBehindChangesThatNeverStop)
{
    // Two threads that always keep a change in flight: each leaves its change only once the
    // other is inside one or waits for a frame. A frame that waits must still get its turn,
    // after the change in flight, and each time the changes must go on after it.
    std::atomic<bool> stop{false};
    std::atomic<int> inside{0};
    std::atomic<long> changes{0};
    auto changer = [&] {
        while (!stop) {
            FrameGate::Change c;
            ++changes;
            ++inside;
            while (!stop && inside.load() < 2 && FrameGate::changesWaiting() == 0) {
            }
            --inside;
        }
    };
    std::future<void> first = onThread(changer);
    std::future<void> second = onThread(changer);
    for (int frame = 0; frame < 50; ++frame) {
        const long before = changes.load();
        EXPECT_TRUE(eventually([&] { return changes.load() > before; }))
            << "no change went on after frame " << frame;
        std::future<void> drawn = onThread([&] {
            FrameGate::Frame f;
            EXPECT_EQ(inside.load(), 0) << "a change in flight during frame " << frame;
        });
        EXPECT_EQ(drawn.wait_for(kGenerous), std::future_status::ready)
            << "frame " << frame << " starved behind the changes";
        drawn.get();
    }
    stop = true;
    first.get();
    second.get();
}

TEST(FrameGate, AFeatureNativeWaitsForTheFrame)
{
    osg::ref_ptr<Point3D> point = new Point3D;
    const jlong handle = zel::libvelkfeatures::jni::toHandle(point.get());
    velktest::FakeJniEnv fake;

    FrameGate::lockFrame();
    std::future<void> native = onThread([&] {
        Java_zel_libvelk_features_Feature_native_1setColor(fake.env(), nullptr, handle, 0.25f, 0.5f,
                                                           0.75f, 1.0f);
    });
    EXPECT_TRUE(eventually([] { return FrameGate::changesWaiting() == 1; }))
        << "native_setColor does not wait for the frame";
    EXPECT_FALSE(done(native)) << "native_setColor ran during a frame";
    EXPECT_NE(point->getColor(), osg::Vec4(0.25f, 0.5f, 0.75f, 1.0f));
    FrameGate::unlockFrame();
    native.get();
    EXPECT_EQ(point->getColor(), osg::Vec4(0.25f, 0.5f, 0.75f, 1.0f));
}

} // namespace

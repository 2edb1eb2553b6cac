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

/** Long enough for a thread that is not held back to have got past the gate. */
constexpr auto kSettle = 100ms;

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
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(framed) << "the frame began while a change was in flight";
    EXPECT_TRUE(FrameGate::framePending()) << "a waiting frame is pending";

    std::atomic<bool> lateEntered{false};
    std::future<void> late = onThread([&] {
        FrameGate::Change c;
        lateEntered = true;
        EXPECT_FALSE(FrameGate::framePending()) << "a change entered while a frame held the gate";
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(lateEntered) << "a new change entered while a frame waited";

    leave = true;
    change.get();
    while (!framed)
        std::this_thread::yield();
    std::this_thread::sleep_for(kSettle);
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

    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(otherEntered) << "another thread changed during the frame";

    // The locking thread's own changes now wait like any other's, until the draw thread ends
    // the frame.
    std::future<void> ender = onThread([&] {
        std::this_thread::sleep_for(kSettle);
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

    long torn = 0;
    long changes = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        FrameGate::Frame f;
        for (Pair& p : pairs) {
            long first = p.first.load(std::memory_order_relaxed);
            torn += first != p.second.load(std::memory_order_relaxed);
            changes += first;
        }
    }
    stop = true;
    for (auto& c : changers)
        c.get();
    EXPECT_EQ(torn, 0) << "frames that met a change half done";
    EXPECT_GT(changes, 0) << "no change landed between the frames";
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
    std::this_thread::sleep_for(kSettle); // the change is asleep, waiting for the frame
    EXPECT_FALSE(entered);
    FrameGate::unlockFrame();
    FrameGate::lockFrame();
    EXPECT_TRUE(entered) << "the next frame began before the change that waited for the last";
    FrameGate::unlockFrame();
    change.get();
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
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(done(native)) << "native_setColor ran during a frame";
    EXPECT_NE(point->getColor(), osg::Vec4(0.25f, 0.5f, 0.75f, 1.0f));
    FrameGate::unlockFrame();
    native.get();
    EXPECT_EQ(point->getColor(), osg::Vec4(0.25f, 0.5f, 0.75f, 1.0f));
}

} // namespace

#ifndef VELK_TESTS_NATIVE_TEXT_LOCK
#define VELK_TESTS_NATIVE_TEXT_LOCK 1

// The guard against a deadlock regression: after any Text operation returns, the lock under which
// labels call into osgText is free. It is tried from another thread, since trying a std::mutex
// that the calling thread may own is undefined.

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "features/text.h"

namespace velktest {

inline ::testing::AssertionResult osgTextLockIsFree()
{
    bool free = false;
    std::thread probe([&free] {
        std::mutex& mutex = zel::libvelkfeatures::Text::osgTextMutex();
        if (mutex.try_lock()) {
            free = true;
            mutex.unlock();
        }
    });
    probe.join();
    if (free) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Text::osgTextMutex() is still held";
}

} // namespace velktest

#endif

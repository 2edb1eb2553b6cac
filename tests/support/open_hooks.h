#ifndef VELK_TESTS_SUPPORT_OPEN_HOOKS
#define VELK_TESTS_SUPPORT_OPEN_HOOKS 1

// Replaces open(2) and fopen(3) of the program that includes this header, which defines it: include
// it in one source file of a program only. The library, OpenSceneGraph and FreeType reach the
// replacement through the dynamic linker, so a test can watch one path: the next open of it, on any
// thread, first calls the watcher on the opening thread with the open's flags, then opens as the C
// library does. A watcher may change what is at the path (swap it for a FIFO) at the very moment
// it is opened, after every check that came before, and may look at what the opening thread
// holds meanwhile from other threads.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace velktest {

class OpenWatch {
public:
    /** Calls watcher(flags) at the next open of path, once. */
    void watch(std::string path, std::function<void(int flags)> watcher)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _path = std::move(path);
        _watcher = std::move(watcher);
    }

    /** Forgets a watcher that has not been called. */
    void clear() { watch(std::string(), nullptr); }

    /** Takes the watcher for an open of path, if there is one. */
    std::function<void(int)> take(const char* path)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_watcher || !path || _path != path) return nullptr;
        return std::exchange(_watcher, nullptr);
    }

private:
    std::mutex _mutex;
    std::string _path;
    std::function<void(int)> _watcher;
};

inline OpenWatch& openWatch()
{
    static OpenWatch* watch = new OpenWatch; // never destroyed: files are opened during exit
    return *watch;
}

namespace detail {

inline int callOpen(const char* symbol, const char* path, int flags, mode_t mode)
{
    if (std::function<void(int)> watcher = openWatch().take(path)) watcher(flags);
    using Open = int (*)(const char*, int, ...);
    Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, symbol));
    return real(path, flags, mode);
}

/** The open(2) flags of a stdio mode: reading alone, or writing. */
inline int flagsOf(const char* mode)
{
    return std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+') ? O_RDWR
                                                                                      : O_RDONLY;
}
inline FILE* callFopen(const char* symbol, const char* path, const char* mode)
{
    if (std::function<void(int)> watcher = openWatch().take(path)) watcher(flagsOf(mode));
    using Fopen = FILE* (*)(const char*, const char*);
    Fopen real = reinterpret_cast<Fopen>(dlsym(RTLD_NEXT, symbol));
    return real(path, mode);
}
inline mode_t modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

} // namespace detail
} // namespace velktest

extern "C" int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = velktest::detail::modeOf(flags, args);
    va_end(args);
    return velktest::detail::callOpen("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = velktest::detail::modeOf(flags, args);
    va_end(args);
    return velktest::detail::callOpen("open64", path, flags, mode);
}

// C++ streams (std::ifstream, as osgDB's readers use) open through stdio.
extern "C" FILE* fopen(const char* path, const char* mode)
{
    return velktest::detail::callFopen("fopen", path, mode);
}
extern "C" FILE* fopen64(const char* path, const char* mode)
{
    return velktest::detail::callFopen("fopen64", path, mode);
}
#endif

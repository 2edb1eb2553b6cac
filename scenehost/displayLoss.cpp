#include "displayLoss.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_set>

#include <osgViewer/api/X11/GraphicsWindowX11> // Xlib's macros last
#include <osgViewer/api/X11/PixelBufferX11>

namespace zel {
namespace scenehost {

namespace {

/** What a lost connection does on a thread. */
enum class OnLoss { Return, Unwind, Park };
thread_local OnLoss onLoss = OnLoss::Return;
thread_local std::function<void()>* beforeParking = nullptr; // kept with its thread

/** The connections that some host watches, whose I/O errors Xlib must not end the process for;
 *  made on first use and never destroyed, as Xlib may call in at exit. */
std::mutex& registryMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::unordered_set<Display*>& registry()
{
    static auto* displays = new std::unordered_set<Display*>;
    return *displays;
}

XIOErrorHandler previousHandler = nullptr;

/** Xlib's I/O error handler, for every connection of the process: returns for a watched one, so
 *  that its exit handler runs, and leaves every other to the handler that was there before (by
 *  default Xlib's, which ends the process). */
int ioErrorHandler(Display* display)
{
    bool watched;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        watched = registry().count(display) != 0;
    }
    if (!watched && previousHandler) return previousHandler(display);
    return 0;
}

void installHandler()
{
    static const bool installed = [] {
        previousHandler = XSetIOErrorHandler(ioErrorHandler);
        if (previousHandler == ioErrorHandler) previousHandler = nullptr;
        return true;
    }();
    static_cast<void>(installed);
}

/** The X connections of an osgViewer window or pbuffer on X. */
std::vector<Display*> connectionsOf(const osg::GraphicsContext& context)
{
    if (auto* window = dynamic_cast<const osgViewer::GraphicsWindowX11*>(&context))
        return {window->getDisplay(), window->getEventDisplay()};
    if (auto* pbuffer = dynamic_cast<const osgViewer::PixelBufferX11*>(&context))
        return {pbuffer->getDisplay()};
    return {};
}

} // namespace

DisplayLost::DisplayLost(const std::string& display)
    : std::runtime_error("SceneHost: the X display \"" + display +
                         "\" went away; this host can draw no more, its scene is kept")
{
}

DisplayLoss::Unwind::Unwind() : _before(int(onLoss))
{
    onLoss = OnLoss::Unwind;
}

DisplayLoss::Unwind::~Unwind()
{
    onLoss = OnLoss(_before);
}

void DisplayLoss::parkOnLoss(std::function<void()> before)
{
    onLoss = OnLoss::Park;
    if (!beforeParking) beforeParking = new std::function<void()>;
    *beforeParking = std::move(before);
}

DisplayLoss::DisplayLoss(std::string display) : _display(std::move(display))
{
    installHandler();
}

DisplayLoss::~DisplayLoss()
{
    std::lock_guard<std::mutex> lock(registryMutex());
    for (Display* display : _watched)
        registry().erase(display);
}

void DisplayLoss::watch(const osg::GraphicsContext& context)
{
    for (Display* display : connectionsOf(context))
        watch(display);
}

void DisplayLoss::watch(Display* display)
{
    if (!display) return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (std::find(_watched.begin(), _watched.end(), display) != _watched.end()) return;
        _watched.push_back(display);
    }
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        registry().insert(display);
    }
    XSetIOErrorExitHandler(display, exitHandler, this);
}

void DisplayLoss::forget(const osg::GraphicsContext& context)
{
    for (Display* display : connectionsOf(context))
        forget(display);
}

void DisplayLoss::forget(Display* display)
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto at = std::find(_watched.begin(), _watched.end(), display);
    if (at == _watched.end()) return;
    _watched.erase(at);
    std::lock_guard<std::mutex> registered(registryMutex());
    registry().erase(display);
}

void DisplayLoss::exitHandler(Display* display, void* self)
{
    auto* loss = static_cast<DisplayLoss*>(self);
    loss->markLost();
    // Xlib calls this holding the connection's user lock (XLockDisplay's), which it would let go
    // of once this returns; a thread that throws or stops here lets go of it first, or every
    // other user of the connection, Xlib's and GLX's at exit among them, would wait for ever.
    if (onLoss != OnLoss::Return) XUnlockDisplay(display);
    switch (onLoss) {
    case OnLoss::Unwind:
        // Out of Xlib and whatever called it; the host's call turns this into its refusal.
        throw DisplayLost(loss->display());
    case OnLoss::Park:
        // No caller to unwind to, and nothing that runs here may go on with the lost request.
        // What the thread would have let go of, and whoever waits for it, is let go again and
        // again: a wait may begin after the first time.
        for (;;) {
            if (beforeParking && *beforeParking) (*beforeParking)();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    case OnLoss::Return:
        break;
    }
}

} // namespace scenehost
} // namespace zel

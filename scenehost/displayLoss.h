#ifndef ZEL_SCENEHOST_DISPLAYLOSS
#define ZEL_SCENEHOST_DISPLAYLOSS 1

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <osg/GraphicsContext>

struct _XDisplay; // Xlib's Display

namespace zel {
namespace scenehost {

/** Thrown out of a call in flight on a thread inside a DisplayLoss::Unwind when a connection to
 *  the X server is lost under it; its message names the display. */
class DisplayLost : public std::runtime_error {
public:
    explicit DisplayLost(const std::string& display);
};

/** The connections of one host to its X display, and whether any of them is lost.
 *
 *  Xlib ends the process when a connection breaks under a request. Each connection watched here
 *  has an I/O error exit handler instead, which marks the host lost and then, on the calling
 *  thread, does what that thread is marked for:
 *  - inside an Unwind (a frame drawn for a call of the host's): throws DisplayLost, which
 *    unwinds the call out of Xlib, the GL driver and the viewer, so that none of them goes on
 *    with what the lost request did not give (Mesa would go on with a drawable size it never
 *    read);
 *  - a draw thread of a viewer (parkOnLoss()), with no caller to unwind to: stops there for
 *    good, so that it makes no GL call again, and lets go of what the host waits for;
 *  - anywhere else (closing a window, releasing a viewer): returns, and Xlib makes every later
 *    request of that connection fail at once.
 *  Lost connections are never closed. */
class DisplayLoss {
public:
    /** Within its scope, a lost connection throws DisplayLost on this thread. */
    class Unwind {
    public:
        Unwind();
        ~Unwind();
        Unwind(const Unwind&) = delete;
        Unwind& operator=(const Unwind&) = delete;

    private:
        int _before;
    };

    /** Marks the calling thread, a viewer's own draw thread, as one that stops for good once a
     *  connection it uses is lost, calling beforeParking every few milliseconds from then on
     *  (to end the frame the thread holds, and let go whoever waits for the thread). */
    static void parkOnLoss(std::function<void()> beforeParking);

    explicit DisplayLoss(std::string display);
    /** Stops watching; a host whose display was lost keeps its DisplayLoss for ever instead. */
    ~DisplayLoss();
    DisplayLoss(const DisplayLoss&) = delete;
    DisplayLoss& operator=(const DisplayLoss&) = delete;

    /** Watches every X connection of context (an osgViewer window or pbuffer on X). */
    void watch(const osg::GraphicsContext& context);
    /** Watches one X connection. */
    void watch(_XDisplay* display);
    /** Stops watching the connections of context, before it closes them. */
    void forget(const osg::GraphicsContext& context);
    /** Stops watching one X connection. */
    void forget(_XDisplay* display);

    bool lost() const { return _lost.load(); }
    void markLost() { _lost.store(true); }
    const std::string& display() const { return _display; }

private:
    static void exitHandler(_XDisplay* display, void* self);

    std::string _display;
    std::atomic<bool> _lost{false};
    std::mutex _mutex;
    std::vector<_XDisplay*> _watched;
};

} // namespace scenehost
} // namespace zel

#endif

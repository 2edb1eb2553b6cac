#ifndef ZEL_SCENEHOST_WINDOWPRESENTER
#define ZEL_SCENEHOST_WINDOWPRESENTER 1

#include <cstdint>
#include <memory>
#include <string>

#include <osg/GraphicsContext>
#include <osgViewer/GraphicsWindow>

struct _XDisplay; // Xlib's Display

namespace zel {
namespace scenehost {

/** Puts frames drawn offscreen into an X window through a display connection of its own, so that
 *  no OpenGL call ever draws into the window. Another X client may destroy the window at any
 *  moment; the frames put into it then are requests that the X server refuses, where a GL driver
 *  drawing into a drawable that is gone is not safe (Mesa's software rasterizer reads the size of
 *  such a drawable from memory that it never set).
 *
 *  Made and destroyed on the window's thread while no frame is put; present() on the thread that
 *  draws, one frame at a time. */
class WindowPresenter {
public:
    /** A presenter for the X window of window (an osgViewer window on X); throws
     *  std::runtime_error naming the display when it cannot connect to it. */
    explicit WindowPresenter(osg::GraphicsContext& window);
    ~WindowPresenter();

    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    /** Puts width x height pixels, ARGB (0xAARRGGBB), the top row first, at the window's top
     *  left, and sends them to the X server. */
    void present(const std::uint32_t* argb, int width, int height);

    /** Whether this presenter's connection to the X server is still open (see connected()). */
    bool connectedToServer() const;

    /** The presenter's own connection to the X server. */
    _XDisplay* connection() const;

    /** Keeps the connection open for the rest of the process instead of closing it: closing a
     *  connection whose X server went away would end the process in Xlib. */
    void abandon();

private:
    struct Connection;
    std::unique_ptr<Connection> _x;
};

/** Whether every connection to the X server that context (an osgViewer window or pbuffer on X)
 *  holds is still open: false once the server has gone away, before Xlib notices it, which it
 *  does by ending the process at the next request. Asks the system, not the server, and reads
 *  nothing off the connections. On the thread that uses the context. */
bool connected(const osg::GraphicsContext& context);

/** The name of the X display that context is on, as DISPLAY names it. */
std::string displayName(const osg::GraphicsContext& context);

/** Turns the window manager's requests to close window (WM_DELETE_WINDOW messages, which X
 *  sends to the connection that made the window, where osgViewer reads them only when it swaps
 *  that window's buffers) into CLOSE_WINDOW events of the window's queue. On the window's thread.
 */
void takeCloseRequests(osgViewer::GraphicsWindow& window);

} // namespace scenehost
} // namespace zel

#endif

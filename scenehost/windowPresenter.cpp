#include "windowPresenter.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

#include <osgViewer/api/X11/GraphicsWindowX11> // Xlib's macros last
#include <osgViewer/api/X11/PixelBufferX11>

namespace zel {
namespace scenehost {

namespace {

/** How many places mask is shifted left of its lowest bit, and how many bits it has. */
void maskShape(unsigned long mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    if (!mask) return;
    while (!(mask & 1ul)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1ul) {
        mask >>= 1;
        ++bits;
    }
}

/** The top bits of an 8-bit channel, placed where mask says. */
unsigned long channel(std::uint32_t value8, unsigned long mask)
{
    int shift, bits;
    maskShape(mask, shift, bits);
    if (bits == 0) return 0;
    const unsigned long scaled = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
    return (scaled << shift) & mask;
}

/** Whether the X server is still at the other end of display's socket: it has not hung up, and
 *  what waits to be read is not the end of the stream. Peeks, leaving Xlib's bytes in place. */
bool socketOpen(Display* display)
{
    if (!display) return true; // nothing to lose
    pollfd wait{ConnectionNumber(display), POLLIN, 0};
    if (::poll(&wait, 1, 0) < 0) return true;
    if (wait.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    if (wait.revents & POLLIN) {
        char byte;
        if (::recv(wait.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return false;
    }
    return true;
}

} // namespace

struct WindowPresenter::Connection {
    Display* display = nullptr;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    /** Whether the window's pixels are 32-bit words 0x00RRGGBB, as ARGB frames are. */
    bool argbLayout = false;
    std::vector<std::uint32_t> converted; // frames in another layout, pixel by pixel
};

WindowPresenter::WindowPresenter(osg::GraphicsContext& window) : _x(new Connection)
{
    auto* x11 = dynamic_cast<osgViewer::GraphicsWindowX11*>(&window);
    if (!x11) throw std::logic_error("SceneHost: the window is not an X window");
    const std::string name = window.getTraits() ? window.getTraits()->displayName() : "";
    _x->display = XOpenDisplay(name.c_str());
    if (!_x->display)
        throw std::runtime_error("SceneHost: cannot connect to the X display \"" + name + "\"");
    _x->window = x11->getWindow();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(_x->display, _x->window, &attributes)) {
        XCloseDisplay(_x->display);
        throw std::runtime_error("SceneHost: the window on \"" + name + "\" is gone");
    }
    _x->visual = attributes.visual;
    _x->depth = attributes.depth;
    _x->gc = XCreateGC(_x->display, _x->window, 0, nullptr);

    // The common layout of TrueColor screens of 24 or 32 bits: the frame's words as they are.
    int formats = 0;
    XPixmapFormatValues* format = XListPixmapFormats(_x->display, &formats);
    int bitsPerPixel = 0;
    for (int i = 0; i < formats; ++i)
        if (format[i].depth == _x->depth) bitsPerPixel = format[i].bits_per_pixel;
    if (format) XFree(format);
    _x->argbLayout = bitsPerPixel == 32 && _x->visual->red_mask == 0xff0000ul &&
                     _x->visual->green_mask == 0xff00ul && _x->visual->blue_mask == 0xfful;
}

WindowPresenter::~WindowPresenter()
{
    if (!_x) return; // abandoned
    // The window may be gone, its GC is the connection's and goes with it.
    XFreeGC(_x->display, _x->gc);
    XCloseDisplay(_x->display);
}

bool WindowPresenter::connectedToServer() const
{
    return !_x || socketOpen(_x->display);
}

_XDisplay* WindowPresenter::connection() const
{
    return _x ? _x->display : nullptr;
}

void WindowPresenter::abandon()
{
    static_cast<void>(_x.release()); // kept, with its connection, until the process ends
}

void WindowPresenter::present(const std::uint32_t* argb, int width, int height)
{
    if (width <= 0 || height <= 0) return;
    const std::uint32_t* pixels = argb;
    if (!_x->argbLayout) {
        // Any other visual: each pixel through the visual's masks.
        _x->converted.resize(std::size_t(width) * height);
        for (std::size_t i = 0; i < _x->converted.size(); ++i) {
            const std::uint32_t p = argb[i];
            _x->converted[i] = std::uint32_t(channel((p >> 16) & 0xffu, _x->visual->red_mask) |
                                             channel((p >> 8) & 0xffu, _x->visual->green_mask) |
                                             channel(p & 0xffu, _x->visual->blue_mask));
        }
        pixels = _x->converted.data();
    }
    XImage* image = XCreateImage(_x->display, _x->visual, unsigned(_x->depth), ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(pixels)),
                                 unsigned(width), unsigned(height), 32, width * 4);
    if (!image) return;
    // The words are in this machine's byte order; Xlib swaps them for a server of the other.
    const std::uint32_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    image->byte_order = first ? LSBFirst : MSBFirst;
    if (image->bits_per_pixel == 32) {
        XPutImage(_x->display, _x->window, _x->gc, image, 0, 0, 0, 0, unsigned(width),
                  unsigned(height));
    } else {
        // Pixels narrower than a word: Xlib packs them.
        XImage* packed = XCreateImage(_x->display, _x->visual, unsigned(_x->depth), ZPixmap, 0,
                                      nullptr, unsigned(width), unsigned(height), 32, 0);
        if (packed) {
            packed->data = static_cast<char*>(
                std::malloc(std::size_t(packed->bytes_per_line) * unsigned(height)));
            if (packed->data) {
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        XPutPixel(packed, x, y, pixels[std::size_t(y) * width + x]);
                XPutImage(_x->display, _x->window, _x->gc, packed, 0, 0, 0, 0, unsigned(width),
                          unsigned(height));
            }
            XDestroyImage(packed); // frees its data
        }
    }
    image->data = nullptr; // the frame's, not Xlib's to free
    XDestroyImage(image);
    XFlush(_x->display);
}

bool connected(const osg::GraphicsContext& context)
{
    if (auto* window = dynamic_cast<const osgViewer::GraphicsWindowX11*>(&context))
        return socketOpen(window->getDisplay()) && socketOpen(window->getEventDisplay());
    if (auto* pbuffer = dynamic_cast<const osgViewer::PixelBufferX11*>(&context))
        return socketOpen(pbuffer->getDisplay());
    return true;
}

std::string displayName(const osg::GraphicsContext& context)
{
    return context.getTraits() ? context.getTraits()->displayName() : std::string();
}

void takeCloseRequests(osgViewer::GraphicsWindow& window)
{
    auto* x11 = dynamic_cast<osgViewer::GraphicsWindowX11*>(&window);
    if (!x11 || !x11->getDisplay()) return;
    Display* display = x11->getDisplay();
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", True);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && deleteWindow != None &&
            static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
            window.getEventQueue()->closeWindow();
    }
}

} // namespace scenehost
} // namespace zel

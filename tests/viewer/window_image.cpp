// Writes what an X window shows, as the X server holds it, to standard output: its width and
// height, then its pixels as ARGB (0xFF alpha), the top row first, each a 32-bit big-endian word.
//   velkfeatures_window_image WINDOW_ID

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

void word(std::uint32_t value)
{
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    std::fwrite(bytes, 1, 4, stdout);
}

/** The 8-bit value of the channel that mask selects in pixel. */
std::uint32_t channel(unsigned long pixel, unsigned long mask)
{
    if (!mask) return 0;
    int shift = 0;
    while (!(mask >> shift & 1ul))
        ++shift;
    const unsigned long max = mask >> shift;
    return std::uint32_t(((pixel & mask) >> shift) * 255ul / max);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW_ID\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "no window %s\n", argv[1]);
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "cannot read window %s\n", argv[1]);
        return 1;
    }
    word(std::uint32_t(attributes.width));
    word(std::uint32_t(attributes.height));
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            word(0xFF000000u | channel(pixel, attributes.visual->red_mask) << 16 |
                 channel(pixel, attributes.visual->green_mask) << 8 |
                 channel(pixel, attributes.visual->blue_mask));
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

/*
 * Reads one pixel by asking the X server for a 1 by 1 image, once the window is known to be
 * viewable and to reach past the point.
 */
#include "serverpixel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zovtest {

juce::Colour serverPixel(void *connection, unsigned long window, int x, int y)
{
    auto *display = static_cast<Display *>(connection);
    // Reading an unmapped window is an X error, which ends the process.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        x >= attributes.width || y >= attributes.height)
        return {};
    XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return {};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
    return juce::Colour(static_cast<juce::uint8>((p >> 16) & 0xff), static_cast<juce::uint8>((p >> 8) & 0xff),
                        static_cast<juce::uint8>(p & 0xff));
}

} // namespace zovtest

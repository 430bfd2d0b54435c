/*
 * Reads the cursor the X server displays over a connection of its own: current() copies the XFixes
 * image into a Shown, and blank() judges the alpha of that copy.
 */
#include "xcursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace zovtest::xcursor {

// A Shown without pixels, as current() returns when it cannot read an image, counts as blank too.
bool Shown::blank() const
{
    for (uint32_t p : argb)
        if ((p >> 24) != 0)
            return false;
    return true;
}

Shown current()
{
    Shown shown;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return shown;
    int event = 0, error = 0;
    if (XFixesQueryExtension(display, &event, &error)) {
        if (XFixesCursorImage *image = XFixesGetCursorImage(display)) {
            shown.width = image->width, shown.height = image->height;
            shown.hotX = image->xhot, shown.hotY = image->yhot;
            // XFixes hands out each pixel in an unsigned long, which may be 64 bits wide, so each
            // is narrowed to 32 bits.
            for (int i = 0; i < image->width * image->height; ++i)
                shown.argb.push_back(static_cast<uint32_t>(image->pixels[i]));
            XFree(image);
        }
    }
    XCloseDisplay(display);
    return shown;
}

} // namespace zovtest::xcursor

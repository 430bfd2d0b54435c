/*
 * Lays two named RandR monitors over the X screen and takes them off again. split() sets both on
 * the root window, publishes the work area and counts what the server then lists; unsplit() finds
 * them by the same two names. Each opens and closes its own display connection, so only the
 * server's state links the two.
 */
#include "xmonitors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace zovtest::xmonitors {

namespace {

constexpr const char *kLeft = "ZOVTEST-LEFT";
constexpr const char *kRight = "ZOVTEST-RIGHT";

XRRMonitorInfo *monitor(Display *display, const char *name, int x, int width, int height, bool primary, int outputs)
{
    XRRMonitorInfo *m = XRRAllocateMonitor(display, outputs);
    m->name = XInternAtom(display, name, False);
    m->primary = primary;
    m->automatic = False;
    m->x = x;
    m->y = 0;
    m->width = width;
    m->height = height;
    // 96 dots per inch.
    m->mwidth = width * 254 / 960;
    // 254 / 960 is 25.4 mm per inch over 96 dots. The product comes first because 254 / 960 alone
    // is 0 in integers: 1080 dots give 274320 / 960 = 285 mm.
    m->mheight = height * 254 / 960;
    return m;
}

} // namespace

bool split(int leftWidth)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    bool ok = XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor)
              && (major > 1 || (major == 1 && minor >= 5));
    XRRScreenResources *resources = ok ? XRRGetScreenResources(display, DefaultRootWindow(display)) : nullptr;
    ok = resources && resources->noutput > 0;
    if (ok) {
        const Window root = DefaultRootWindow(display);
        const int width = DisplayWidth(display, DefaultScreen(display));
        const int height = DisplayHeight(display, DefaultScreen(display));
        XRRMonitorInfo *left = monitor(display, kLeft, 0, leftWidth, height, true, 1);
        left->outputs[0] = resources->outputs[0];
        XRRMonitorInfo *right = monitor(display, kRight, leftWidth, width - leftWidth, height, false, 0);
        XRRSetMonitor(display, root, left);
        XRRSetMonitor(display, root, right);
        XRRFreeMonitors(left);
        XRRFreeMonitors(right);
        // Xlib takes format 32 property data as an array of long, even where a long has 64 bits.
        const long area[4] = {0, 0, width, height};
        XChangeProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(area), 4);
        int count = 0;
        // The query waits for the server's reply, so both monitors set above are handled by then.
        // Exactly two must be listed: a further active monitor makes the split fail as well.
        XRRMonitorInfo *now = XRRGetMonitors(display, root, True, &count);
        ok = now && count == 2;
        if (now)
            XRRFreeMonitors(now);
    }
    if (resources)
        XRRFreeScreenResources(resources);
    XCloseDisplay(display);
    return ok;
}

void unsplit()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const Window root = DefaultRootWindow(display);
    XRRDeleteMonitor(display, root, XInternAtom(display, kLeft, False));
    XRRDeleteMonitor(display, root, XInternAtom(display, kRight, False));
    XDeleteProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False));
    // Waits until the server has handled the deletions, so that a later query over another
    // connection sees them done.
    XSync(display, False);
    XCloseDisplay(display);
}

} // namespace zovtest::xmonitors

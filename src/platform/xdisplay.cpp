/*
 * Resolves four Xlib calls at run time, makes one pass of open, query and close through them, and
 * returns the outcome by value.
 */
#include "platform/xdisplay.h"

#include <dlfcn.h>

#include <cstdlib>

namespace zov::platform {

namespace {

/* Xlib's calls by their C signatures, with opaque display and window handles. */
using OpenDisplay = void *(*)(const char *);
using CloseDisplay = int (*)(void *);
using DefaultRootWindow = unsigned long (*)(void *);
using QueryPointer = int (*)(void *, unsigned long, unsigned long *, unsigned long *, int *, int *, int *, int *,
                             unsigned *);

} // namespace

XDisplayProbe probeXDisplay()
{
    XDisplayProbe probe;
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        return probe;
    void *xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib)
        return probe;
    auto open = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(xlib, "XCloseDisplay"));
    auto root = reinterpret_cast<DefaultRootWindow>(dlsym(xlib, "XDefaultRootWindow"));
    auto query = reinterpret_cast<QueryPointer>(dlsym(xlib, "XQueryPointer"));
    // All four must resolve before the first is called, so a display that opens can also be
    // queried and closed.
    if (open && close && root && query) {
        if (void *display = open(name)) {
            probe.opened = true;
            unsigned long rootReturn = 0, childReturn = 0;
            int rootX = 0, rootY = 0, winX = 0, winY = 0;
            unsigned mask = 0;
            // XQueryPointer returns False when the pointer is on another screen than this root;
            // modifiers then stays 0 although opened is true.
            if (query(display, root(display), &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY, &mask))
                probe.modifiers = mask;
            close(display);
        }
    }
    // Unloaded last, since the function pointers above point into it.
    dlclose(xlib);
    return probe;
}

} // namespace zov::platform

/* The front process: whether this application is in front, and asking the window manager to
   bring another process's window forward. The X library is loaded when first needed, as the
   toolkit loads it, so that the kernel runs where no X library is installed.

   sysprocess_isfront reads the toolkit's foreground flag; sysprocess_activate asks for
   _NET_ACTIVE_WINDOW on the window whose _NET_WM_PID is the process. */
#include "kernel/sysprocess.h"

#include <juce_core/juce_core.h>

// After the toolkit's headers: the X headers define macros (None, Status, True...) that
// would otherwise rename words in them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <mutex>
#include <vector>

namespace {

/* The few X calls used here, from the X library loaded once. */
struct XLibrary {
    void *handle = nullptr;
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetWindowProperty) getWindowProperty = nullptr;
    decltype(&XQueryTree) queryTree = nullptr;
    decltype(&XSendEvent) sendEvent = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;
};

template <typename F>
bool bind(void *handle, F &function, const char *name)
{
    function = reinterpret_cast<F>(dlsym(handle, name));
    return function != nullptr;
}

XLibrary loadXLibrary()
{
    XLibrary x;
    void *handle = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return x;
    bool complete = bind(handle, x.openDisplay, "XOpenDisplay") && bind(handle, x.closeDisplay, "XCloseDisplay") &&
                    bind(handle, x.defaultRootWindow, "XDefaultRootWindow") &&
                    bind(handle, x.internAtom, "XInternAtom") &&
                    bind(handle, x.getWindowProperty, "XGetWindowProperty") &&
                    bind(handle, x.queryTree, "XQueryTree") && bind(handle, x.sendEvent, "XSendEvent") &&
                    bind(handle, x.sync, "XSync") && bind(handle, x.free, "XFree") &&
                    bind(handle, x.setErrorHandler, "XSetErrorHandler");
    if (!complete) {
        dlclose(handle);
        return XLibrary{};
    }
    x.handle = handle;
    return x;
}

/* Null when the library is missing; loaded once even when two threads ask first. */
const XLibrary *xLibrary()
{
    static const XLibrary library = loadXLibrary();
    return library.handle ? &library : nullptr;
}

/* A window may vanish between listing and reading it: its errors are not fatal here. */
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

/* The 32-bit items of a window property (the library hands them over as longs). */
std::vector<unsigned long> propertyItems(const XLibrary &x, Display *display, Window window, Atom property,
                                         Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> items;
    if (x.getWindowProperty(display, window, property, 0, 1L << 16, False, type, &actualType, &format, &count,
                            &after, &data) == Success &&
        data && actualType == type && format == 32) {
        const auto *values = reinterpret_cast<const unsigned long *>(data);
        items.assign(values, values + count);
    }
    if (data)
        x.free(data);
    return items;
}

/* The managed windows the window manager lists, or without one the top-level windows. */
std::vector<Window> topLevelWindows(const XLibrary &x, Display *display, Window root)
{
    Atom clientList = x.internAtom(display, "_NET_CLIENT_LIST", False);
    std::vector<unsigned long> listed = propertyItems(x, display, root, clientList, XA_WINDOW);
    if (!listed.empty())
        return {listed.begin(), listed.end()};
    Window rootReturn = 0, parent = 0;
    Window *childList = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (x.queryTree(display, root, &rootReturn, &parent, &childList, &count) && childList)
        windows.assign(childList, childList + count);
    if (childList)
        x.free(childList);
    return windows;
}

/* Sends _NET_ACTIVE_WINDOW for the first window that names pid as its owner. */
void activateWindowOf(const XLibrary &x, Display *display, long pid)
{
    Window root = x.defaultRootWindow(display);
    Atom ownerPid = x.internAtom(display, "_NET_WM_PID", False);
    Atom activeWindow = x.internAtom(display, "_NET_ACTIVE_WINDOW", False);
    for (Window window : topLevelWindows(x, display, root)) {
        std::vector<unsigned long> owner = propertyItems(x, display, window, ownerPid, XA_CARDINAL);
        if (owner.empty() || static_cast<long>(owner[0]) != pid)
            continue;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.send_event = True;
        event.xclient.display = display;
        event.xclient.window = window;
        event.xclient.message_type = activeWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // asked for by a pager: another program's window
        event.xclient.data.l[1] = CurrentTime;
        x.sendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        return;
    }
}

/* The X error handler is one for the whole process: it is swapped only around our own
   calls, one caller at a time. */
std::mutex xErrorHandlerLock;

} // namespace

extern "C" {

long sysprocess_activate(long pid)
{
    if (!sysprocess_isrunning(pid))
        return -1;
    const XLibrary *x = xLibrary();
    if (!x)
        return 0;
    Display *display = x->openDisplay(nullptr);
    if (!display)
        return 0;
    std::lock_guard<std::mutex> guard(xErrorHandlerLock);
    XErrorHandler previous = x->setErrorHandler(ignoreXError);
    activateWindowOf(*x, display, pid);
    x->sync(display, False);
    x->setErrorHandler(previous);
    x->closeDisplay(display);
    return 0;
}

long sysprocess_isfront(void)
{
    return juce::Process::isForegroundProcess() ? 1 : 0;
}

} // extern "C"

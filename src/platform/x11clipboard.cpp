/*
 * Counts changes of the CLIPBOARD selection's owner over an X connection of its own, apart from
 * the toolkit's. The connection is opened by the first takeOwnerChanges, which then drains the
 * waiting events without blocking. Questions about the present owner go through the toolkit's
 * connection instead. noteOwnCopy records the toolkit's owner window, so that changes to that
 * window are left out of later counts. Without a display, Xlib or XFixes the count stays 0.
 */
#include "platform/x11clipboard.h"

// Must come before the JUCE header, which pulls in the X11 headers and its X symbol table only
// when this is set.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/extensions/Xfixes.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace zov::platform::x11clipboard {

namespace {

/* The calls by their C signatures, bound from the libraries loaded at run time. */
struct Libraries {
    void *xlib = nullptr;
    void *xfixes = nullptr;
    Display *(*openDisplay)(const char *) = nullptr;
    int (*closeDisplay)(Display *) = nullptr;
    Window (*rootWindow)(Display *) = nullptr;
    Atom (*internAtom)(Display *, const char *, Bool) = nullptr;
    int (*pending)(Display *) = nullptr;
    int (*nextEvent)(Display *, XEvent *) = nullptr;
    int (*flush)(Display *) = nullptr;
    Bool (*queryExtension)(Display *, int *, int *) = nullptr;
    Status (*queryVersion)(Display *, int *, int *) = nullptr;
    void (*selectSelectionInput)(Display *, Window, Atom, unsigned long) = nullptr;

    // The handle is kept, so a later call does not open the library again. True only when every
    // function was found, so callers need not test the pointers one by one.
    bool loadXlib()
    {
        if (!xlib)
            xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!xlib)
            return false;
        bind(xlib, openDisplay, "XOpenDisplay");
        bind(xlib, closeDisplay, "XCloseDisplay");
        bind(xlib, rootWindow, "XDefaultRootWindow");
        bind(xlib, internAtom, "XInternAtom");
        bind(xlib, pending, "XPending");
        bind(xlib, nextEvent, "XNextEvent");
        bind(xlib, flush, "XFlush");
        return openDisplay && closeDisplay && rootWindow && internAtom && pending && nextEvent && flush;
    }

    bool loadXfixes()
    {
        if (!xfixes)
            xfixes = dlopen("libXfixes.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!xfixes)
            return false;
        bind(xfixes, queryExtension, "XFixesQueryExtension");
        bind(xfixes, queryVersion, "XFixesQueryVersion");
        bind(xfixes, selectSelectionInput, "XFixesSelectSelectionInput");
        return queryExtension && queryVersion && selectSelectionInput;
    }

    template <typename F> static void bind(void *library, F &function, const char *name)
    {
        // dlsym gives null for a missing name, which the load functions then report as failure.
        function = reinterpret_cast<F>(dlsym(library, name));
    }
};

std::mutex g_lock; /* guards everything below */
Libraries g_libs;
Display *g_display = nullptr;
std::string g_displayName; /* the DISPLAY the connection was opened (or tried) for */
// Remembers failures too: a display that could not be opened is not tried again until DISPLAY
// changes.
bool g_tried = false;
Atom g_clipboard = 0;
int g_xfixesEvent = -1; /* XFixes's first event code; -1 without XFixes */
Window g_ownWindow = None; /* the toolkit's window that owns CLIPBOARD after its copies */

void watchOwnerChanges()
{
    // Cleared first, because the code found on an earlier connection need not hold on this one,
    // and the early return below must leave it at -1.
    g_xfixesEvent = -1;
    int eventBase = 0, errorBase = 0, major = 5, minor = 0;
    if (!g_libs.loadXfixes() || !g_libs.queryExtension(g_display, &eventBase, &errorBase) ||
        !g_libs.queryVersion(g_display, &major, &minor))
        return;
    g_libs.selectSelectionInput(g_display, g_libs.rootWindow(g_display), g_clipboard,
                                XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                    XFixesSelectionClientCloseNotifyMask);
    // Requests wait in Xlib's buffer; sending this one now starts the watch at once instead of at
    // some later call.
    g_libs.flush(g_display);
    // The server assigns the extension's base code at run time, so the event's number has to be
    // worked out for each connection.
    g_xfixesEvent = eventBase + XFixesSelectionNotify;
}

/* The connection, opened on first use and again when DISPLAY has changed since (tests point it
   at a server of their own). Called with g_lock held. */
Display *display()
{
    const char *name = std::getenv("DISPLAY");
    std::string wanted = name ? name : "";
    if (g_tried && wanted == g_displayName)
        return g_display;
    if (g_display)
        g_libs.closeDisplay(g_display);
    g_display = nullptr;
    g_tried = true;
    g_displayName = wanted;
    // An unset and an empty DISPLAY are treated alike, as no display.
    if (wanted.empty() || !g_libs.loadXlib())
        return nullptr;
    g_display = g_libs.openDisplay(wanted.c_str());
    if (g_display) {
        g_clipboard = g_libs.internAtom(g_display, "CLIPBOARD", False);
        watchOwnerChanges();
    }
    return g_display;
}

/* The toolkit's connection: its requests there reach the server in order with its own. */
Display *toolkitDisplay() { return juce::XWindowSystem::getInstance()->getDisplay(); }

Window toolkitOwner()
{
    Display *d = toolkitDisplay();
    if (!d)
        return None;
    return juce::X11Symbols::getInstance()->xGetSelectionOwner(
        d, juce::XWindowSystem::getInstance()->getAtoms().clipboard);
}

} // namespace

bool available() { return toolkitDisplay() != nullptr; }

bool owned() { return toolkitOwner() != None; }

void noteOwnCopy()
{
    // Asked before taking the lock, so other threads do not wait on g_lock during the toolkit's
    // round trip to the server.
    Window owner = toolkitOwner();
    std::lock_guard<std::mutex> hold(g_lock);
    g_ownWindow = owner;
}

long takeOwnerChanges()
{
    std::lock_guard<std::mutex> hold(g_lock);
    Display *d = display();
    if (!d || g_xfixesEvent < 0)
        return 0;
    long changes = 0;
    // nextEvent blocks on an empty queue, so it is called only when an event is waiting.
    while (g_libs.pending(d) > 0) {
        XEvent event;
        g_libs.nextEvent(d, &event);
        // With the own window 7, events naming the owners 7, 9 and None count as 2. While no own
        // window is noted, every owner event counts.
        if (event.type == g_xfixesEvent &&
            (g_ownWindow == None || reinterpret_cast<XFixesSelectionNotifyEvent &>(event).owner != g_ownWindow))
            ++changes;
    }
    return changes;
}

} // namespace zov::platform::x11clipboard

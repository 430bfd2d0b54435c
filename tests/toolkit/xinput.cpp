/*
 * Sends fake pointer and key events to the X server and reads back windows, properties and pixels,
 * over one display connection kept in g_display. open() makes that connection and has to succeed
 * before the other calls, which use it unchecked; close() drops it. The calls that send input or
 * change windows wait for the server before they return, so a test can pump the toolkit's loop
 * right afterwards and find the resulting events sent.
 */
#include "xinput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace zovtest::xinput {

namespace {

Display *g_display = nullptr;

/* Without a window manager some atoms the toolkit asks about do not exist; the toolkit
   ignores such errors through a handler it installs only inside an application. */
int ignoreError(Display *, XErrorEvent *) { return 0; }

} // namespace

bool open()
{
    // The handler is one for the whole process, so it covers the toolkit's connection too. Xlib's
    // default one ends the process at the first error.
    XSetErrorHandler(&ignoreError);
    if (!g_display)
        g_display = XOpenDisplay(nullptr);
    /* The window-manager atoms the toolkit looks for once, when it starts, and writes its
       windows' types and states with: made here, as a window manager would have made them. */
    if (g_display)
        for (const char *name : {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_UTILITY",
                                 "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
                                 "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS"})
            XInternAtom(g_display, name, False);
    // The four numbers are required by the call but not used; what counts is whether the server
    // has XTest.
    int event = 0, error = 0, major = 0, minor = 0;
    return g_display && XTestQueryExtension(g_display, &event, &error, &major, &minor);
}

// Does nothing without a connection. The pointer is cleared so that a later open() connects anew.
void close()
{
    if (g_display)
        XCloseDisplay(g_display);
    g_display = nullptr;
}

void sync() { XSync(g_display, False); }

void raise(unsigned long window)
{
    XRaiseWindow(g_display, window);
    XSync(g_display, False);
}

void moveWindow(unsigned long window, int x, int y)
{
    XMoveWindow(g_display, window, x, y);
    XSync(g_display, False);
}

// Reads up to 64 atoms. A property that is missing or of another type than ATOM gives an empty
// list.
std::vector<std::string> atomsOf(unsigned long window, const char *property)
{
    std::vector<std::string> names;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(g_display, window, XInternAtom(g_display, property, False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        // Xlib hands 32-bit items over as an array of long, also where long has 64 bits, which is
        // why the data can be read as Atom.
        const auto *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (char *name = XGetAtomName(g_display, atoms[i])) {
                names.emplace_back(name);
                XFree(name);
            }
        XFree(data);
    }
    return names;
}

long motifFunctions(unsigned long window)
{
    const Atom hints = XInternAtom(g_display, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long functions = -1;
    if (XGetWindowProperty(g_display, window, hints, 0, 5, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        // The first item is the flags word and the second the functions, so fewer than two items
        // leave the -1.
        if (count >= 2)
            functions = reinterpret_cast<const long *>(data)[1];
        XFree(data);
    }
    return functions;
}

bool isViewable(unsigned long window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(g_display, window, &attributes) && attributes.map_state == IsViewable;
}

void focusOwnWindow()
{
    static Window own = 0;
    // Made on the first call and kept. It is mapped and synced before the focus is set, because X
    // refuses the focus to a window that is not viewable.
    if (!own) {
        own = XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 900, 700, 40, 40, 0, 0, 0);
        XMapWindow(g_display, own);
        XSync(g_display, False);
    }
    XSetInputFocus(g_display, own, RevertToParent, CurrentTime);
    XSync(g_display, False);
}

std::vector<unsigned long> stackingOrder()
{
    std::vector<unsigned long> order;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(g_display, DefaultRootWindow(g_display), &root, &parent, &children, &count)) {
        order.assign(children, children + count);
        XFree(children);
    }
    return order;
}

void moveTo(int x, int y)
{
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(g_display, -1, x, y, CurrentTime);
    sync();
}

void button(int number, bool down)
{
    XTestFakeButtonEvent(g_display, static_cast<unsigned>(number), down ? True : False, CurrentTime);
    sync();
}

int keycodeOf(const char *keysym) { return XKeysymToKeycode(g_display, XStringToKeysym(keysym)); }

void key(const char *keysym, bool down)
{
    XTestFakeKeyEvent(g_display, static_cast<unsigned>(keycodeOf(keysym)), down ? True : False, CurrentTime);
    sync();
}

bool setAutoRepeat(unsigned delayMs, unsigned intervalMs)
{
    XAutoRepeatOn(g_display);
    Bool set = XkbSetAutoRepeatRate(g_display, XkbUseCoreKbd, delayMs, intervalMs);
    sync();
    return set == True;
}

uint32_t pixelAt(int x, int y)
{
    XImage *image = XGetImage(g_display, DefaultRootWindow(g_display), x, y, 1, 1, AllPlanes, ZPixmap);
    // An area outside the screen makes XGetImage fail; the result is then 0, the same as a black
    // pixel.
    if (!image)
        return 0;
    // Keeps the lower 24 bits, so an unused or alpha byte cannot spoil a comparison.
    uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffffu;
    XDestroyImage(image);
    return pixel;
}

} // namespace zovtest::xinput

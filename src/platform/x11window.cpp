/*
 * Sets and reads the X properties and sends the client messages by which a top-level window deals
 * with its window manager, and asks the server about windows, pointer and keys. The functions that
 * talk to the server first call display(), which loads Xlib and opens or reuses one connection;
 * the helpers below then use g_display and g_xlib directly and must not run before it has answered
 * non-null. Requests that name a caller's window go through trapped(), which turns X errors into a
 * false result. Where a manager has to act, windowManagerRunning() decides between a message to it
 * and a direct request. The connection, the atom cache and the error flag are plain globals
 * without locks, so calls must stay on one thread.
 */
#include "platform/x11window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>

/* The toolkit's X layer answers the modifier mask of the key press it is handling, -1 outside
   one (patches/juce/06-key-press-modifiers: no toolkit header declares it). */
namespace juce {
int getKeyPressNativeModifiers() noexcept;
}

namespace zov::platform::x11 {

namespace {

/* Xlib's calls by their C signatures, bound from the library loaded at run time. */
struct Xlib {
    // Stays set once the library has opened and is never closed, since the pointers below lead
    // into it.
    void *library = nullptr;
    Display *(*openDisplay)(const char *) = nullptr;
    int (*closeDisplay)(Display *) = nullptr;
    int (*sync)(Display *, Bool) = nullptr;
    Window (*rootWindow)(Display *) = nullptr;
    Atom (*internAtom)(Display *, const char *, Bool) = nullptr;
    int (*changeProperty)(Display *, Window, Atom, Atom, int, int, const unsigned char *, int) = nullptr;
    int (*deleteProperty)(Display *, Window, Atom) = nullptr;
    int (*getProperty)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *, unsigned long *,
                       unsigned long *, unsigned char **) = nullptr;
    int (*free)(void *) = nullptr;
    Status (*sendEvent)(Display *, Window, Bool, long, XEvent *) = nullptr;
    Status (*getAttributes)(Display *, Window, XWindowAttributes *) = nullptr;
    // Doubles as the mark of a complete load: load() sets it back to null when a required call is
    // missing, so later calls answer false without looking the names up again.
    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
    Bool (*queryPointer)(Display *, Window, Window *, Window *, int *, int *, int *, int *, unsigned *) = nullptr;
    Status (*queryTree)(Display *, Window, Window *, Window *, Window **, unsigned *) = nullptr;
    int (*raiseWindow)(Display *, Window) = nullptr;
    Bool (*translateCoordinates)(Display *, Window, Window, int, int, int *, int *, Window *) = nullptr;
    int (*restackWindows)(Display *, Window *, int) = nullptr;
    // This call and keysymToKeycode are optional: load() succeeds without them, and keysymDown()
    // checks for them itself.
    int (*queryKeymap)(Display *, char[32]) = nullptr;
    KeyCode (*keysymToKeycode)(Display *, KeySym) = nullptr;

    // Opens the library once and looks up each call by name. A library that opened but lacks a
    // required call gives false now and on later calls; one that did not open is tried again at
    // the next call, which display() makes only when DISPLAY has changed.
    bool load()
    {
        if (library)
            return setErrorHandler != nullptr;
        library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        bind(openDisplay, "XOpenDisplay");
        bind(closeDisplay, "XCloseDisplay");
        bind(sync, "XSync");
        bind(rootWindow, "XDefaultRootWindow");
        bind(internAtom, "XInternAtom");
        bind(changeProperty, "XChangeProperty");
        bind(deleteProperty, "XDeleteProperty");
        bind(getProperty, "XGetWindowProperty");
        bind(free, "XFree");
        bind(sendEvent, "XSendEvent");
        bind(getAttributes, "XGetWindowAttributes");
        bind(setErrorHandler, "XSetErrorHandler");
        bind(queryPointer, "XQueryPointer");
        bind(queryTree, "XQueryTree");
        bind(raiseWindow, "XRaiseWindow");
        bind(translateCoordinates, "XTranslateCoordinates");
        bind(restackWindows, "XRestackWindows");
        bind(queryKeymap, "XQueryKeymap");
        bind(keysymToKeycode, "XKeysymToKeycode");
        // A new required call must be added here as well as bound above, or a library without it
        // would pass as complete and the first use would jump through a null pointer.
        bool complete = openDisplay && closeDisplay && sync && rootWindow && internAtom && changeProperty &&
                        deleteProperty && getProperty && free && sendEvent && getAttributes && setErrorHandler &&
                        queryPointer && queryTree && raiseWindow && restackWindows &&
                        translateCoordinates;
        if (!complete)
            setErrorHandler = nullptr;
        return complete;
    }

    template <typename F> void bind(F &function, const char *name)
    {
        // The cast takes the member's declared type on trust: neither compiler nor linker compares
        // it with the function of that name, so the declarations above must match Xlib's own. A
        // missing name leaves null.
        function = reinterpret_cast<F>(dlsym(library, name));
    }
};

Xlib g_xlib;
Display *g_display = nullptr;
std::string g_displayName; /* the DISPLAY the connection was opened (or tried) for */
// Tells "not tried yet" from "tried with DISPLAY unset", as both have an empty g_displayName.
bool g_tried = false;
// Atom numbers belong to one server, so this cache lasts only as long as the connection.
std::map<std::string, Atom> g_atoms;

/* A window the caller names may be gone (its peer was just recreated); Xlib's default handler
   would end the process for that. Each call traps the errors its own requests cause. */
bool g_failed = false;
// Xlib ignores the value returned here; the flag is what carries the error back to trapped().
int trapError(Display *, XErrorEvent *)
{
    g_failed = true;
    return 0;
}

/* The connection, opened on first use and again when DISPLAY has changed since (tests point it
   at a server of their own). */
Display *display()
{
    const char *name = std::getenv("DISPLAY");
    std::string wanted = name ? name : "";
    // A failed attempt is remembered too: with the same DISPLAY a null answer is repeated without
    // another try, so a headless process does not pay for a connection attempt on every call.
    if (g_tried && wanted == g_displayName)
        return g_display;
    // A non-null g_display means that load() succeeded earlier, so closeDisplay is bound here.
    if (g_display)
        g_xlib.closeDisplay(g_display);
    g_display = nullptr;
    // The next server may give the same names other numbers; an old number would name the wrong
    // property there.
    g_atoms.clear();
    g_tried = true;
    g_displayName = wanted;
    // Xlib is not even loaded when DISPLAY is unset or empty.
    if (!wanted.empty() && g_xlib.load())
        g_display = g_xlib.openDisplay(wanted.c_str());
    return g_display;
}

// The number for a name, from the cache or by one round trip to the server. It needs an open
// connection.
Atom atom(const char *name)
{
    auto found = g_atoms.find(name);
    if (found != g_atoms.end())
        return found->second;
    // False means that the name is created if the server does not have it yet, so a property can
    // be written before any other client has used its name.
    Atom a = g_xlib.internAtom(g_display, name, False);
    g_atoms.emplace(name, a);
    return a;
}

/* Runs the requests with errors trapped, then waits until the server has handled them, so that
   they have reached it (and any error has come back) before the call returns. */
template <typename Requests> bool trapped(Requests requests)
{
    // The handler is one per process, not per connection, so the previous one, perhaps the
    // toolkit's, is put back at the end. The requests must not call trapped() themselves: the
    // inner call would clear g_failed and lose an error already noted.
    XErrorHandler previous = g_xlib.setErrorHandler(&trapError);
    g_failed = false;
    bool ok = requests();
    // X errors arrive after the request that caused them. Without this wait one could come in
    // after the old handler is back, and reach that instead of trapError().
    g_xlib.sync(g_display, False);
    g_xlib.setErrorHandler(previous);
    return ok && !g_failed;
}

/* A property as 32-bit items (X hands format-32 data as longs), empty when absent. */
std::vector<unsigned long> readLongs(Window window, Atom property, Atom type)
{
    // Absent property, other type, other format and vanished window all end as an empty list;
    // callers cannot tell them apart.
    std::vector<unsigned long> values;
    trapped([&] {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        // The length of 4096 counts 32-bit units, so at most 4096 items are read. A property of
        // another type than the one asked for comes back with no items.
        if (g_xlib.getProperty(g_display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after,
                               &data) == Success &&
            data && format == 32) {
            // Where long has 64 bits each item fills 8 bytes of the buffer, although the property
            // holds 32 bits per item; stepping by unsigned long is therefore right on both sizes.
            auto *longs = reinterpret_cast<unsigned long *>(data);
            values.assign(longs, longs + count);
        }
        // Xlib may hand over a buffer even when there are no items, so it is freed whatever the
        // checks above said.
        if (data)
            g_xlib.free(data);
        return true;
    });
    return values;
}

bool writeLongs(Window window, Atom property, Atom type, const std::vector<unsigned long> &values)
{
    return trapped([&] {
        // Format 32 makes Xlib read an array of longs, which is why the values are unsigned long
        // and not a 32-bit type. The whole property is replaced; an empty list leaves it present
        // with no items.
        g_xlib.changeProperty(g_display, window, property, type, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char *>(values.data()), static_cast<int>(values.size()));
        return true;
    });
}

bool writeText(Window window, Atom property, Atom type, const std::string &text)
{
    return trapped([&] {
        // Format 8 counts bytes, so the size is that of the encoded text, and no terminating zero
        // is stored.
        g_xlib.changeProperty(g_display, window, property, type, 8, PropModeReplace,
                              reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
        return true;
    });
}

/* WM_NAME's STRING type is Latin-1: a title that fits is written so; one that does not goes as
   UTF8_STRING, which the readers of WM_NAME also accept. */
bool toLatin1(const std::string &utf8, std::string &latin1)
{
    latin1.clear();
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        // Code points up to U+007F are one byte in both encodings. U+0080 to U+00FF take two bytes
        // in UTF-8, led by C2 or C3.
        if (c < 0x80) {
            latin1 += static_cast<char>(c);
        } else if ((c == 0xc2 || c == 0xc3) && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xc0) == 0x80) {
            // The lead byte gives the top two bits and the next byte the lower six. For é, C3 A9:
            // (3 << 6) | 0x29 = 0xE9. The ++i steps over the second byte.
            latin1 += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3f));
        } else {
            // Reached by characters above U+00FF and by malformed or cut-off sequences. latin1
            // then holds only the part before them and must not be used.
            return false;
        }
    }
    return true;
}

/* A client message to the root window, as EWMH asks of requests to the window manager. */
bool sendToManager(Window window, Atom type, const std::vector<long> &data)
{
    XEvent event;
    // Clears the data words too, so a message with fewer than five values ends in zeros.
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (size_t i = 0; i < data.size() && i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    return trapped([&] {
        // The two masks address the message to the client that has selected them on the root,
        // which is the manager. A true result means the message was sent, not that the manager did
        // what it asks.
        return g_xlib.sendEvent(g_display, g_xlib.rootWindow(g_display), False,
                                SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
    });
}

bool mapped(Window window)
{
    XWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    bool known = trapped([&] { return g_xlib.getAttributes(g_display, window, &attributes) != 0; });
    // A window whose parent is unmapped is IsUnviewable and still counts as mapped here. One that
    // cannot be queried counts as not mapped.
    return known && attributes.map_state != IsUnmapped;
}

/* Motif's hint bits, as window managers read them. */
enum : unsigned long {
    // The first two bits say which of the hint words are valid; the MotifFunc and MotifDecor bits
    // belong to two separate words. The same number differs between them: 8 is minimise among the
    // functions and the title among the decorations.
    MotifFunctions = 1,
    MotifDecorations = 2,
    MotifFuncResize = 2,
    MotifFuncMove = 4,
    MotifFuncMinimise = 8,
    MotifFuncMaximise = 16,
    MotifFuncClose = 32,
    MotifDecorBorder = 2,
    MotifDecorResize = 4,
    MotifDecorTitle = 8,
    MotifDecorMenu = 16,
    MotifDecorMinimise = 32,
    MotifDecorMaximise = 64
};

} // namespace

bool available() { return display() != nullptr; }

namespace {

/* The Shape extension's two calls, from libXext loaded on first use. */
struct XShape {
    // One attempt per process: the library does not depend on DISPLAY, so a failure is kept even
    // when the connection is opened anew.
    bool tried = false;
    void (*combineRectangles)(Display *, Window, int, int, int, XRectangle *, int, int, int) = nullptr;
    void (*combineMask)(Display *, Window, int, int, int, Pixmap, int) = nullptr;

    bool load()
    {
        if (!tried) {
            tried = true;
            if (void *library = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL)) {
                combineRectangles = reinterpret_cast<decltype(combineRectangles)>(dlsym(library, "XShapeCombineRectangles"));
                combineMask = reinterpret_cast<decltype(combineMask)>(dlsym(library, "XShapeCombineMask"));
            }
        }
        return combineRectangles && combineMask;
    }
};

XShape g_shape;

} // namespace

bool setOutline(WindowId window, const std::vector<Area> &rectangles)
{
    if (!display() || window == 0 || !g_shape.load())
        return false;
    std::vector<XRectangle> xr;
    xr.reserve(rectangles.size());
    // X rectangles hold 16-bit numbers, so positions must lie within -32768 to 32767 and sizes
    // within 0 to 65535; the casts do not check.
    for (const Area &a : rectangles)
        xr.push_back({static_cast<short>(a.x), static_cast<short>(a.y), static_cast<unsigned short>(a.width),
                      static_cast<unsigned short>(a.height)});
    return trapped([&] {
        // A mask of None removes the shape and so restores the full rectangle. Setting a list of
        // no rectangles would instead give an empty region, and the window would vanish.
        if (xr.empty())
            g_shape.combineMask(g_display, window, ShapeBounding, 0, 0, None, ShapeSet);
        else
            g_shape.combineRectangles(g_display, window, ShapeBounding, 0, 0, xr.data(), static_cast<int>(xr.size()),
                                      ShapeSet, Unsorted);
        return true;
    });
}

bool setTitle(WindowId window, const std::string &utf8)
{
    if (!display() || window == 0)
        return false;
    std::string latin1;
    bool fits = toLatin1(utf8, latin1);
    // _NET_WM_NAME gets the UTF-8 text whatever it contains; only WM_NAME depends on the Latin-1
    // test. If the first write fails, the second is not tried.
    return writeText(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), utf8) &&
           writeText(window, XA_WM_NAME, fits ? XA_STRING : atom("UTF8_STRING"), fits ? latin1 : utf8);
}

bool setDecorations(WindowId window, unsigned decorations)
{
    if (!display() || window == 0)
        return false;
    // Moving is allowed whatever the mask says. For DecorTitle | DecorClose the functions become 4
    // | 32 = 36 and the decorations 2 | 8 | 16 = 26, with the actions move and close.
    unsigned long functions = MotifFuncMove;
    unsigned long decor = 0;
    std::vector<unsigned long> actions{atom("_NET_WM_ACTION_MOVE")};
    if (decorations & DecorTitle)
        decor |= MotifDecorBorder | MotifDecorTitle | MotifDecorMenu;
    if (decorations & DecorResize) {
        functions |= MotifFuncResize;
        decor |= MotifDecorResize;
        actions.push_back(atom("_NET_WM_ACTION_RESIZE"));
    }
    if (decorations & DecorMinimise) {
        functions |= MotifFuncMinimise;
        decor |= MotifDecorMinimise;
        actions.push_back(atom("_NET_WM_ACTION_MINIMIZE"));
    }
    if (decorations & DecorMaximise) {
        functions |= MotifFuncMaximise;
        decor |= MotifDecorMaximise;
        actions.push_back(atom("_NET_WM_ACTION_MAXIMIZE_HORZ"));
        actions.push_back(atom("_NET_WM_ACTION_MAXIMIZE_VERT"));
    }
    // Close has no decoration bit in Motif's hints, so it appears only among the functions and the
    // actions.
    if (decorations & DecorClose) {
        functions |= MotifFuncClose;
        actions.push_back(atom("_NET_WM_ACTION_CLOSE"));
    }
    Atom motif = atom("_MOTIF_WM_HINTS");
    // The property's type is the same atom as its name. The last two words stay zero, and the
    // flags in the first word do not declare them valid.
    return writeLongs(window, motif, motif, {MotifFunctions | MotifDecorations, functions, decor, 0, 0}) &&
           writeLongs(window, atom("_NET_WM_ALLOWED_ACTIONS"), XA_ATOM, actions);
}

bool setUtility(WindowId window, bool utility)
{
    if (!display() || window == 0)
        return false;
    return writeLongs(window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM,
                      {atom(utility ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_NORMAL")});
}

bool setTransientFor(WindowId window, WindowId owner)
{
    if (!display() || window == 0)
        return false;
    // The property is replaced, so a new owner needs no removal of the old one first.
    if (owner != 0)
        return writeLongs(window, XA_WM_TRANSIENT_FOR, XA_WINDOW, {owner});
    return trapped([&] {
        // Deleting a property that is not there is no error in X, so clearing twice still answers
        // true.
        g_xlib.deleteProperty(g_display, window, XA_WM_TRANSIENT_FOR);
        return true;
    });
}

Edges frameExtents(WindowId window)
{
    Edges edges;
    if (!display() || window == 0)
        return edges;
    std::vector<unsigned long> v = readLongs(window, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    // The property's order is left, right, top, bottom. Anything shorter leaves all four at zero
    // rather than filling some.
    if (v.size() >= 4) {
        edges.left = static_cast<int>(v[0]);
        edges.right = static_cast<int>(v[1]);
        edges.top = static_cast<int>(v[2]);
        edges.bottom = static_cast<int>(v[3]);
    }
    return edges;
}

std::optional<Area> workArea()
{
    if (!display())
        return std::nullopt;
    Window root = g_xlib.rootWindow(g_display);
    std::vector<unsigned long> areas = readLongs(root, atom("_NET_WORKAREA"), XA_CARDINAL);
    std::vector<unsigned long> current = readLongs(root, atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
    size_t desktop = current.empty() ? 0 : current.front();
    // The property holds four numbers per desktop. Desktop 2 needs 4 * 3 = 12 of them and starts
    // at index 8; when a manager publishes only four, the first area serves for whichever desktop
    // is current.
    if (areas.size() < 4 * (desktop + 1))
        desktop = 0;
    if (areas.size() < 4)
        return std::nullopt;
    const unsigned long *a = areas.data() + 4 * desktop;
    return Area{static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3])};
}

std::vector<WindowId> stackingOrder()
{
    if (!display())
        return {};
    Window root = g_xlib.rootWindow(g_display);
    std::vector<WindowId> order = readLongs(root, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    // An empty list from a running manager is returned as it is: under a manager the root's
    // children are largely its frames, not the clients' own windows.
    if (!order.empty() || windowManagerRunning())
        return order;
    /* Without a manager the top-level windows are the root's children, listed bottom to top. */
    Window parent = 0, *children = nullptr;
    unsigned count = 0;
    // The root's children include windows that are not mapped, so callers may get some that are
    // not on screen.
    if (trapped([&] { return g_xlib.queryTree(g_display, root, &root, &parent, &children, &count) != 0; }))
        order.assign(children, children + count);
    // Xlib allocated the list and it is this function's to free; it stays null when there are no
    // children.
    if (children)
        g_xlib.free(children);
    return order;
}

bool restackBelow(WindowId window, WindowId sibling)
{
    if (!display() || window == 0 || sibling == 0)
        return false;
    /* Source 2: managers restack only on a pager's request; detail 1 is Below. */
    if (windowManagerRunning())
        return sendToManager(window, atom("_NET_RESTACK_WINDOW"), {2, static_cast<long>(sibling), 1, 0, 0});
    /* The first window of the list stays; the next goes directly below it. */
    Window order[2] = {sibling, window};
    // Both windows must have the same parent. Otherwise the server answers with an error, which
    // trapped() turns into false.
    return trapped([&] { return g_xlib.restackWindows(g_display, order, 2) != 0; });
}

bool windowManagerRunning()
{
    if (!display())
        return false;
    Atom check = atom("_NET_SUPPORTING_WM_CHECK");
    std::vector<unsigned long> named = readLongs(g_xlib.rootWindow(g_display), check, XA_WINDOW);
    if (named.empty() || named.front() == 0)
        return false;
    /* A manager that has gone leaves the root's property behind; its check window goes with it. */
    std::vector<unsigned long> own = readLongs(named.front(), check, XA_WINDOW);
    // The check window must carry the property too and name itself. If it is gone, the trapped
    // read gives an empty list, and an id since reused by an ordinary window lacks the property.
    return !own.empty() && own.front() == named.front();
}

bool wake(WindowId window)
{
    if (!display() || window == 0)
        return false;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_ZOV_WAKE");
    event.xclient.format = 32;
    /* No event mask: the event goes to the client that made the window. */
    return trapped([&] { return g_xlib.sendEvent(g_display, window, False, NoEventMask, &event) != 0; });
}

bool shownAt(WindowId window, int &x, int &y)
{
    if (!display() || window == 0)
        return false;
    XWindowAttributes a{};
    Window child = 0;
    return trapped([&] {
        // The chain stops at a window that is not viewable, before the translation, so x and y
        // then keep the caller's values.
        return g_xlib.getAttributes(g_display, window, &a) != 0 && a.map_state == IsViewable &&
               g_xlib.translateCoordinates(g_display, window, g_xlib.rootWindow(g_display), 0, 0, &x, &y, &child) != 0;
    });
}

bool setMaximised(WindowId window, bool maximised)
{
    if (!display() || window == 0)
        return false;
    Atom state = atom("_NET_WM_STATE");
    Atom vertical = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    Atom horizontal = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    if (mapped(window)) {
        if (!windowManagerRunning())
            return false;
        // The first word is the action, 1 to add and 0 to remove; one message carries both
        // directions, so they change together. The 1 in the fourth word names an application as
        // the source.
        return sendToManager(window, state,
                             {maximised ? 1 : 0, static_cast<long>(vertical), static_cast<long>(horizontal), 1, 0});
    }
    // The other states in the property are kept. Both maximised atoms are dropped first and then
    // added back if wanted, so none appears twice: a list of "above" and vertical becomes "above",
    // vertical, horizontal.
    std::vector<unsigned long> states;
    for (unsigned long s : readLongs(window, state, XA_ATOM))
        if (s != vertical && s != horizontal)
            states.push_back(s);
    if (maximised) {
        states.push_back(vertical);
        states.push_back(horizontal);
    }
    return writeLongs(window, state, XA_ATOM, states);
}

bool isMaximised(WindowId window)
{
    if (!display() || window == 0)
        return false;
    bool vertical = false, horizontal = false;
    for (unsigned long s : readLongs(window, atom("_NET_WM_STATE"), XA_ATOM)) {
        vertical = vertical || s == atom("_NET_WM_STATE_MAXIMIZED_VERT");
        horizontal = horizontal || s == atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    }
    // A window maximised in one direction only does not count.
    return vertical && horizontal;
}

bool exists(WindowId window)
{
    if (!display() || window == 0)
        return false;
    XWindowAttributes a{};
    return trapped([&] { return g_xlib.getAttributes(g_display, window, &a) != 0; });
}

bool activate(WindowId window)
{
    if (!display() || window == 0)
        return false;
    if (!windowManagerRunning()) {
        trapped([&] { return g_xlib.raiseWindow(g_display, window) != 0; });
        return false;
    }
    /* Source 1: a request from an application, which a manager may refuse to focus-steal. */
    return sendToManager(window, atom("_NET_ACTIVE_WINDOW"), {1, CurrentTime, 0, 0, 0});
}

unsigned heldModifiers()
{
    if (!display())
        return 0;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    // The question is about the root window, which does not go away, so no trap is needed. The
    // mask also carries the pointer's button bits: callers should test single bits, not compare
    // the whole value.
    g_xlib.queryPointer(g_display, g_xlib.rootWindow(g_display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return mask;
}

bool keysymDown(unsigned long keysym)
{
    if (!display() || !g_xlib.queryKeymap || !g_xlib.keysymToKeycode)
        return false;
    const KeyCode code = g_xlib.keysymToKeycode(g_display, static_cast<KeySym>(keysym));
    // Keycode 0 is Xlib's answer for a keysym that no key carries; no real key has it.
    if (code == 0)
        return false;
    char keys[32] = {};
    g_xlib.queryKeymap(g_display, keys);
    // The keymap is 256 bits, one per keycode, lowest bit first in each byte. Keycode 60 is in
    // byte 60 / 8 = 7, at bit 60 % 8 = 4.
    return (static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1u;
}

unsigned keyPressModifiers()
{
    const int state = juce::getKeyPressNativeModifiers();
    // 0 is a real answer, a key pressed with no modifier held, so only a negative one leads to
    // asking the server.
    return state >= 0 ? static_cast<unsigned>(state) : heldModifiers();
}

} // namespace zov::platform::x11

/* The window manager as a top-level window needs it, standing in for the platform's own window
   server calls: titles, which frame buttons a window gets, utility and transient windows, frame
   extents, the work area, the stacking order, maximising and activation. On X these are
   properties and client messages that an EWMH window manager reads; without one they are still
   set, and readers get the zeros or empties.

   Every call runs on the message thread and uses a display connection of this layer's own,
   opened on first use through Xlib loaded at run time, so a machine without Xlib or a process
   without DISPLAY runs headless: writes answer false, reads answer zeros or nothing. Writes are
   flushed before they return, so a reader in another process sees them. */
#ifndef ZOV_PLATFORM_X11WINDOW_H
#define ZOV_PLATFORM_X11WINDOW_H

#include <optional>
#include <string>
#include <vector>

namespace zov::platform::x11 {

/* An X window id: a toolkit peer's native handle cast to it. */
using WindowId = unsigned long;

struct Edges {
    int left = 0, right = 0, top = 0, bottom = 0;
};

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

/* Whether a display connection is open (opening it on the first call). */
bool available();

/* The title in _NET_WM_NAME (UTF-8) and WM_NAME. */
bool setTitle(WindowId, const std::string &utf8);

enum Decoration : unsigned {
    DecorTitle = 1,
    DecorClose = 2,
    DecorMinimise = 4,
    DecorMaximise = 8,
    DecorResize = 16
};

/* Which frame parts and buttons the window manager gives the window (a Decoration mask), in
   _MOTIF_WM_HINTS and _NET_WM_ALLOWED_ACTIONS. */
bool setDecorations(WindowId, unsigned decorations);

/* _NET_WM_WINDOW_TYPE: _UTILITY when true, _NORMAL otherwise. */
bool setUtility(WindowId, bool utility);

/* WM_TRANSIENT_FOR; an owner of 0 removes it. */
bool setTransientFor(WindowId, WindowId owner);

/* _NET_FRAME_EXTENTS: the frame's width on each side; zeros until the window manager publishes
   them. */
Edges frameExtents(WindowId);

/* _NET_WORKAREA of the current desktop; nothing when no window manager publishes it. */
std::optional<Area> workArea();

/* The top-level windows bottom to top: _NET_CLIENT_LIST_STACKING, or without a window manager
   the root's children; empty when a manager publishes no order. */
std::vector<WindowId> stackingOrder();

/* Puts the window directly below the sibling: asked of the window manager
   (_NET_RESTACK_WINDOW), or without one restacked among the root's children. */
bool restackBelow(WindowId window, WindowId sibling);

/* Whether an EWMH window manager is running (_NET_SUPPORTING_WM_CHECK names a live window). */
bool windowManagerRunning();

/* Sends the window's own client a message that means nothing to it. A client that reads its
   connection only when the socket has data (the toolkit) may hold events that a round trip read
   off the socket; the message makes it read, and so handle them. */
bool wake(WindowId);

/* Whether the window is viewable (mapped, and under a manager mapped in its frame, which comes
   after the manager has placed it), with where its origin is on the root window now. */
bool shownAt(WindowId, int &x, int &y);

/* _NET_WM_STATE maximised vertically and horizontally: asked of the window manager for a
   mapped window (false without one: nobody would act on it), set in the property for one not
   yet mapped, which the manager reads when it maps the window. */
bool setMaximised(WindowId, bool maximised);
bool isMaximised(WindowId);

/* Whether the server knows the window: an id it does not know answers false, its error
   trapped (it would otherwise end the process). */
bool exists(WindowId);

/* Asks the window manager to raise and focus the window (_NET_ACTIVE_WINDOW). Without one it
   raises the window itself (the toolkit only asks a manager; its focus is its own) and answers
   false. */
bool activate(WindowId);

/* The X modifier mask held now, as the pointer's state reports it (XMod4Super and the other
   bits of platform/xdisplay.h); 0 without a display. The toolkit reports no Super key, which
   the program's context modifier is. One round trip to the server. */
unsigned heldModifiers();

/* Whether a key carrying the keysym (XK_period...) is down now in the server's keymap; false
   without a display or when no key of the keyboard carries it. One round trip. */
bool keysymDown(unsigned long keysym);

/* The X modifier mask of the key press the toolkit is handling: its event's state, what was
   held when the key went down (a press handled late must not read what is held by then).
   Outside a key press, the mask held now. */
unsigned keyPressModifiers();

/* The window's outline (the Shape extension's bounding region) as rectangles in its own
   coordinates: the window is drawn and takes the pointer only inside them; an empty list gives
   it its whole rectangle back. False without a display or the extension (libXext, loaded at run
   time). */
bool setOutline(WindowId, const std::vector<Area> &rectangles);

} // namespace zov::platform::x11

#endif

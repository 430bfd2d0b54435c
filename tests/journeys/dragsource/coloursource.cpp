/* The colour half of the drop journey's other program: a window titled "Colour Source" at
   (800, 400) whose area, pressed and dragged, drags one colour (orange, opaque) out through X's
   drag and drop as a colour picker does: "application/x-color", four 16-bit channels. Plain
   Xlib, protocol version 3: the toolkit's own outgoing drags carry only files and text. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace {

// A single event loop carries the whole drag: a press arms it, motion beyond a small threshold
// claims the selection and grabs the pointer, later motion keeps the window under the pointer
// informed, and the release ends in a drop or a leave. The loop's locals hold the state between
// events, and the target's latest status answer decides which ending is sent. The colour travels
// apart from these messages, handed over when a client asks for the selection.
struct Atoms {
    // main fills these by position, so this order must match its XInternAtom calls; a swap would
    // still compile, as all share one type.
    Atom aware, enter, position, status, leave, drop, finished, selection, copy, colour;
};

// A missing property still returns Success, with type None, hence the extra tests. One unit is
// read, since presence is enough; the version in it is not compared.
bool isAware(Display *d, Window w, const Atoms &a)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    const bool aware = XGetWindowProperty(d, w, a.aware, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                          &after, &data) == Success &&
                       type != None && items > 0;
    if (data)
        XFree(data);
    return aware;
}

/* The drag-aware window under a screen point, searched down from the root. */
Window awareWindowAt(Display *d, Window root, Window self, int x, int y, const Atoms &a)
{
    // Each step asks for the child of current that holds the point, so undecorated and framed
    // windows are both found: a frame that is not aware is passed through to the client inside it.
    Window current = root;
    for (int depth = 0; depth < 16; ++depth) {
        Window child = None;
        int cx = 0, cy = 0;
        if (!XTranslateCoordinates(d, root, current, x, y, &cx, &cy, &child))
            return None;
        if (current != root && current != self && isAware(d, current, a))
            return current;
        // Over the source's own window the search ends with no target.
        if (child == None || child == self)
            return None;
        current = child;
    }
    return None;
}

void send(Display *d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = target;
    e.xclient.message_type = type;
    // Format 32 data is passed to Xlib as longs, even where a long has 64 bits.
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
}

} // namespace

int main()
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    const Window root = DefaultRootWindow(d);
    const Atoms a{XInternAtom(d, "XdndAware", False),     XInternAtom(d, "XdndEnter", False),
                  XInternAtom(d, "XdndPosition", False),  XInternAtom(d, "XdndStatus", False),
                  XInternAtom(d, "XdndLeave", False),     XInternAtom(d, "XdndDrop", False),
                  XInternAtom(d, "XdndFinished", False),  XInternAtom(d, "XdndSelection", False),
                  XInternAtom(d, "XdndActionCopy", False), XInternAtom(d, "application/x-color", False)};

    const Window self = XCreateSimpleWindow(d, root, 800, 400, 200, 150, 0, 0, 0x3070e0);
    XStoreName(d, self, "Colour Source");
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = 800;
    hints.y = 400;
    XSetWMNormalHints(d, self, &hints);
    // ClientMessage and SelectionRequest need no mask; they arrive regardless.
    XSelectInput(d, self, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask);
    XMapWindow(d, self);
    XFlush(d);

    bool pressed = false, dragging = false, accepted = false;
    int startX = 0, startY = 0;
    Window target = None;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
        case ButtonPress:
            pressed = true;
            startX = e.xbutton.x_root;
            startY = e.xbutton.y_root;
            break;
        case MotionNotify: {
            const int x = e.xmotion.x_root, y = e.xmotion.y_root;
            // The distance is the sum of both axes: 3 right and 3 down (6) starts a drag, 5 right
            // alone does not.
            if (pressed && !dragging && std::abs(x - startX) + std::abs(y - startY) > 5) {
                dragging = true;
                // Ownership comes before the first enter message, so a target can request the
                // colour as soon as it hears of the drag.
                XSetSelectionOwner(d, a.selection, self, e.xmotion.time);
                XGrabPointer(d, self, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                             None, e.xmotion.time);
            }
            if (!dragging)
                break;
            const Window under = awareWindowAt(d, root, self, x, y, a);
            // The old target gets its leave before the new one gets its enter, and its acceptance
            // does not carry over.
            if (under != target) {
                if (target != None)
                    send(d, target, a.leave, static_cast<long>(self), 0, 0, 0, 0);
                target = under;
                accepted = false;
                // The protocol version sits in the top byte; the clear lowest bit says the types
                // are all listed here, in this case just one.
                if (target != None)
                    send(d, target, a.enter, static_cast<long>(self), 3L << 24, static_cast<long>(a.colour), 0, 0);
            }
            // The root position is packed into one value, x in the high half: (900, 450) gives 900
            // * 65536 + 450 = 58982850.
            if (target != None)
                send(d, target, a.position, static_cast<long>(self), 0, (static_cast<long>(x) << 16) | y,
                     static_cast<long>(e.xmotion.time), static_cast<long>(a.copy));
            break;
        }
        case ButtonRelease:
            pressed = false;
            if (!dragging)
                break;
            dragging = false;
            XUngrabPointer(d, e.xbutton.time);
            // A release before any accepting status ends in a leave, not a drop.
            if (target != None && accepted)
                send(d, target, a.drop, static_cast<long>(self), 0, static_cast<long>(e.xbutton.time), 0, 0);
            else if (target != None)
                send(d, target, a.leave, static_cast<long>(self), 0, 0, 0, 0);
            // Forgetting the target makes the next drag begin with a fresh enter. The selection
            // stays owned, so requests after the drop are still answered.
            target = None;
            break;
        case ClientMessage:
            if (e.xclient.message_type == a.status)
                accepted = (e.xclient.data.l[1] & 1) != 0;
            break;
        case SelectionRequest: {
            const XSelectionRequestEvent &r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = d;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            // None tells the requestor it was refused, and stays so for any other selection or
            // format.
            reply.xselection.property = None;
            if (r.selection == a.selection && r.target == a.colour) {
                const unsigned short orange[4] = {0xffff, 0xa5a5, 0x0000, 0xffff};
                // The property must be written before the notify goes out, because the requestor
                // reads it on that event.
                XChangeProperty(d, r.requestor, r.property, a.colour, 16, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(orange), 4);
                reply.xselection.property = r.property;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
            break;
        }
        default:
            break;
        }
    }
}

/* The host device window: the "uvrawind" object, its messages and the device component.

   The host's window handle is an X window id that only code sets; before the component goes
   onto the desktop as that window's child the server is asked whether it knows the window (its
   error trapped), so a wrong id leaves the component hidden rather than ending the process.
   The device rectangles come from the host as any 64-bit integers: the sums that place the
   component are made in 64 bits and kept within X11's 16-bit coordinates. */
#include "parameters/windows/uvradevice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "graphics/jgraphics.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "platform/x11window.h"
#include "window/childwindows.h"

namespace zov::paramwindows {

namespace {

t_symbol *deviceSym(const char *s) { return gensym(s); }

int clamp16(long long v) { return static_cast<int>(std::clamp<long long>(v, -32768, 32767)); }

/* a + b without overflow, then within 16 bits. */
int sum16(t_atom_long a, t_atom_long b)
{
    // Overflow needs two operands of the same sign, so the sign of b alone tells which end was
    // passed: INT64_MAX + 1 ends as 32767.
    long long out = 0;
    if (__builtin_add_overflow(static_cast<long long>(a), static_cast<long long>(b), &out))
        out = b > 0 ? INT64_MAX : INT64_MIN;
    return clamp16(out);
}

int size16(t_atom_long v) { return v < 0 ? 0 : clamp16(v); }

} // namespace

// The component covers the visible part only, and the canvas inside it keeps the full device size,
// shifted back by the same offset. With {100, 50, 800, 600, 20, 10, 400, 300} the component is at
// (120, 60) sized 400 by 300, and the canvas is at (-20, -10) sized 800 by 600.
DevicePlacement placeDevice(const t_atom_long r[8])
{
    DevicePlacement out;
    out.component = {sum16(r[0], r[4]), sum16(r[1], r[5]), size16(r[6]), size16(r[7])};
    // INT64_MIN has no positive counterpart, so it is replaced before the negation; the clamp
    // makes it 32767.
    out.child = {clamp16(r[4] == INT64_MIN ? INT64_MAX : -static_cast<long long>(r[4])),
                 clamp16(r[5] == INT64_MIN ? INT64_MAX : -static_cast<long long>(r[5])), size16(r[2]), size16(r[3])};
    return out;
}

UvraDeviceComponent::UvraDeviceComponent(t_uvrawind *owner, t_object *view) : owner_(owner), view_(view)
{
    setBroughtToFrontOnMouseClick(true);
    // An opaque component must fill its whole area itself, which is why paint forces the
    // background's alpha to 1.
    setOpaque(true);
}

UvraDeviceComponent::~UvraDeviceComponent() { makeInvisible(); }

void UvraDeviceComponent::paint(juce::Graphics &g) { g.fillAll(getOwnerBackgroundColor().withAlpha(1.0f)); }

// Tells the view -1 while the focus is on this component or anything inside it, else 0. The view
// is checked against the live objects first, because view_ is a plain pointer.
void UvraDeviceComponent::focusOfChildComponentChanged(FocusChangeType)
{
    if (view_ && zov::live_object_contains(view_))
        object_method(view_, deviceSym("activate"), reinterpret_cast<void *>(static_cast<t_atom_long>(hasKeyboardFocus(true) ? -1 : 0)));
}

// White stands in when there is no view or its "bgcolor" does not give exactly four values.
juce::Colour UvraDeviceComponent::getOwnerBackgroundColor() const
{
    double c[4] = {1, 1, 1, 1};
    if (!view_ || object_attr_getdouble_array(view_, deviceSym("bgcolor"), 4, c) != 4)
        return juce::Colours::white;
    const t_jrgba colour{c[0], c[1], c[2], c[3]};
    return juce_color_from_jrgba(&colour);
}

// Until all eight values are set the present bounds stay. The canvas is placed only while one is
// attached, so makeVisible calls this again after adding it.
void UvraDeviceComponent::updateDeviceRects()
{
    if (!view_ || !owner_ || owner_->ndevicerects < 8)
        return;
    const DevicePlacement place = placeDevice(owner_->devicerects);
    setBounds(place.component);
    if (juce::Component *child = getChild())
        child->setBounds(place.child);
}

// Takes the canvas from the view, attaches it, then puts this component into the host's window.
// Does nothing once forgetView has cleared the view.
void UvraDeviceComponent::makeVisible(unsigned long nativeWindow)
{
    if (!view_)
        return;
    juce::Component *child = nullptr;
    object_method(view_, deviceSym("getcomponent"), &child);
    // A component already on show is taken down first, so the old holder is gone before a new one
    // is made. The canvas is then asked for afresh, with the pointer reset so that an unanswered
    // message counts as no canvas.
    if (child && isVisible())
        makeInvisible();
    child = nullptr;
    object_method(view_, deviceSym("getcomponent"), &child);
    if (child) {
        // Filling the component is the fallback for fewer than eight device values; otherwise
        // updateDeviceRects replaces these bounds at once.
        child->setBounds(0, 0, getWidth(), getHeight());
        addAndMakeVisible(child);
        child_ = child;
        updateDeviceRects();
    }
    // A refusal comes after the canvas was attached, so child_ stays set here while holder_ is
    // left as it was.
    if (!zov::platform::x11::exists(nativeWindow)) {
        object_error(nullptr, "uvrawind: the host window %lu is not known", nativeWindow);
        return;
    }
    setVisible(true);
    holder_ = zov::window::AddAsChildWindow(this, nativeWindow);
    object_method(view_, deviceSym("seteventcontextparam"), owner_);
}

// The canvas is detached but not deleted, while the holder is deleted here. Both are SafePointers
// and read null if their component has already gone, so calling this again is harmless; the
// destructor relies on it too.
void UvraDeviceComponent::makeInvisible()
{
    setVisible(false);
    if (juce::Component *holder = holder_.getComponent())
        delete holder;
    holder_ = nullptr;
    if (isOnDesktop())
        removeFromDesktop();
    if (juce::Component *child = getChild())
        removeChildComponent(child);
    child_ = nullptr;
}

// Focus is handed to the parent only if it lies inside this component, so unselecting a device
// never takes it from another window.
void UvraDeviceComponent::UnselectDevice()
{
    if (hasKeyboardFocus(true))
        zov::window::MakeParentKeyWindow(this);
}

} // namespace zov::paramwindows

namespace {

using zov::paramwindows::UvraDeviceComponent;

t_class *g_uvrawindClass = nullptr;
std::vector<t_uvrawind *> g_uvrawinds; /* every uvrawind while it exists, oldest first; main thread */

t_symbol *wsym(const char *s) { return gensym(s); }

void *uvrawindMake(t_symbol *s, long argc, t_atom *argv) { return uvrawind_new(s, argc, argv); }

t_zov_err uvrawindNotify(t_uvrawind *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // The object hears its own attribute changes because uvrawind_new attaches it to itself;
    // without that, new device rectangles would not move the component.
    if (sender == x && msg == wsym("attr_modified") && data && x->component &&
        static_cast<t_symbol *>(object_method(data, wsym("getname"))) == wsym("devicerects"))
        x->component->updateDeviceRects();
    else if (sender && sender == x->assoc && msg == wsym("free")) {
        // The view is going away: the component must drop its pointer as well, and the cleared
        // assoc keeps later messages and uvrawind_free from using it.
        object_detach_byptr(x, x->assoc);
        if (x->component)
            x->component->forgetView();
        x->assoc = nullptr;
    }
    return ZOV_ERR_NONE;
}

using IterateFunction = long (*)(t_object *view, void *argument, t_uvrawind *window);

// Calls the function for each window that still has a view, oldest first, whichever object
// received the message. The first nonzero answer stops the walk and is returned; 0 means that none
// stopped it. Windows made during the walk are not visited.
long uvrawindIterate(t_uvrawind *, IterateFunction function, void *argument)
{
    if (!function)
        return 0;
    const std::vector<t_uvrawind *> all = g_uvrawinds; /* a call may free one */
    for (t_uvrawind *w : all)
        if (zov::live_object_contains(w) && w->assoc)
            if (const long r = function(w->assoc, argument, w))
                return r;
    return 0;
}

void uvrawindScrollto(t_uvrawind *x, void *a, void *b)
{
    if (x->assoc)
        object_method(x->assoc, wsym("scrollto"), a, b);
}

void uvrawindClose(t_uvrawind *x)
{
    if (x->assoc)
        object_method(x->assoc, wsym("close"));
}

// The handle is read now, so "windowhandle" must be set before "vis"; a later change has no effect
// until the next "vis".
void uvrawindVis(t_uvrawind *x)
{
    if (x->component)
        x->component->makeVisible(static_cast<unsigned long>(x->windowhandle));
}

void uvrawindInvis(t_uvrawind *x)
{
    if (x->component)
        x->component->makeInvisible();
}

// Writes x, y, width and height, not corners. Answers -1 for success and 0 when there is no
// component or no array.
long uvrawindGetRect(t_uvrawind *x, double *r)
{
    if (!x->component || !r)
        return 0;
    const juce::Rectangle<int> b = x->component->getBounds();
    r[0] = b.getX(), r[1] = b.getY(), r[2] = b.getWidth(), r[3] = b.getHeight();
    return -1;
}

// Halves round away from zero (2.5 gives 3, -2.5 gives -3), while infinities and NaN give 0.
int nearestInt(double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(std::lround(v), -32768L, 32767L)) : 0; }

// Moves the component without touching the canvas's bounds or the stored device rectangles, so the
// next "devicerects" change with eight values overrides this place.
long uvrawindSetRect(t_uvrawind *x, const double *r)
{
    if (!x->component || !r)
        return 0;
    x->component->setBounds(nearestInt(r[0]), nearestInt(r[1]), std::max(0, nearestInt(r[2])), std::max(0, nearestInt(r[3])));
    return -1;
}

t_object *uvrawindGetAssoc(t_uvrawind *x) { return x->assoc; }

// Null unless the component, or a parent of it, is on the desktop and so has a peer.
void *uvrawindGetSyswind(t_uvrawind *x)
{
    juce::ComponentPeer *peer = x->component ? x->component->getPeer() : nullptr;
    return peer ? peer->getNativeHandle() : nullptr;
}

void uvrawindRepaint(t_uvrawind *x)
{
    if (x->component)
        x->component->repaint();
}

// The result is relative to this component, not to the canvas shifted inside it. For a component
// at screen position (120, 60), the point (130, 75) gives (10, 15). Without a component the
// outputs are left untouched.
void uvrawindScreenToCanvas(t_uvrawind *x, t_atom_long sx, t_atom_long sy, double *cx, double *cy)
{
    if (!x->component)
        return;
    const juce::Point<int> p = x->component->getLocalPoint(nullptr, juce::Point<int>(static_cast<int>(sx), static_cast<int>(sy)));
    if (cx)
        *cx = p.x;
    if (cy)
        *cy = p.y;
}

// The inverse of uvrawindScreenToCanvas, except that the incoming point is first rounded to whole
// pixels.
void uvrawindCanvasToScreen(t_uvrawind *x, t_atom_long *sx, t_atom_long *sy, double cx, double cy)
{
    if (!x->component)
        return;
    const juce::Point<int> p = x->component->localPointToGlobal(juce::Point<int>(nearestInt(cx), nearestInt(cy)));
    if (sx)
        *sx = p.x;
    if (sy)
        *sy = p.y;
}

t_uvrawind *uvrawindGetWind(t_uvrawind *x) { return x; }

// Leaves *out alone when there is no peer, so the caller must set it to null beforehand.
void uvrawindGetComponentPeer(t_uvrawind *x, juce::ComponentPeer **out)
{
    if (out && x->component && x->component->getPeer())
        *out = x->component->getPeer();
}

void uvrawindUnselect(t_uvrawind *x)
{
    if (x->component)
        x->component->UnselectDevice();
}

} // namespace

extern "C" {

// The class pointer doubles as the "already registered" mark, so repeated calls, such as the one
// in uvrawind_new, cost nothing.
void uvrawind_initclass(void)
{
    if (g_uvrawindClass)
        return;
    t_class *c = class_new("uvrawind", zov::asMethod(&uvrawindMake), zov::asMethod(&uvrawind_free), sizeof(t_uvrawind),
                           nullptr, ATOM_VARLIST, 0);
    if (!c)
        return;
    class_obexoffset_set(c, offsetof(t_uvrawind, obex));
    class_addattr(c, attr_offset_new("assoc", wsym("object"), 0x202, nullptr, nullptr, offsetof(t_uvrawind, assoc)));
    // The attribute keeps its value count in ndevicerects, which updateDeviceRects checks before
    // it reads the array.
    class_addattr(c, attr_offset_array_new("devicerects", wsym("long"), 8, 0, nullptr, nullptr,
                                           offsetof(t_uvrawind, ndevicerects), offsetof(t_uvrawind, devicerects)));
    /* The host's window: from code only, never from a patcher's messages. */
    class_addattr(c, attr_offset_new("windowhandle", wsym("long"), ATTR_SET_OPAQUE_USER | ATTR_GET_OPAQUE_USER, nullptr,
                                     nullptr, offsetof(t_uvrawind, windowhandle)));
    struct Message {
        method m;
        const char *name;
    } messages[] = {
        {zov::asMethod(&uvrawindScrollto), "scrollto"},
        {zov::asMethod(&uvrawindIterate), "iterate"},
        {zov::asMethod(&uvrawindNotify), "notify"},
        {zov::asMethod(&uvrawindVis), "vis"},
        {zov::asMethod(&uvrawindInvis), "invis"},
        {zov::asMethod(&uvrawindGetRect), "getrect"},
        {zov::asMethod(&uvrawindSetRect), "setrect"},
        {zov::asMethod(&uvrawindGetAssoc), "getassoc"},
        {zov::asMethod(&uvrawindGetSyswind), "getsyswind"},
        {zov::asMethod(&uvrawindRepaint), "repaint"},
        {zov::asMethod(&uvrawindScreenToCanvas), "screentocanvas"},
        {zov::asMethod(&uvrawindCanvasToScreen), "canvastoscreen"},
        {zov::asMethod(&uvrawindGetWind), "getwind"},
        {zov::asMethod(&uvrawindGetComponentPeer), "getcomponentpeer"},
        {zov::asMethod(&uvrawindUnselect), "unselectdevice"},
    };
    for (const Message &m : messages)
        class_addmethod(c, m.m, m.name, ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&uvrawindClose), "close", 0);
    class_register(wsym("nobox"), c);
    g_uvrawindClass = c;
}

// The first atom must hold the patcher view; otherwise nothing is allocated and the answer is
// null.
t_uvrawind *uvrawind_new(t_symbol *, long count, t_atom *atoms)
{
    uvrawind_initclass();
    if (!g_uvrawindClass || count < 1 || !atoms || atom_gettype(atoms) != ATOM_OBJECT || !atom_getobj(atoms))
        return nullptr;
    auto *x = static_cast<t_uvrawind *>(object_alloc(g_uvrawindClass));
    if (!x)
        return nullptr;
    object_register(wsym("nobox"), symbol_unique(), x);
    // The fields are filled before uvrawind_makewind runs, since it reads assoc for the window's
    // size and hands it to the component.
    x->assoc = static_cast<t_object *>(atom_getobj(atoms));
    x->ndevicerects = 0;
    std::fill(std::begin(x->devicerects), std::end(x->devicerects), 0);
    x->windowhandle = 0;
    x->component = nullptr;
    object_attach_byptr_register(x, x->assoc, wsym("nobox"));
    object_attach_byptr(x, x);
    uvrawind_makewind(x);
    g_uvrawinds.push_back(x);
    return x;
}

// The window leaves the list and drops its attachments first, so neither "iterate" nor a
// notification reaches it while the component is being deleted.
void uvrawind_free(t_uvrawind *x)
{
    g_uvrawinds.erase(std::remove(g_uvrawinds.begin(), g_uvrawinds.end(), x), g_uvrawinds.end());
    object_detach_byptr(x, x);
    if (x->assoc)
        object_detach_byptr(x, x->assoc);
    x->assoc = nullptr;
    delete x->component;
    x->component = nullptr;
}

// Only builds and sizes the component, which stays off the desktop until "vis". A "windowrect" at
// (0, 0), or none at all, sets the size without a position.
void uvrawind_makewind(t_uvrawind *x)
{
    double r[4] = {0, 0, 0, 0};
    if (x->assoc)
        object_attr_getdouble_array(x->assoc, wsym("windowrect"), 4, r);
    auto *component = new UvraDeviceComponent(x, x->assoc);
    if (r[0] == 0 && r[1] == 0)
        component->setSize(std::max(0, nearestInt(r[2])), std::max(0, nearestInt(r[3])));
    else
        component->setBounds(nearestInt(r[0]), nearestInt(r[1]), std::max(0, nearestInt(r[2])), std::max(0, nearestInt(r[3])));
    x->component = component;
}

} // extern "C"

/* The box-less browser object and its render handler (zovcefbrowser.h). */
#include "web/box/zovcefbrowser.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "web/bridge/zovcefclient.h"
#include "web/engine/imagerenderer.h"
#include "zov/dispatch.h"
#include "zov/geometry.h"
#include "zov/memory.h"

namespace zov::web {
namespace {

// Connects an owner object to a page that has no box of its own. Messages sent to the object go
// through the client to the browser host as navigation, size, focus, key and mouse events. In the
// other direction the render handler looks up a method on the owner by selector and calls it for
// geometry, paints, popups and cursors. The handler is shared between the object and its client,
// so it may outlive the object; its recursive lock and clearable owner pointer keep late calls
// from reaching an owner that is gone. The class has to be registered before an object can be
// made.
struct t_zovcefbrowser {
    // Has to stay the first member: the object layer treats a pointer to this struct as a pointer
    // to its t_object header.
    t_object ob;
    t_object *owner;
    std::shared_ptr<ZovCefRenderHandler> handler;
    std::shared_ptr<ZovCefClient> client;
};

// Null until zovcefbrowser_initclass succeeds; zovcefbrowser_new allocates from it, so
// registration comes first.
t_class *s_zovcefbrowser_class = nullptr;

/* Halves to the even neighbour, as the default rounding of the floating-point unit does. */
int browserRounded(double v) { return static_cast<int>(std::nearbyint(v)); }

/* The owner's function for a selector and the object that receives it; none when the owner
   does not answer it (the direct lookup gives the do-nothing function then). */
method browserOwnerMethod(t_object *owner, const char *selector, void **receiver)
{
    t_symbol *s = gensym(selector);
    const method m = object_method_direct_getmethod(owner, s);
    // The do-nothing function counts as no answer, so callers can tell a real method from a
    // missing one and skip the call. The receiver is written only on success and need not be the
    // owner itself, so callers pass the receiver on.
    if (!m || m == reinterpret_cast<method>(reinterpret_cast<void (*)()>(&nullfn)))
        return nullptr;
    *receiver = object_method_direct_getobject(owner, s);
    return m;
}

// Coordinates are cut toward zero here, not rounded as the owner's geometry is: 10.9 becomes 10.
CefMouseEvent browserMouseEvent(t_pt pt, long modifiers)
{
    return {static_cast<int>(pt.x), static_cast<int>(pt.y), engineFlagsFromModifiers(modifiers)};
}

// A null symbol is replaced by the empty symbol, so LoadUrl gets a valid string pointer in either
// case.
void zcb_loadurl(t_zovcefbrowser *x, t_symbol *s) { x->client->LoadUrl(s ? s->s_name : gensym("")->s_name); }

void zcb_resized(t_zovcefbrowser *x)
{
    // Without a browser host the message is dropped, not queued; the other handlers that need the
    // host do the same.
    if (auto host = x->client->GetBrowserHost())
        host->WasResized();
}

void zcb_focusgained(t_zovcefbrowser *x)
{
    if (auto host = x->client->GetBrowserHost())
        host->SendFocusEvent(true);
}

void zcb_focuslost(t_zovcefbrowser *x)
{
    if (auto host = x->client->GetBrowserHost())
        host->SendFocusEvent(false);
}

CefKeyEvent browserKeyEvent(cef_key_event_type_t type, long keycode, long modifiers, long textchar)
{
    CefKeyEvent event;
    event.type = type;
    event.modifiers = engineFlagsFromModifiers(modifiers);
    event.native_key_code = static_cast<int>(keycode);
    event.character = static_cast<char16_t>(textchar);
    event.unmodified_character = static_cast<char16_t>(keycode);
    return event;
}

// One key press becomes two events, and their order matters: the key-down event comes first, then
// the character event that carries the text to insert. Both are built from the same arguments; the
// release is sent separately by zcb_keyup.
void zcb_key(t_zovcefbrowser *x, t_object *, long keycode, long modifiers, long textchar)
{
    auto host = x->client->GetBrowserHost();
    if (!host)
        return;
    host->SendKeyEvent(browserKeyEvent(KEYEVENT_KEYDOWN, keycode, modifiers, textchar));
    host->SendKeyEvent(browserKeyEvent(KEYEVENT_CHAR, keycode, modifiers, textchar));
}

void zcb_keyup(t_zovcefbrowser *x, t_object *, long keycode, long modifiers, long textchar)
{
    if (auto host = x->client->GetBrowserHost())
        host->SendKeyEvent(browserKeyEvent(KEYEVENT_KEYUP, keycode, modifiers, textchar));
}

void zcb_mousemove(t_zovcefbrowser *x, t_object *, t_pt pt, long modifiers)
{
    if (auto host = x->client->GetBrowserHost())
        host->SendMouseMoveEvent(browserMouseEvent(pt, modifiers), false);
}

void zcb_mouseleave(t_zovcefbrowser *x, t_object *, t_pt pt, long modifiers)
{
    // The final true marks the move as the pointer leaving the view, which lets the page end its
    // hover state.
    if (auto host = x->client->GetBrowserHost())
        host->SendMouseMoveEvent(browserMouseEvent(pt, modifiers), true);
}

// The button is read from the modifier bits, and one click event goes out for each button bit set.
// Modifiers 48 (16 + 32) send a left and then a right click, while modifiers without 16, 32 or 64
// send nothing. The click count passed is always 1.
void browserClicks(t_zovcefbrowser *x, t_pt pt, long modifiers, bool up)
{
    auto host = x->client->GetBrowserHost();
    if (!host)
        return;
    const CefMouseEvent event = browserMouseEvent(pt, modifiers);
    const struct {
        long bit;
        cef_mouse_button_type_t button;
    } buttons[] = {{16, MBT_LEFT}, {32, MBT_RIGHT}, {64, MBT_MIDDLE}};
    for (const auto &b : buttons)
        if (modifiers & b.bit)
            host->SendMouseClickEvent(event, b.button, up, 1);
}

void zcb_mousedown(t_zovcefbrowser *x, t_object *, t_pt pt, long modifiers) { browserClicks(x, pt, modifiers, false); }
void zcb_mouseup(t_zovcefbrowser *x, t_object *, t_pt pt, long modifiers) { browserClicks(x, pt, modifiers, true); }

void zcb_mousewheel(t_zovcefbrowser *x, t_object *, t_pt pt, long modifiers, double xinc, double yinc)
{
    // Increments are scaled by ten and then cut toward zero: 0.25 becomes 2 and -1.5 becomes -15.
    if (auto host = x->client->GetBrowserHost())
        host->SendMouseWheelEvent(browserMouseEvent(pt, modifiers), static_cast<int>(xinc * 10.0),
                                  static_cast<int>(yinc * 10.0));
}

void *zovcefbrowser_new(t_object *owner)
{
    auto *x = static_cast<t_zovcefbrowser *>(object_alloc(s_zovcefbrowser_class));
    if (!x)
        return nullptr;
    x->owner = owner;
    // object_alloc runs no C++ constructors, so the shared pointers are constructed in place;
    // plain assignment would treat raw memory as a live pointer. The handler comes first because
    // the client is built with it.
    new (&x->handler) std::shared_ptr<ZovCefRenderHandler>(std::make_shared<ZovCefRenderHandler>(owner));
    new (&x->client) std::shared_ptr<ZovCefClient>(std::make_shared<ZovCefClient>(x->handler, nullptr));
    return x;
}

void zovcefbrowser_free(t_zovcefbrowser *x)
{
    if (x->client) {
        // The browser is closed while the handler still knows its owner; only afterwards is the
        // owner forgotten.
        x->client->CloseBrowser();
        x->client.reset();
    }
    // Someone else may still hold the handler, so dropping this reference is not enough.
    // forgetOwner waits for the lock, so an owner call running on another thread finishes before
    // the free goes on.
    if (x->handler)
        x->handler->forgetOwner();
    // Matches the placement new in zovcefbrowser_new: the object layer frees the memory without
    // running C++ destructors.
    x->client.~shared_ptr();
    x->handler.~shared_ptr();
}

} // namespace

uint32_t engineFlagsFromModifiers(long modifiers)
{
    static const struct {
        long bit;
        uint32_t flag;
    } table[] = {
        {1, EVENTFLAG_COMMAND_DOWN},       {2, EVENTFLAG_SHIFT_DOWN},        {4, EVENTFLAG_CONTROL_DOWN},
        {8, EVENTFLAG_ALT_DOWN},           {16, EVENTFLAG_LEFT_MOUSE_BUTTON}, {32, EVENTFLAG_RIGHT_MOUSE_BUTTON},
        {64, EVENTFLAG_MIDDLE_MOUSE_BUTTON}, {128, EVENTFLAG_ALT_DOWN},       {256, EVENTFLAG_CAPS_LOCK_ON},
    };
    uint32_t flags = 0;
    // Flags are gathered bit by bit: modifiers 18 (2 + 16) give the shift flag together with the
    // left button flag.
    for (const auto &row : table)
        if (modifiers & row.bit)
            flags |= row.flag;
    return flags;
}

void ZovCefRenderHandler::forgetOwner()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    owner_ = nullptr;
}

// Tells two cases apart. With no owner it answers false and leaves rect untouched; with an owner
// that lacks the method it answers true with a rectangle of zeros.
bool ZovCefRenderHandler::askRect(const char *selector, juce::Rectangle<int> &rect)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    void *receiver = nullptr;
    method m = owner_ ? browserOwnerMethod(owner_, selector, &receiver) : nullptr;
    if (!owner_)
        return false;
    double r[4] = {0, 0, 0, 0};
    if (m)
        reinterpret_cast<void (*)(void *, void *, double *)>(reinterpret_cast<void (*)()>(m))(receiver, context_, r);
    // Each of the four values is rounded on its own: 0.5, 1.5, 100.4, 99.5 become 0, 2, 100, 100.
    rect.setBounds(browserRounded(r[0]), browserRounded(r[1]), browserRounded(r[2]), browserRounded(r[3]));
    return true;
}

bool ZovCefRenderHandler::GetRootScreenRect(juce::Rectangle<int> &rect) { return askRect("getrootscreenrect", rect); }

bool ZovCefRenderHandler::GetViewRect(juce::Rectangle<int> &rect) { return askRect("getviewrect", rect); }

bool ZovCefRenderHandler::GetScreenPoint(int viewX, int viewY, int &screenX, int &screenY)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!owner_)
        return false;
    void *receiver = nullptr;
    double p[2] = {0, 0};
    // The cast has to match the owner's function exactly, since nothing checks it at compile time.
    // If the owner has no such method, the point stays 0, 0 and the answer is still true.
    if (method m = browserOwnerMethod(owner_, "getscreenpoint", &receiver))
        reinterpret_cast<void (*)(void *, void *, double *, double, double)>(reinterpret_cast<void (*)()>(m))(
            receiver, context_, p, static_cast<double>(viewX), static_cast<double>(viewY));
    screenX = browserRounded(p[0]);
    screenY = browserRounded(p[1]);
    return true;
}

void ZovCefRenderHandler::OnPopupShow(bool show)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    void *receiver = nullptr;
    if (method m = owner_ ? browserOwnerMethod(owner_, "onpopupshow", &receiver) : nullptr)
        reinterpret_cast<void (*)(void *, void *, long)>(reinterpret_cast<void (*)()>(m))(receiver, context_,
                                                                                         show ? 1 : 0);
}

void ZovCefRenderHandler::OnPopupSize(const juce::Rectangle<int> &rect)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    void *receiver = nullptr;
    // The cast signature takes doubles, so the integer rectangle is converted on the way; the
    // owner must declare doubles as well.
    if (method m = owner_ ? browserOwnerMethod(owner_, "onpopupsize", &receiver) : nullptr)
        reinterpret_cast<void (*)(void *, void *, double, double, double, double)>(reinterpret_cast<void (*)()>(m))(
            receiver, context_, rect.getX(), rect.getY(), rect.getWidth(), rect.getHeight());
}

void ZovCefRenderHandler::OnPaint(bool popup, const juce::RectangleList<int> &dirty, const void *buffer, int width,
                                  int height)
{
    // Held through the owner's call, so the owner cannot be forgotten halfway through a paint.
    // Being recursive, it lets the owner call back into this handler on the same thread.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    void *receiver = nullptr;
    method m = owner_ ? browserOwnerMethod(owner_, "onpaint", &receiver) : nullptr;
    if (!m)
        return;
    const int count = dirty.getNumRectangles();
    auto *rects = reinterpret_cast<double *>(sysmem_newptr(static_cast<t_ptr_uint>(count) * 4 * sizeof(double)));
    if (count > 0 && !rects)
        return;
    for (int i = 0; i < count; ++i) {
        const juce::Rectangle<int> r = dirty.getRectangle(i);
        // Four doubles per rectangle, packed in sequence: the second rectangle fills rects[4] to
        // rects[7]. The array is freed right after the call, so the owner must copy what it wants
        // to keep.
        rects[i * 4] = r.getX();
        rects[i * 4 + 1] = r.getY();
        rects[i * 4 + 2] = r.getWidth();
        rects[i * 4 + 3] = r.getHeight();
    }
    reinterpret_cast<void (*)(void *, void *, long, long, double *, const void *, long, long)>(
        reinterpret_cast<void (*)()>(m))(receiver, context_, popup ? 1 : 0, count, rects, buffer, width, height);
    sysmem_freeptr(rects);
}

void ZovCefRenderHandler::OnCursorChange(const juce::MouseCursor &cursor)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    void *receiver = nullptr;
    if (method m = owner_ ? browserOwnerMethod(owner_, "oncursorchange", &receiver) : nullptr)
        reinterpret_cast<void (*)(void *, void *, const juce::MouseCursor *)>(reinterpret_cast<void (*)()>(m))(
            receiver, context_, &cursor);
}

bool ZovCefRenderHandler::setBuffer(int fd, int width, int height, int stride)
{
    return buffer_.map(fd, width, height, stride);
}

// Answers false only when no buffer is mapped; an empty dirty list counts as done and does not
// reach the owner.
bool ZovCefRenderHandler::paint(const CefListValue &rectangles)
{
    if (!buffer_.pixels())
        return false;
    const juce::RectangleList<int> dirty = buffer_.rectanglesIn(rectangles);
    if (dirty.isEmpty())
        return true;
    const std::size_t row = static_cast<std::size_t>(buffer_.width()) * 4;
    const unsigned char *pixels = buffer_.pixels();
    if (static_cast<std::size_t>(buffer_.stride()) != row) {
        // The owner reads rows of width x 4 bytes, as the engine paints them.
        packed_.resize(row * static_cast<std::size_t>(buffer_.height()));
        // Copies the whole image, not just the dirty parts, because the owner gets a pointer to
        // the full picture. With width 100 and stride 512, row 3 moves from byte 1536 to byte
        // 1200, and the 112 padding bytes of each row are left out.
        for (int y = 0; y < buffer_.height(); ++y)
            std::memcpy(packed_.data() + row * static_cast<std::size_t>(y),
                        pixels + static_cast<std::size_t>(buffer_.stride()) * static_cast<std::size_t>(y), row);
        pixels = packed_.data();
    }
    OnPaint(false, dirty, pixels, buffer_.width(), buffer_.height());
    return true;
}

void ZovCefRenderHandler::setCursor(int kind) { OnCursorChange(pageCursor(kind)); }

void zovcefbrowser_initclass()
{
    // Makes repeated calls harmless: the class is registered once.
    if (s_zovcefbrowser_class)
        return;
    t_class *c = class_new("zovcefbrowser", zov::asMethod(&zovcefbrowser_new), zov::asMethod(&zovcefbrowser_free),
                           sizeof(t_zovcefbrowser), nullptr, ATOM_NOTCALLABLE, 0);
    if (!c)
        return;
    // The table erases the C signatures, so a sender must pass exactly the arguments its handler
    // declares. Entering, moving and dragging share one handler; a drag differs only by the button
    // bits in its modifiers.
    const struct {
        method fn;
        const char *name;
    } rows[] = {
        {zov::asMethod(&zcb_loadurl), "loadurl"},       {zov::asMethod(&zcb_resized), "resized"},
        {zov::asMethod(&zcb_focusgained), "focusgained"}, {zov::asMethod(&zcb_focuslost), "focuslost"},
        {zov::asMethod(&zcb_key), "key"},               {zov::asMethod(&zcb_keyup), "keyup"},
        {zov::asMethod(&zcb_mousemove), "mouseenter"},  {zov::asMethod(&zcb_mousemove), "mousemove"},
        {zov::asMethod(&zcb_mousemove), "mousedrag"},   {zov::asMethod(&zcb_mouseleave), "mouseleave"},
        {zov::asMethod(&zcb_mousedown), "mousedown"},   {zov::asMethod(&zcb_mouseup), "mouseup"},
        {zov::asMethod(&zcb_mousewheel), "mousewheel"},
    };
    for (const auto &r : rows)
        class_addmethod(c, r.fn, r.name, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    // Set last, so a failed class_new leaves it null and a later call can try again.
    s_zovcefbrowser_class = c;
}

} // namespace zov::web

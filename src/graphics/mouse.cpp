/* The mouse, the keyboard's modifiers and the displays, over the toolkit's desktop. Views are
   reached only through their messages ("canvastoscreen", "boxcomponent",
   "patchercontentcomponent"), as they live in a layer above this one. */

#include "graphics/jmouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/boxaccessors.h"
#include "graphics/graphicsinternal.h"
#include "kernel/dispatch.h"
#include "graphics/modifiers.h"
#include "kernel/appservices.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"

namespace {

// Asks a view for a component by message. The choice of call signature rests on box alone, so a
// message that takes a box must be sent with one, and "patchercontentcomponent" with null. The
// answer is null when the view is null, has no such method, or the method leaves the pointer
// unset.
juce::Component *componentFrom(t_object *view, const char *message, t_object *box)
{
    using Ask = void (*)(t_object *, t_object *, juce::Component **);
    using AskContent = void (*)(t_object *, juce::Component **);
    method m = view ? zgetfn(view, gensym(message)) : nullptr;
    juce::Component *component = nullptr;
    if (m && box)
        zov::graphics::methodAs<Ask>(m)(view, box, &component);
    else if (m)
        zov::graphics::methodAs<AskContent>(m)(view, &component);
    return component;
}

juce::Rectangle<int> displayArea(const juce::Displays::Display &d, long workarea)
{
    return workarea ? d.userArea : d.totalArea;
}

void toRect(const juce::Rectangle<int> &r, t_rect *out)
{
    out->x = r.getX(), out->y = r.getY(), out->width = r.getWidth(), out->height = r.getHeight();
}

} // namespace

namespace zov::graphics {

// Returns false with sx and sy untouched when the view is null or has no "canvastoscreen" method.
// True means that the method was called, and the coordinates are zeroed first so that they are
// defined even if it writes nothing.
bool canvasToScreen(t_object *view, double x, double y, long &sx, long &sy)
{
    using Convert = void (*)(t_object *, double, double, long *, long *);
    method m = view ? zgetfn(view, gensym("canvastoscreen")) : nullptr;
    if (!m)
        return false;
    sx = 0, sy = 0;
    methodAs<Convert>(m)(view, x, y, &sx, &sy);
    return true;
}

} // namespace zov::graphics

int juce_cursor_from_zov_cursor(int cursor)
{
    // The toolkit's list starts with its parent cursor; the program's starts at "none".
    if (cursor < 0 || cursor > 18)
        return juce::MouseCursor::NormalCursor;
    // The sum works because both lists keep the same order from "none" on. Cursor 6, the pointing
    // hand, becomes 7 as NoCursor is 1.
    return cursor + juce::MouseCursor::NoCursor;
}

// With both a box and a view, the cursor goes to the box's component in that view. With a box
// alone it goes to the box in each view of its patcher, and with a view alone to the view's
// content component. With neither, nothing happens, and a view that yields no component is passed
// over.
void jmouse_dosetcursor(t_object *patcherview, t_object *box, const juce::MouseCursor &cursor)
{
    if (box && patcherview) {
        if (juce::Component *c = componentFrom(patcherview, "boxcomponent", box))
            c->setMouseCursor(cursor);
    } else if (box) {
        t_object *patcher = jbox_get_patcher(box);
        // Follows the "nextview" attribute until it is null. A box without a patcher starts with
        // null, so the loop body does not run.
        for (t_object *view = patcher ? jpatcher_get_firstview(patcher) : nullptr; view;
             view = object_attr_getobj(view, gensym("nextview")))
            if (juce::Component *c = componentFrom(view, "boxcomponent", box))
                c->setMouseCursor(cursor);
    } else if (patcherview) {
        if (juce::Component *c = componentFrom(patcherview, "patchercontentcomponent", nullptr)) {
            c->setMouseCursor(cursor);
            // Has the toolkit refresh the pointer now instead of waiting for the next mouse
            // movement.
            c->updateMouseCursor();
        }
    }
}

extern "C" {

// Reports the state the toolkit recorded with its latest input event. The repeat argument is 0, so
// bit 512 is not set, and bits 4 and 256 appear only while a mouse button is down.
long jkeyboard_getcurrentmodifiers(void)
{
    return zov_modifiers_from_juce_modifier_keys(juce::ModifierKeys::getCurrentModifiers(), 0);
}

long jkeyboard_getcurrentmodifiers_realtime(void)
{
    // Asks the system for the present state, which can be newer than the last event handled.
    return zov_modifiers_from_juce_modifier_keys(juce::ModifierKeys::getCurrentModifiersRealtime(), 0);
}

void jmouse_getposition_global(int *x, int *y)
{
    const juce::Point<int> at = juce::Desktop::getMousePosition();
    if (x)
        *x = at.x;
    if (y)
        *y = at.y;
}

void jmouse_setposition_global(int x, int y) { juce::Desktop::setMousePosition({x, y}); }

// Leaves the pointer where it is if the view cannot convert canvas coordinates.
void jmouse_setposition_view(t_object *patcherview, double cx, double cy)
{
    long sx = 0, sy = 0;
    if (zov::graphics::canvasToScreen(patcherview, cx, cy, sx, sy))
        jmouse_setposition_global(static_cast<int>(sx), static_cast<int>(sy));
}

void jmouse_setposition_box(t_object *patcherview, t_object *box, double bx, double by)
{
    t_rect r{};
    // The rectangle call answers 0 on success; with any other answer the pointer stays put.
    if (!patcherview || !box || jbox_get_rect_for_view(box, patcherview, &r) != 0)
        return;
    // The offset counts from the box's top-left corner: a box at (100, 50) with offset (10, 5)
    // gives canvas point (110, 55).
    jmouse_setposition_view(patcherview, r.x + bx, r.y + by);
}

void jmouse_setcursor(t_object *patcherview, t_object *box, int cursor)
{
    jmouse_dosetcursor(patcherview, box,
                       juce::MouseCursor(static_cast<juce::MouseCursor::StandardCursorType>(juce_cursor_from_zov_cursor(cursor))));
}

void jmouse_setcursor_surface(t_object *patcherview, t_object *box, t_jsurface *surface, int xHotSpot, int yHotSpot)
{
    juce::Image *image = surface ? jgraphics_image_from_surface(surface) : nullptr;
    // Must come before the clamping, since an image of width 0 would give the upper limit -1,
    // below the lower limit 0. The current cursor is kept in this case.
    if (!image || !image->isValid())
        return;
    // Keeps the hot spot inside the image: for a width of 16, a hot spot of 20 becomes 15 and -3
    // becomes 0.
    const int hx = juce::jlimit(0, image->getWidth() - 1, xHotSpot);
    const int hy = juce::jlimit(0, image->getHeight() - 1, yHotSpot);
    jmouse_dosetcursor(patcherview, box, juce::MouseCursor(*image, hx, hy));
}

long jmonitor_getnumdisplays(void) { return juce::Desktop::getInstance().getDisplays().displays.size(); }

void jmonitor_getdisplayrect(long workarea, long displayindex, t_rect *rect)
{
    if (!rect)
        return;
    const auto &displays = juce::Desktop::getInstance().getDisplays().displays;
    // The index is checked as a long before it is narrowed to int. An index out of range gives a
    // rectangle of zeros, not an untouched one.
    const juce::Rectangle<int> r = displayindex >= 0 && displayindex < displays.size()
                                       ? displayArea(displays.getReference(static_cast<int>(displayindex)), workarea)
                                       : juce::Rectangle<int>();
    toRect(r, rect);
}

void jmonitor_getdisplayrect_foralldisplays(long workarea, t_rect *rect)
{
    if (!rect)
        return;
    const juce::Displays &displays = juce::Desktop::getInstance().getDisplays();
    // This is the bounding box, so it can cover areas that belong to no display. Two 1920 x 1080
    // displays side by side give 3840 x 1080.
    toRect(displays.getRectangleList(workarea != 0).getBounds(), rect);
}

void jmonitor_getdisplayrect_forpoint(long workarea, t_rect *rect, double x, double y)
{
    if (!rect)
        return;
    // Rereads the displays so that the answer matches the present layout. The cast is needed
    // because refresh changes the object. It has to run before the lookup, as the list that d
    // points into may be rebuilt.
    const_cast<juce::Displays &>(juce::Desktop::getInstance().getDisplays()).refresh();
    const juce::Point<int> at(zov::graphics::truncated(x), zov::graphics::truncated(y));
    const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(at);
    // If no display is found the result is a rectangle of zeros.
    toRect(d ? displayArea(*d, workarea) : juce::Rectangle<int>(), rect);
}

} // extern "C"

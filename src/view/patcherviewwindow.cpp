#include "view/patcherviewwindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewatoms.h"

namespace {

using zov::view::PatcherComponent;

t_symbol *sym(const char *s) { return gensym(s); }

t_object *ownerOf(t_object *view) { return object_attr_getobj(view, sym("owner")); }

t_object *windowOf(t_object *view)
{
    t_object *w = nullptr;
    object_method(view, sym("getholder"), &w);
    return w;
}

/* The owner's rectangle method answering nonzero ends the operation. */
bool ownerTakes(t_object *view, const char *message, t_rect *r)
{
    t_object *owner = ownerOf(view);
    if (!owner)
        return false;
    method m = zgetfn(owner, sym(message));
    return m && m(owner, view, r) != nullptr;
}

t_zov_err getWindowRectAttr(t_object *view, t_object *, long *ac, t_atom **av)
{
    t_rect r{};
    patcherview_getwindowrect(view, &r);
    return zov::view::answerRect(ac, av, r);
}

t_zov_err setWindowRectAttr(t_object *view, t_object *, long argc, t_atom *argv)
{
    if (!zov::view::finiteAll(argc, argv, 4))
        return ZOV_ERR_GENERIC;
    t_rect r = zov::view::rectFromAtoms(argv);
    patcherview_setwindowrect(view, &r);
    return ZOV_ERR_NONE;
}

/* Rows that reach the frame: without one they leave their answers as they found them. */
void getFrameComponent(t_object *, juce::Component **out)
{
    if (out)
        *out = nullptr;
}

t_atom_long getDrawerWidth(t_object *, t_atom_long *out)
{
    if (out)
        *out = 0;
    return 0;
}

void toolbarItemBoundsAndBar(t_object *, t_symbol *, t_rect *r, long *)
{
    if (r)
        *r = {};
}

void toolbarItemBounds(t_object *, t_symbol *, t_rect *r)
{
    if (r)
        *r = {};
}

void withoutFrame(t_object *) {}
void addClickScreen(t_object *, t_object *, long, long, long, long) {}
void openDrawerWithView(t_object *, t_object *) {}

void deactivateDrawerView(t_object *view)
{
    t_object *controller = object_attr_getobj(view, sym("drawercontroller"));
    if (!controller)
        return;
    t_object *active = object_attr_getobj(controller, sym("activeview"));
    if (active && patcherview_isvisible(active)) {
        object_method(active, sym("activate"), reinterpret_cast<void *>(static_cast<t_atom_long>(0)));
        object_method(active, sym("invis"));
    }
}

void addMessage(t_class *c, method m, const char *name) { class_addmethod(c, m, name, ATOM_NOTCALLABLE, 0); }

} // namespace

namespace zov::view {

t_atom_long drawerWidthBeside(const t_rect &w)
{
    const double right = w.x + w.width;
    const auto *display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(
        {nearestPixel(right), nearestPixel(w.y)});
    if (!display)
        return 0;
    const double space = display->totalArea.getRight() - (right + 40.0);
    return std::isfinite(space) ? static_cast<t_atom_long>(std::trunc(space)) : 0;
}

void addWindowRows(t_class *c)
{
    class_addattr(c, attr_offset_array_new("windowrect", sym("float64"), 4, 0, asMethod(&getWindowRectAttr),
                                           asMethod(&setWindowRectAttr), 0, 0));
    addMessage(c, asMethod(&getFrameComponent), "getframecomponent");
    addMessage(c, asMethod(&getDrawerWidth), "getdrawerwidth");
    addMessage(c, asMethod(&toolbarItemBoundsAndBar), "gettoolbaritemscreenboundsandbar");
    addMessage(c, asMethod(&toolbarItemBoundsAndBar), "gettoolbaritemcanvasboundsandbar");
    addMessage(c, asMethod(&toolbarItemBounds), "gettoolbaritemscreenbounds");
    addMessage(c, asMethod(&toolbarItemBounds), "gettoolbaritemcanvasbounds");
    for (const char *name : {"invalidatetoolbar", "refreshtoolbars", "updatevisibletoolbarcommands",
                             "removeclickscreen", "atbclick", "toolbarclick"})
        addMessage(c, asMethod(&withoutFrame), name);
    addMessage(c, asMethod(&addClickScreen), "addclickscreen");
    addMessage(c, asMethod(&openDrawerWithView), "opendrawerwithpatcherview");
    addMessage(c, asMethod(&deactivateDrawerView), "deactivatedrawerview");
}

} // namespace zov::view

extern "C" {

t_zov_err patcherview_getwindowrect(t_object *view, t_rect *r)
{
    PatcherComponent *canvas = zov::view::canvasOf(view);
    if (!canvas || !r)
        return ZOV_ERR_GENERIC;
    if (ownerTakes(view, "getwindowrect", r))
        return ZOV_ERR_NONE;
    const juce::Rectangle<int> b = canvas->getPeer() ? canvas->getPeer()->getBounds() : canvas->getScreenBounds();
    *r = {double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
    return ZOV_ERR_NONE;
}

t_zov_err patcherview_setwindowrect(t_object *view, t_rect *r)
{
    PatcherComponent *canvas = zov::view::canvasOf(view);
    if (!canvas || !r)
        return ZOV_ERR_GENERIC;
    if (ownerTakes(view, "setwindowrect", r))
        return ZOV_ERR_NONE;
    using zov::view::nearestPixel;
    if (juce::ComponentPeer *peer = canvas->getPeer()) {
        peer->setBounds({nearestPixel(r->x), nearestPixel(r->y), nearestPixel(r->width), nearestPixel(r->height)},
                        false);
    } else if (t_object *window = windowOf(view)) {
        object_method(window, sym("setrect"), r);
    }
    return ZOV_ERR_NONE;
}

} // extern "C"

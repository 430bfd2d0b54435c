/* The view's panel commands and what a shown panel asks of the layers around it. A panel is a
   popover ("jpopupholder") kept by the view's left edge, the category's toolbar button when the
   window shows one; a click screen over the view's window closes it, and the command named by
   the category carries the check mark while it is open. */
#include "browserui/panel/panelcommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>

#include "browser/categoryowner.h"
#include "browserui/panel/panelbuilder.h"
#include "browserui/panel/patcherbrowser.h"
#include "data/dictionary.h"
#include "kernel/appservices.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "time/deferred.h"
#include "toolkit/dragobject.h"
#include "view/browserpanelseam.h"
#include "zov/jpopupmenu.h"
#include "zov/patcherview.h"

namespace zov::browserui {

namespace {

bool isPanelCategory(t_symbol *s)
{
    const auto names = zov::view::browserPanelCommandNames();
    return s && std::any_of(names.begin(), names.end(), [s](const char *name) { return std::strcmp(name, s->s_name) == 0; });
}

t_symbol *classNamespaceOf(t_object *view)
{
    t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    t_symbol *ns = patcher ? object_attr_getsym(patcher, gensym("classnamespace")) : nullptr;
    return ns && *ns->s_name ? ns : gensym("box");
}

/* Whether the target's window shows the command's toolbar button. */
bool showsButton(t_object *target, t_symbol *command)
{
    t_rect r{};
    long bar = 0;
    object_method(target, gensym("gettoolbaritemscreenboundsandbar"), command, &r, &bar);
    return r.width > 0 && r.height > 0;
}

/* The popover showing the panel's patcher: by the command's toolbar button, its arrow pointing
   at it, when the window shows one; else where the patcher's rectangle puts it. */
t_object *newPopoverView(t_object *patcher, t_object *target, t_symbol *category)
{
    // Without a display (headless) there is nothing to show it on: the panel works unseen.
    if (!juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return nullptr;
    const bool button = showsButton(target, category);
    t_dictionary *d = dictionary_sprintf("@drawarrow %d @positioninsidetoolbar 1 @borderthickness 1. "
                                         "@bordercornersize 6. @candragbackground 0 @autodismiss 0",
                                         button ? 1 : 0);
    if (d && button)
        dictionary_appendsym(d, gensym("toolbarcmd"), category);
    return newPopupHolderView(patcher, d, target, nullptr);
}

/* Where the target's canvas shows on the screen: the panel's top left and its height. */
juce::Rectangle<int> canvasOnScreen(t_object *target)
{
    juce::Component *canvas = nullptr;
    object_method(target, gensym("patchercomponent"), &canvas);
    if (!canvas || !canvas->isShowing())
        return {0, 0, 0, 400};
    return canvas->getScreenBounds();
}

/* The first query once the popover's boxes have their components: a list without one has no
   row to select. Deferred on the panel, the call goes with a panel freed first. */
void firstQuery(t_object *panel, t_symbol *, long, t_atom *)
{
    patcherbrowser_updatefiltertabs(panel);
    patcherbrowser_initquery(panel);
}

void openPanel(t_object *target, t_symbol *category)
{
    const juce::Rectangle<int> canvas = canvasOnScreen(target);
    const double height = std::clamp(static_cast<double>(canvas.getHeight()), 200.0, 2000.0);
    t_object *popover = nullptr;
    auto makeView = [&](t_object *patcher) { return popover = newPopoverView(patcher, target, category); };
    t_object *panel = patcherbrowser_build(target, category, classNamespaceOf(target), kPanelWidth, height, nullptr,
                                           makeView, canvas.getX(), canvas.getY(), false);
    if (!panel)
        return;
    object_method(target, gensym("addclickscreen"), panel, nullptr, nullptr, nullptr, nullptr);
    jmenu_command_setstate(category, 1);
    if (!popover) {
        patcherbrowser_initquery(panel);
        return;
    }
    patcherview_set_visible(popover, 1);
    defer_low(panel, zov::asMethod(&firstQuery), nullptr, 0, nullptr);
}

void setCheck(t_symbol *category, bool on) { jmenu_command_setstate(category, on ? 1 : 0); }

void released(t_object *target) { object_method(target, gensym("removeclickscreen")); }

/* The row goes into the target's patcher as a drop of the dragger in the middle of the view. */
void insert(t_object *target, t_object *dragger)
{
    t_object *patcher = patcherview_get_patcher(target);
    t_jdrag *drag = patcher ? jdrag_new() : nullptr;
    if (!drag)
        return;
    jdrag_addsource(&drag->ob, dragger, nullptr);
    object_method(patcher, gensym("insertdrag"), &drag->ob, target);
}

long popup(const std::vector<t_symbol *> &items, const t_rect &below)
{
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu)
        return 0;
    jpopupmenu_setstandardstyle(menu, 0, 0, 11);
    for (size_t i = 0; i < items.size(); ++i)
        jpopupmenu_additem(menu, static_cast<int>(i + 1), items[i] ? items[i]->s_name : "", nullptr, 0, 0, nullptr);
    const int chosen = jpopupmenu_popup_belowrect(menu, below, 0);
    jpopupmenu_destroy(menu);
    return chosen;
}

} // namespace

void patcherbrowser_toggle(t_object *view, t_symbol *category)
{
    if (!view || !isPanelCategory(category))
        return;
    if (t_object *open = patcherbrowser_visiblefortarget(view)) {
        const bool same = patcherbrowser_category(open) == category;
        object_free(open);
        if (same)
            return;
    }
    openPanel(view, category);
}

long patcherbrowser_commandenabled(t_object *view, t_symbol *category)
{
    t_object *owner = nullptr;
    return isPanelCategory(category) && categoryowner_lookup(category, classNamespaceOf(view), &owner) == 0 && owner
               ? 1
               : 0;
}

void installPanelCommands()
{
    zov::view::BrowserPanelCommands commands;
    commands.toggle = &patcherbrowser_toggle;
    commands.enabled = &patcherbrowser_commandenabled;
    zov::view::setBrowserPanelCommands(commands);
    PanelSeams seams;
    seams.setCheck = &setCheck;
    seams.released = &released;
    seams.insert = &insert;
    seams.popup = &popup;
    patcherbrowser_setseams(seams);
}

} // namespace zov::browserui

/* Building a browser panel for a target view: its own patcher with the label, search field,
   results view, filter tabs, divider and details, the controller over them, the owner's base
   queries, the tabs and the first query. Shown and placed by whoever asks (the view's
   commands); the boxes are laid out for the size given. */
#include "browserui/panel/panelbuilder.h"

#include <string>

#include "browser/categoryowner.h"
#include "browserui/boxes/boxnames.h"
#include "browserui/panel/browsermodel.h"
#include "browserui/panel/patcherbrowser.h"
#include "browserui/panel/viewswitch.h"
#include "browser/ownerkit.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"

namespace zov::browserui {

// Null boxes are skipped, so a layout can be applied to a panel that has no filter tabs or lacks
// some other box.
void placeBox(t_object *box, const t_rect &r)
{
    if (!box)
        return;
    t_atom a[4];
    atom_setfloat(a, r.x);
    atom_setfloat(a + 1, r.y);
    atom_setfloat(a + 2, r.width);
    atom_setfloat(a + 3, r.height);
    object_attr_setvalueof(box, gensym("patching_rect"), 4, a);
}

// The dictionary is used up whether or not a patcher comes out, so the caller must not touch it
// afterwards. A null dictionary gives null, which lets the result of dictionary_sprintf be passed
// in unchecked.
t_object *newLockedPatcher(t_dictionary *d)
{
    if (!d)
        return nullptr;
    t_atom a;
    atom_setobj(&a, d);
    auto *patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(d);
    if (patcher)
        jpatcher_set_locked(patcher, 1);
    return patcher;
}

t_object *newUnscrolledPatcher(t_dictionary *d)
{
    t_object *patcher = newLockedPatcher(d);
    if (patcher) {
        object_attr_setlong(patcher, gensym("enablehscroll"), 0);
        object_attr_setlong(patcher, gensym("enablevscroll"), 0);
    }
    return patcher;
}

// The patcher stays the caller's when no view can be made; the settings are freed on both paths.
t_object *newPopupHolderView(t_object *patcher, t_dictionary *settings, t_object *ownerView, t_object *owner)
{
    if (!settings)
        return nullptr;
    // The settings are freed below, and an entry they owned would be freed with them; the flag
    // keeps the owner view out of that.
    if (ownerView)
        dictionary_appendobject_flags(settings, gensym("ownerview"), ownerView, DICTIONARY_ENTRY_NOT_OWNED);
    t_atom a[3];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, gensym("jpopupholder"));
    atom_setobj(a + 2, settings);
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 3, a));
    object_free(settings);
    if (view && owner)
        object_attr_setobj(view, gensym("owner"), owner);
    return view;
}

void patcherbrowser_applylayout(t_object *panel, const PanelBoxes &boxes, double width, double height)
{
    // Asking for the layout also stores the size in the panel, which panel_switchview uses to
    // place its new lists.
    const PanelLayout l = patcherbrowser_layout(panel, width, height);
    placeBox(boxes.label, l.label);
    placeBox(boxes.searchField, l.search);
    placeBox(boxes.filterTabs, l.tabs);
    placeBox(boxes.resultsView, l.results);
    placeBox(boxes.details, l.details);
    placeBox(boxes.divider, l.divider);
    if (const ViewSwitch *views = patcherbrowser_viewswitch(panel))
        placeViewSwitch(*views, 31, 36, 31, 24);
}

// Works in a fixed order: owner, patcher, view, boxes, controller, view switch, lists, layout,
// first query. Each step uses what the earlier ones made, so a step moved up finds a null pointer
// or an old size.
t_object *patcherbrowser_build(t_object *target, t_symbol *category, t_symbol *classnamespace, double width,
                               double height, PanelBoxes *made, const PanelViewMaker &makeView, double x, double y,
                               bool firstQuery)
{
    t_object *owner = nullptr;
    // Checked before anything is made, so this return has nothing to free.
    if (!category || categoryowner_lookup(category, classnamespace ? classnamespace : gensym(""), &owner) != 0 ||
        !owner)
        return nullptr;
    t_object *patcher = newLockedPatcher(dictionary_sprintf("@defrect %.2f %.2f %.2f %.2f @noedit 1 @presentation 0 "
                                                            "@enablehscroll 0 @enablevscroll 0",
                                                            x, y, width, height));
    if (!patcher)
        return nullptr;
    PanelParts parts;
    parts.patcher = patcher;
    // The view has to exist before patcherbrowser_new, which attaches the panel to it to hear when
    // it is hidden.
    if (makeView)
        parts.view = makeView(patcher);
    parts.target = target;
    parts.category = category;
    parts.classnamespace = classnamespace;
    parts.owner = owner;
    t_symbol *label = object_attr_getsym(owner, gensym("label"));
    parts.label = newobject_sprintf(patcher, "@zovclass %s @patching_rect 5 3 70 20 @fontsize 11", browserBoxClass("comment"));
    if (parts.label && label)
        object_attr_setsym(parts.label, gensym("text"), label);
    parts.searchField = newobject_sprintf(patcher, "@zovclass %s @patching_rect 94 3 100 22 @fontsize 11",
                                          browserBoxClass("searchentry"));
    // The details and the divider start off the canvas; the layout brings them in when the owner
    // has a "detailsheight" other than 0.
    parts.details = newobject_sprintf(patcher, "@zovclass %s @patching_rect -100 -100 10 10 @fontsize 11",
                                      browserBoxClass("comment"));
    parts.divider = newobject_sprintf(patcher, "@zovclass %s @patching_rect -100 -100 1 1", browserBoxClass("uvra.line"));
    t_object *panel = patcherbrowser_new(parts);
    // Until the controller exists the patcher belongs to this function and is freed here, together
    // with its boxes. From then on panel_free frees it.
    if (!panel) {
        object_free(patcher);
        return nullptr;
    }
    using ViewControlFn = long (*)(t_object *, t_symbol **, t_symbol **);
    // Owners with "viewcontrol" get the grid and list switch. It is set before the layout because
    // it makes the header taller and so moves the lists down.
    if (auto viewcontrol = zov::browser::ownerFunction<ViewControlFn>(owner, "viewcontrol")) {
        t_symbol *grid = nullptr, *list = nullptr;
        viewcontrol(owner, &grid, &list);
        patcherbrowser_setviewswitch(panel, makeViewSwitch(patcher, panel, grid ? grid->s_name : "",
                                                           list ? list->s_name : "", "viewbygrid.svg",
                                                           "viewbylist.svg"));
    }
    patcherbrowser_makelists(panel);
    // The model gets the category's base query before the panel sends its own first query.
    if (t_object *model = browsermodel_shared())
        object_method(model, gensym("basequery"), category, classnamespace ? classnamespace : gensym(""));
    // The tabs were fetched once in patcherbrowser_new, before the tab list existed; this call
    // also refreshes the list just made.
    patcherbrowser_updatefiltertabs(panel);
    const PanelBoxes boxes = patcherbrowser_boxes(panel);
    patcherbrowser_applylayout(panel, boxes, width, height);
    if (made)
        *made = boxes;
    if (firstQuery)
        patcherbrowser_initquery(panel);
    return panel;
}

} // namespace zov::browserui

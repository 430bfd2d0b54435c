/* The building of a browser panel: its patcher, boxes and controller for a target view. */
#ifndef ZOV_BROWSERUI_PANEL_PANELBUILDER_H
#define ZOV_BROWSERUI_PANEL_PANELBUILDER_H

#include <functional>

#include "data/dictionary.h"
#include "kernel/types.h"

namespace zov::browserui {

/* The boxes a built panel holds (a list may be null). */
struct PanelBoxes {
    t_object *label, *searchField, *filterTabs, *resultsView, *details, *divider;
};

/* What shows a panel's patcher: a view made for it (null: none), before the panel. */
using PanelViewMaker = std::function<t_object *(t_object *patcher)>;

/* A panel of the category for the target, its patcher width x height at (x, y), the first
   query sent unless whoever shows it sends "initquery" once it shows (a list shown nowhere has
   no row to select); null when the category has no owner. The boxes made go in *made when
   asked. */
t_object *patcherbrowser_build(t_object *target, t_symbol *category, t_symbol *classnamespace, double width,
                               double height, PanelBoxes *made = nullptr, const PanelViewMaker &makeView = {},
                               double x = 0, double y = 0, bool firstQuery = true);
/* A box-less, locked patcher made from the attribute dictionary, which it frees; null when
   none could be made. */
t_object *newLockedPatcher(t_dictionary *d);
/* The same, its canvas never scrolled: a window or popup laid out to its own size. */
t_object *newUnscrolledPatcher(t_dictionary *d);
/* A "jpopupholder" view of the patcher with the settings, which it frees; it follows the owner
   view when one is given (the view is not the dictionary's to free) and has "owner" set when
   one is given. Null when none could be made. */
t_object *newPopupHolderView(t_object *patcher, t_dictionary *settings, t_object *ownerView, t_object *owner);
/* Sets a box's "patching_rect". */
void placeBox(t_object *box, const t_rect &r);

/* The boxes the panel holds now (a switch of its view remakes its lists). */
PanelBoxes patcherbrowser_boxes(t_object *panel);

/* Places the boxes for the panel's size. */
void patcherbrowser_applylayout(t_object *panel, const PanelBoxes &boxes, double width, double height);

} // namespace zov::browserui

#endif

/* The browser panel's controller ("patcherbrowser") and the drag source of a row
   ("browserdragger"). */
#ifndef ZOV_BROWSERUI_PANEL_PATCHERBROWSER_H
#define ZOV_BROWSERUI_PANEL_PATCHERBROWSER_H

#include <vector>

#include "graphics/jgraphics.h"
#include "browserui/panel/viewswitch.h"
#include "kernel/types.h"

namespace zov::browserui {

void patcherbrowser_initclass();

/* What whatever builds a panel hands it: its patcher and view, the view it serves, its boxes,
   the category with its owner and class name space. The panel attaches to them, enters the
   table under the target, attaches to the shared model and fills its filter tabs. */
struct PanelParts {
    t_object *patcher = nullptr, *view = nullptr, *target = nullptr;
    t_object *label = nullptr, *resultsView = nullptr, *filterTabs = nullptr, *searchField = nullptr;
    t_object *details = nullptr, *divider = nullptr;
    t_symbol *category = nullptr, *classnamespace = nullptr;
    t_object *owner = nullptr;
};
t_object *patcherbrowser_new(const PanelParts &parts);

/* The lists made after the panel (they find it by the name it bound when made): the results
   view of the class the owner names ("results" when none) and, for the list, the filter-tab
   list unless the owner lays out tabs of its own. */
void patcherbrowser_makelists(t_object *panel);

/* The switch between the grid and the list (left and right), whose screens tell the panel; the
   header grows taller for it. Null when the panel has none. */
void patcherbrowser_setviewswitch(t_object *panel, const ViewSwitch &views);
const ViewSwitch *patcherbrowser_viewswitch(t_object *panel);

/* Where the panel's boxes go in a panel of the size. */
struct PanelLayout {
    t_rect label, search, tabs, results, details, divider;
    bool hasTabs = false;
};
PanelLayout patcherbrowser_layout(t_object *panel, double width, double height);

void patcherbrowser_initquery(t_object *panel);
void patcherbrowser_sendquery(t_object *panel);
void patcherbrowser_updatefiltertabs(t_object *panel);

/* The panel serving the view, or null: the view frees it when it is deactivated and shrinks
   it when it hides its slide-outs. */
t_object *patcherbrowser_visiblefortarget(t_object *view);

/* The category the panel shows (null once its patcher went). */
t_symbol *patcherbrowser_category(t_object *panel);

/* What the panel asks of the layers that show it; each may be left null. */
struct PanelSeams {
    /* The check mark of the menu command named by the category. */
    void (*setCheck)(t_symbol *category, bool on) = nullptr;
    /* A panel let go of its target: unlock the target's toolbar, take away its click screen. */
    void (*released)(t_object *target) = nullptr;
    /* Inserts the row the dragger stands for into the target's patcher. */
    void (*insert)(t_object *target, t_object *dragger) = nullptr;
    /* Shows the subcategories as a popup menu below the rectangle (screen); the item chosen
       from 1, 0 for none. */
    long (*popup)(const std::vector<t_symbol *> &items, const t_rect &below) = nullptr;
};
void patcherbrowser_setseams(const PanelSeams &seams);
const PanelSeams &patcherbrowser_seams();

} // namespace zov::browserui

#endif

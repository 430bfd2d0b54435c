/* The browser panel a view may have beside it (the browser layer's, above this one): a view
   that goes inactive while the application is in front frees its panel. Filled by the browser
   layer at start-up; until then a view has no panel. */
#ifndef ZOV_VIEW_BROWSERPANELSEAM_H
#define ZOV_VIEW_BROWSERPANELSEAM_H

#include <span>

#include "kernel/types.h"

namespace zov::view {

/* The panel serving the view, or null. */
using BrowserPanelLookup = t_object *(*)(t_object *view);
void setBrowserPanelLookup(BrowserPanelLookup lookup);

/* The view's commands named by the browser's 13 categories ("browser_objects" ... in the
   registry's order): each toggles the view's panel of that category, enabled as the layer
   says; without the layer they are disabled and do nothing. */
struct BrowserPanelCommands {
    void (*toggle)(t_object *view, t_symbol *command) = nullptr;
    long (*enabled)(t_object *view, t_symbol *command) = nullptr;
};
void setBrowserPanelCommands(const BrowserPanelCommands &commands);
/* The 13 command names, in order. */
std::span<const char *const> browserPanelCommandNames();

} // namespace zov::view

#endif

/* The browser panel a view may have beside it (the browser layer's, above this one): a view
   that goes inactive while the application is in front frees its panel. Filled by the browser
   layer at start-up; until then a view has no panel. */
#ifndef ZOV_VIEW_BROWSERPANELSEAM_H
#define ZOV_VIEW_BROWSERPANELSEAM_H

#include <cstddef>

#include "kernel/types.h"

namespace zov::view {

/* The panel serving the view, or null. */
using BrowserPanelLookup = t_object *(*)(t_object *view);
void setBrowserPanelLookup(BrowserPanelLookup lookup);

/* The commands a view answers for its panels, one per category: each toggles the view's panel
   of that category; enabled as the layer says. Names live as long as the program. Set before
   or after the view's class is made; the commands are declared once. */
struct BrowserPanelCommands {
    const char *const *names = nullptr;
    std::size_t count = 0;
    void (*toggle)(t_object *view, t_symbol *command) = nullptr;
    long (*enabled)(t_object *view, t_symbol *command) = nullptr;
};
void setBrowserPanelCommands(const BrowserPanelCommands &commands);

} // namespace zov::view

#endif

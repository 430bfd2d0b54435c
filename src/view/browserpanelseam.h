/* The browser panel a view may have beside it (the browser layer's, above this one): a view
   that goes inactive while the application is in front frees its panel. Filled by the browser
   layer at start-up; until then a view has no panel. */
#ifndef ZOV_VIEW_BROWSERPANELSEAM_H
#define ZOV_VIEW_BROWSERPANELSEAM_H

#include "kernel/types.h"

namespace zov::view {

/* The panel serving the view, or null. */
using BrowserPanelLookup = t_object *(*)(t_object *view);
void setBrowserPanelLookup(BrowserPanelLookup lookup);

} // namespace zov::view

#endif

/* The inspector windows' tab bar ("tab") and separator line ("uvra.line"). The tab bar shows
   its "tabs" as equal segments; a press selects one, sets "activetab" (notified as an
   attribute change) and calls the drag callback with the pressed tab's name and horizontal
   offset, and with a null name on release. "symbol" selects by name, "int" by index. */
#ifndef ZOV_PANELS_INSPECTOR_TABBAR_H
#define ZOV_PANELS_INSPECTOR_TABBAR_H

#include "box/jbox.h"

extern "C" {

typedef void (*t_tabdragcallback)(void *argument, t_object *tab, t_symbol *name, long offset);

void tabbar_initclass(void);
void uvraline_initclass(void);

} // extern "C"

#endif

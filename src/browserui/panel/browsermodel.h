/* The browser model: a panel's query becomes the rows its category owner accepts, announced
   to the model's clients as "results". */
#ifndef ZOV_BROWSERUI_PANEL_BROWSERMODEL_H
#define ZOV_BROWSERUI_PANEL_BROWSERMODEL_H

#include "data/dictionary.h"
#include "kernel/types.h"

namespace zov::browserui {

void browsermodel_initclass();
/* The one model the panels share, made on first use and kept until quit. */
t_object *browsermodel_shared();
/* The walk of the rows for the kept query, then the "results" notification; what the
   model's queue element runs on the main thread. */
void browsermodel_resultstep(t_object *model);
/* The last results dictionary (still the model's), or null. */
t_dictionary *browsermodel_results(t_object *model);

} // namespace zov::browserui

#endif

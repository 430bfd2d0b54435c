/* Stand-ins for the layers above the patcher model that it calls: the patcher view (records
   the notifications it gets), the editing controller (nesting transactions and the serial of
   the top undo command; the default of controllerseam.h until the editing layer starts) and
   the parameter hub (keeps the "parameters" it restored and writes them back). Their
   subsystems replace them. */
#ifndef ZOV_PATCHER_STANDINS_H
#define ZOV_PATCHER_STANDINS_H

#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/types.h"
#include "patcher/controllerseam.h"

extern "C" {
t_object *parameter_get_hub_for_patcher(t_object *patcher, long create);
}

namespace zov::patcher {

/* The stand-in hub of a patcher, kept in its extra data under "_parameter_hub"; the default
   of the parameter-hub seam (patcherseams.h) until the parameter layer installs its own. */
t_object *standInParameterHub(t_object *patcher, long create);

/* Registers "patcherview", "jpatchercontroller" and the parameter hub's class in "nobox". */
void registerStandInClasses();

/* The stand-in controller's members of the controller seam. */
ControllerSeams standInControllerSeams();

/* One undoable step inside the open transaction of a stand-in controller (the editing
   layer's commands); nothing for another controller. */
void controllerAddStep(t_object *controller);

/* The preferences the patcher model reads: "Arial" at 12, "savesingletons" on and
   "imprint_setdefaults" off. */
t_symbol *preferenceFontName();
double preferenceFontSize();
bool preferenceOn(const char *name);

/* What a stand-in view received, oldest first: "<message> <what>". */
std::vector<std::string> viewNotifications(t_object *view);

} // namespace zov::patcher

#endif

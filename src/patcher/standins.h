/* Stand-ins for the layers above the patcher model that it calls: the patcher view (records
   the notifications it gets), the editing controller (nesting transactions and the serial of
   the top undo command) and the parameter hub (keeps the "parameters" it restored and writes
   them back). Their subsystems replace them. */
#ifndef ZOV_PATCHER_STANDINS_H
#define ZOV_PATCHER_STANDINS_H

#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/types.h"

extern "C" {
t_object *jpatchercontroller_new(t_object *patcher);
t_atom_long jpatchercontroller_topserialnumber(t_object *c);
void jpatchercontroller_begintransaction_localized(t_object *c, const char *name);
void jpatchercontroller_endtransaction(t_object *c);
long jpatchercontroller_insidetransaction(t_object *c);
void jpatchercontroller_restoreundofromdictionary(t_object *c, t_dictionary *d);
void jpatchercontroller_setdefaults(t_object *c, long count, t_atom *boxes);
t_object *parameter_get_hub_for_patcher(t_object *patcher, long create);
}

namespace zov::patcher {

/* Registers "patcherview", "jpatchercontroller" and the parameter hub's class in "nobox". */
void registerStandInClasses();

/* One undoable step inside the open transaction (the editing layer's commands). */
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

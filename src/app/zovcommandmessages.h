/* The application object's menu commands (those that open windows of later layers call their
   stand-ins, app/uistandins.h) and its key-command table: the typed keys a patcher turns into
   editing commands ("definecommand", "lookupcommand" and their instructions), the
   insert-object keys, snap to grid, the start-up tour and the options-changed flag. */
#ifndef ZOV_APP_ZOVCOMMANDMESSAGES_H
#define ZOV_APP_ZOVCOMMANDMESSAGES_H

#include "app/zovobject.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The key whose command inserts the class, or null. */
t_symbol *interface_lookupinsertobj(t_symbol *classname);
/* Whether a patcher of the class namespace may run the key command's definition: 1 or 0. */
long interface_keycommand_enabled(t_atom *definition, t_symbol *name_space);

/* Set by "optionsdirty"; nothing reads it yet. */
extern char g_zov_optionsdirty;
/* The start-up tour preference: "startuptour" shows the tour while it is on (initially); the
   tour layer clears it when a tour finishes. */
extern long g_zov_startuptour;

#ifdef __cplusplus
}

namespace zov::app {

ZovMessageRows zovCommandRows();

} // namespace zov::app
#endif

#endif

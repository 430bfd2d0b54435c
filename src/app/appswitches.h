/* Small services of the application object and the exported interface: the no-loadbang-disable
   flag, the shortcut list that "shortcut" fills, and the hook for per-object diagnostic
   attributes ("zovdebug"). */
#ifndef ZOV_APP_APPSWITCHES_H
#define ZOV_APP_APPSWITCHES_H

#include <stdarg.h>

#include "kernel/types.h"
#include "zov/appswitches.h"

#ifdef __cplusplus
#include <vector>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Appends a record of the key atom and the atoms' text (as a symbol) to the shortcut list. */
void shortcut_addentry(t_atom *key, long argc, t_atom *argv);

/* The diagnostic instance's enabled byte; 0 without the "zovdebug" class or its instance. */
long zovdebug_isenabled(void);
/* Sets the named attribute of the instance (added when missing); -1 without the class, the
   instance or the enabled byte. */
t_zov_err zovdebug_setatoms(t_symbol *name, long argc, t_atom *argv);
/* The atoms of a format (atom_setformat_va) to zovdebug_setatoms; 0 when nothing is enabled. */
t_zov_err zovdebug_setformat(t_symbol *name, const char *format, ...);

#ifdef __cplusplus
}

namespace zov::app {

/* One record of the shortcut list. */
struct ShortcutEntry {
    t_atom key;
    t_symbol *message;
};
/* A copy of the list, in the order added. Main thread. */
std::vector<ShortcutEntry> shortcutEntries();

} // namespace zov::app
#endif

#endif

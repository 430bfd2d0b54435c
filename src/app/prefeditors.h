/* The preference editors: patchers kept in a folder named "preference-editors" on the search
   path, listed in a generated menu of "zov" ("listeditors") and opened by their item
   ("editor"). Main thread only. */
#ifndef ZOV_APP_PREFEDITORS_H
#define ZOV_APP_PREFEDITORS_H

#include <stdint.h>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills the menu with the folder's patchers, without suffix and with "..." after them; leaves the
   menu as it was when there is no such folder. */
void prefeditors_enumerate(t_object *menu, t_symbol *command);
/* Opens the file of a listed item, reusing a window that already shows it. */
void prefeditors_fromcmd(long id);
/* Leaves out every file whose name holds "Audio Status": -1, else 0. */
long prefeditors_filter(uint32_t type, const char *name, short path);

#ifdef __cplusplus
}
#endif

#endif

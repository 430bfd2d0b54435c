/* Small services of the application object and the exported interface: the no-loadbang-disable
   flag, the shortcut list that "shortcut" fills, and the hook for per-object diagnostic
   attributes ("zovdebug"). */
#ifndef ZOV_APPSWITCHES_H
#define ZOV_APPSWITCHES_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the flag to the low byte of value; answers the flag's address. */
char *noloadbangdisable_set(t_atom_long value);

/* The flag as a signed byte widened. */
long noloadbangdisable_get(void);

#ifdef __cplusplus
}
#endif

#endif

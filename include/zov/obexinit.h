/* Start-up of the object system: the special message records, the class and registration tables,
   and the registration of the classes of every subsystem in a fixed order, later ones being built
   from earlier ones. */
#ifndef ZOV_OBEXINIT_H
#define ZOV_OBEXINIT_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

long zov_debug_is_debugger_attached(void);

#ifdef __cplusplus
}
#endif

#endif

/* The glue framework "ZovAPI": loaded once at start-up, before every other subsystem, and handed
   the address of each installed function through its entry "fset_" + name; released as the last
   step of shut-down. */
#ifndef ZOV_GLUEBINDING_H
#define ZOV_GLUEBINDING_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void machoglue_init(void);

#ifdef __cplusplus
}
#endif

#endif

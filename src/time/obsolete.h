/* Interfaces whose services no longer exist, kept so that older external objects still load:
   each reports that it is not supported (or does nothing) and answers a fixed failure. */
#ifndef ZOV_TIME_OBSOLETE_H
#define ZOV_TIME_OBSOLETE_H

#include "kernel/types.h"
#include "zov/obsolete.h"

#ifdef __cplusplus
extern "C" {
#endif

void zovupdatechecker_init(void);
void zovupdatechecker_startcheck(void);
void *zovupdatechecker_new(void);

#ifdef __cplusplus
}
#endif

#endif

/* Interfaces whose services no longer exist, kept so that older external objects still load: each
   reports that it is not supported (or does nothing) and answers a fixed failure. */
#ifndef ZOV_OBSOLETE_H
#define ZOV_OBSOLETE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void wind_setcursor(long number);
void drawstr(void *any, ...);
void *ed_new(void *any, ...);
void ed_settext(void *any, ...);
void ed_vis(void *any, ...);

void plug_setloopfun(void *any, ...);
void CopyFromGWorld(void *any, ...);
void GWorldFromPict(void *any, ...);
void zfu_init(void);
void zfu_idle(void);

#ifdef __cplusplus
}
#endif

#endif

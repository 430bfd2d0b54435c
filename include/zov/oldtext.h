/* The old text form, the messages the patcher class answers for it and for its views, and
   scripting ("script"). */
#ifndef ZOV_OLDTEXT_H
#define ZOV_OLDTEXT_H

#include "zov/patcher.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

long jpatcher_getboxfont(t_jpatcher *x, short fontnumber, double *size, t_symbol **fontname);

#ifdef __cplusplus
}
#endif

#endif

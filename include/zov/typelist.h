/* Type lists: the four-character file types that dialogs and lookups filter by, made from
   category bits. */
#ifndef ZOV_TYPELIST_H
#define ZOV_TYPELIST_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void typelist_make(uint32_t *types, long include, short *count);

#ifdef __cplusplus
}
#endif

#endif

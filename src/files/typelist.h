/* Type lists: the four-character file types that dialogs and lookups filter by, made from
   category bits. */
#ifndef ZOV_FILES_TYPELIST_H
#define ZOV_FILES_TYPELIST_H

#include <stdint.h>
#include "zov/typelist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The most types one call can give (every category). */
enum { TYPELIST_MAX = 15 };

/* True when count is 0 or below, or the type is in the list. */
long typelist_included(uint32_t type, const uint32_t *types, short count);

#ifdef __cplusplus
}
#endif

#endif

/* Type lists: the four-character file types that dialogs and lookups filter by, made from
   category bits. */
#ifndef ZOV_TYPELIST_H
#define ZOV_TYPELIST_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TYPELIST_PATCHERS = 1,
    TYPELIST_EXTERNALS = 2,
    TYPELIST_COLLECTIVES = 4,
    TYPELIST_DEVICES = 8,
    TYPELIST_SNAPSHOTS = 16,
    TYPELIST_CODEGEN = 32,
    TYPELIST_SNIPPETS = 64
};

void typelist_make(uint32_t *types, long include, short *count);

#ifdef __cplusplus
}
#endif

#endif

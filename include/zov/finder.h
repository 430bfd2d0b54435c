/* The object-category registry: categories sorted by name without regard to case, each with its
   class names sorted the same way. "oblist" fills it and "findertest" lists it; the object
   browser will read it. */
#ifndef ZOV_FINDER_H
#define ZOV_FINDER_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kept for external code; does nothing. */
void finder_addclass(void);

#ifdef __cplusplus
}
#endif

#endif

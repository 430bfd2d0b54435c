/* The one-copy loader: documents opened from the menus of examples, extras and preference
   editors open once; asking again brings the open one forward. "onecopy" is a box class with
   no behaviour of its own that patchers may hold. */
#ifndef ZOV_FILES_ONECOPY_H
#define ZOV_FILES_ONECOPY_H

#include "object/classes.h"
#include "zov/onecopy.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers "onecopy" in "box"; once at start-up (later calls do nothing). */
void onecopy_init(void);
/* Registers the class when it is not yet, then answers a new instance. */
void *onecopy_new(void);
void onecopy_free(t_object *x);

#ifdef __cplusplus
}
#endif

#endif

/* The one-copy loader: documents opened from the menus of examples, extras and preference
   editors open once; asking again brings the open one forward. "onecopy" is a box class with
   no behaviour of its own that patchers may hold. */
#ifndef ZOV_FILES_ONECOPY_H
#define ZOV_FILES_ONECOPY_H

#include "object/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers "onecopy" in "box"; once at start-up (later calls do nothing). */
void onecopy_init(void);
/* Registers the class when it is not yet, then answers a new instance. */
void *onecopy_new(void);
void onecopy_free(t_object *x);
/* Opens the file unless a top-level window of it is open (fileload_unique with unique on),
   sends the document "vis" and answers it; null, and nothing sent, when nothing opened. */
void *onecopy_fileload(const char *name, short path);

#ifdef __cplusplus
}
#endif

#endif

/* The one-copy loader: documents opened from the menus of examples, extras and preference editors
   open once; asking again brings the open one forward. "onecopy" is a box class with no behaviour
   of its own that patchers may hold. */
#ifndef ZOV_ONECOPY_H
#define ZOV_ONECOPY_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the file unless a top-level window of it is open (fileload_unique with unique on),
   sends the document "vis" and answers it; null, and nothing sent, when nothing opened. */
void *onecopy_fileload(const char *name, short path);

#ifdef __cplusplus
}
#endif

#endif

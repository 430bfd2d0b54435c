/* Start-up folders ("init" and "extensions", in the application's own folders and in every
   package), single-document mode (an application bundle that carries its own collective) and the
   application version start-up records. */
#ifndef ZOV_STARTUPFOLDERS_H
#define ZOV_STARTUPFOLDERS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void collective_load(void);

#ifdef __cplusplus
}
#endif

#endif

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

/* The box's scripting name into name: 0; -1 for a null box or name. */
long patcher_boxname(t_object *patcher, t_object *box, t_symbol **name);

#ifdef __cplusplus
}
#endif

#endif

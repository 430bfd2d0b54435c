/* The patcher document: one patcher with its boxes, cords and views, its dictionary form, saving,
   making boxes through "newobject", its notifications and the exported accessors. */
#ifndef ZOV_PATCHER_H
#define ZOV_PATCHER_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

long ispatcher(t_object *o);
long isnewex(t_object *o);
long isbpatcher(t_object *o);

/* The object's next subpatcher after *index (from 0), or null; *index advances. */
void *object_subpatcher(t_object *o, long *index, void *arg);
void patcher_eachdo(method fn, void *arg);

#ifdef __cplusplus
}
#endif

#endif

/* The object maker "#N": one static object whose messages are class names and whose methods make
   objects, for the older patcher file form (its "#N" lines) and for newinstance. */
#ifndef ZOV_OBJECTMAKER_H
#define ZOV_OBJECTMAKER_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void *newinstance(t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif

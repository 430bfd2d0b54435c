/* The parameter object ("param_object" in "nobox"): the hidden companion of a user-interface
   object whose parameter mode is on. */
#ifndef ZOV_PARAMOBJECT_H
#define ZOV_PARAMOBJECT_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

long object_parameter_is_in_Uvra(t_object *x);
long object_parameter_is_automated(t_object *owner);
long object_parameter_current_to_initial(t_object *owner);

long object_parameter_is_in_zovtilde(t_object *x);

#ifdef __cplusplus
}
#endif

#endif

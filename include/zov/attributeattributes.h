/* Attributes of attributes: an attribute record is an object, so it can carry attributes of its
   own (label, style, default, frozen, disabled ...). */
#ifndef ZOV_ATTRIBUTEATTRIBUTES_H
#define ZOV_ATTRIBUTEATTRIBUTES_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces argument references (the prefix and a digit) in the atoms by the arguments of the
   patcher holding the object; -1 when the object is in no patcher. */
t_zov_err object_replaceargs(t_object *x, long argc, t_atom *argv, char prefix, char keep);

#ifdef __cplusplus
}
#endif

#endif

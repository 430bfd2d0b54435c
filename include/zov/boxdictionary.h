/* A box's dictionary form: what a box writes into the patcher's "boxes" when sent
   "appendtodictionary", leaving out what is at its default or inherited from its style. */
#ifndef ZOV_BOXDICTIONARY_H
#define ZOV_BOXDICTIONARY_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

long jbox_isdefaultattribute(t_object *o, t_symbol *name);

#ifdef __cplusplus
}
#endif

#endif

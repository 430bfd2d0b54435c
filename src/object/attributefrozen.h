/* Whether an object's attribute is frozen: its value is kept with the object even when it is
   not dirty. */
#ifndef ZOV_OBJECT_ATTRIBUTEFROZEN_H
#define ZOV_OBJECT_ATTRIBUTEFROZEN_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero when the attribute-attribute "frozen" of the object's attribute is non-zero. */
long object_attr_frozen(t_object *x, t_symbol *attrname);

#ifdef __cplusplus
}
#endif

#endif

/* The attribute API that code, boxes and editors use every day: typed forms for single values
   and arrays, the dirty mark, and setting attributes from "@" creation arguments. */
#ifndef ZOV_OBJECT_ATTRIBUTEAPI_H
#define ZOV_OBJECT_ATTRIBUTEAPI_H

#include "kernel/types.h"
#include "zov/attributeapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Single values. The getters answer 0 (0.0, null) for a missing attribute, an empty value or
   a null argument; the setters answer -1 for a null object or name, else what
   object_attr_setvalueof answers (-1 for a missing attribute). */

/* Arrays. The getters copy at most max values and answer how many values the attribute
   yielded, which can be more than were copied; 0 for a failed read or a null argument. The
   setters answer -1 for a null object, name or array, else what object_attr_setvalueof
   answers. Chars set as arrays are bytes, 0 to 255. */

/* The dirty mark, used inside the program only: set by object_attr_setvalueof, read per
   attribute (0 when there is no such attribute) and cleared for all of an object's
   attributes at once. */
long object_attr_getdirty(t_object *x, t_symbol *attrname);
void object_attr_cleanall(t_object *x);

#ifdef __cplusplus
}

namespace zov {

/* object_attr_setvalueof for attr, which the caller has just had from object_attr_get(x,
   attrname): the same set and notifications, without finding the attribute again. */
t_zov_err setAttributeOfItsOwn(t_object *x, t_symbol *attrname, t_object *attr, long argc, t_atom *argv);

} // namespace zov
#endif

#endif

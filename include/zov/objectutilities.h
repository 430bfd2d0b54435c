/* Small utilities of the object system: symbol ordering and quotes, the store flags that tell the
   freeing code what to purge, announcing an attribute change without a change, and the setter
   that hands an attribute's value to a typed method. */
#ifndef ZOV_OBJECTUTILITIES_H
#define ZOV_OBJECTUTILITIES_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sorts the symbols in place by their text: 0; -1 when the sort cannot be made, -2 for a null
   array with a positive count. */
t_zov_err symbolarray_sort(long ac, t_symbol **av);

/* Notifies "attr_modified" for the attribute without changing it: the notification's answer,
   or -1 when the object has no such attribute. */
t_zov_err object_attr_touch(t_object *x, t_symbol *attrname);

/* Touches every attribute named in the text (at most 256 names); answers -1. */
t_zov_err object_attr_touch_parse(t_object *x, const char *attrnames);

/* Obsolete: only warns. Its arguments are ignored. */
void object_obex_quickref(void *x, ...);

t_zov_err attr_typedfun_set(void *x, t_object *attr, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif

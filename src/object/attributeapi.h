/* The attribute API that code, boxes and editors use every day: typed forms for single values
   and arrays, the dirty mark, and setting attributes from "@" creation arguments. */
#ifndef ZOV_OBJECT_ATTRIBUTEAPI_H
#define ZOV_OBJECT_ATTRIBUTEAPI_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Single values. The getters answer 0 (0.0, null) for a missing attribute, an empty value or
   a null argument; the setters answer -1 for a null object or name, else what
   object_attr_setvalueof answers (-1 for a missing attribute). */
t_atom_long object_attr_getlong(void *x, t_symbol *s);
t_zov_err object_attr_setlong(void *x, t_symbol *s, t_atom_long c);
t_atom_float object_attr_getfloat(void *x, t_symbol *s);
t_zov_err object_attr_setfloat(void *x, t_symbol *s, t_atom_float c);
t_symbol *object_attr_getsym(void *x, t_symbol *s);
t_zov_err object_attr_setsym(void *x, t_symbol *s, t_symbol *c);
t_object *object_attr_getobj(void *x, t_symbol *s);
t_zov_err object_attr_setobj(void *x, t_symbol *s, t_object *o);
/* Chars are signed: the getter narrows to 8 bits with sign, the setter sign-extends. */
char object_attr_getchar(void *x, t_symbol *s);
t_zov_err object_attr_setchar(void *x, t_symbol *s, char c);

/* Arrays. The getters copy at most max values and answer how many values the attribute
   yielded, which can be more than were copied; 0 for a failed read or a null argument. The
   setters answer -1 for a null object, name or array, else what object_attr_setvalueof
   answers. Chars set as arrays are bytes, 0 to 255. */
long object_attr_getlong_array(void *x, t_symbol *s, long max, t_atom_long *vals);
t_zov_err object_attr_setlong_array(void *x, t_symbol *s, long count, t_atom_long *vals);
long object_attr_getchar_array(void *x, t_symbol *s, long max, unsigned char *vals);
t_zov_err object_attr_setchar_array(void *x, t_symbol *s, long count, const unsigned char *vals);
long object_attr_getfloat_array(void *x, t_symbol *s, long max, float *vals);
t_zov_err object_attr_setfloat_array(void *x, t_symbol *s, long count, float *vals);
long object_attr_getdouble_array(void *x, t_symbol *s, long max, double *vals);
t_zov_err object_attr_setdouble_array(void *x, t_symbol *s, long count, double *vals);
long object_attr_getsym_array(void *x, t_symbol *s, long max, t_symbol **vals);
t_zov_err object_attr_setsym_array(void *x, t_symbol *s, long count, t_symbol **vals);

/* "@" creation arguments: the index of the first symbol that begins with "@" (the count when
   there is none), and the setting of every attribute they name. */
long attr_args_offset(short ac, t_atom *av);
void attr_args_process(void *x, short ac, t_atom *av);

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

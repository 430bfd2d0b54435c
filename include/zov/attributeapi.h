/* The attribute API that code, boxes and editors use every day: typed forms for single values and
   arrays, the dirty mark, and setting attributes from "@" creation arguments. */
#ifndef ZOV_ATTRIBUTEAPI_H
#define ZOV_ATTRIBUTEAPI_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}
#endif

#endif

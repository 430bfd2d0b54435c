/* The object parameter interface: what a user-interface object (the owner) and loadable code call
   to make the owner a parameter, to keep its value and its parameter's value one, and to read and
   write its parameter's settings. */
#ifndef ZOV_OBJECTPARAMETER_H
#define ZOV_OBJECTPARAMETER_H

#include "zov/classes.h"
#include "zov/dictionary.h"
#include "zov/geometry.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a parameter notification carries: the property and its atoms. */
typedef struct _parameter_notify_data {
    long property;
    long count;
    t_atom *atoms;
} t_parameter_notify_data;

void parameter_default_int(t_object *x, t_atom_long n);
void parameter_default_float(t_object *x, double f);
void parameter_default_anything(t_object *x, t_symbol *message, long count, t_atom *atoms);
long class_parameter_addmethod(t_class *c, method m, const char *name, long flags, ...);

/* Owner side */
long object_parameter_init(t_object *x, long type);
long object_parameter_dictionary_process(t_object *x, t_dictionary *d);
long object_parameter_free(t_object *x);
long object_parameter_is_initialized(t_object *x);
long object_parameter_wants_focus(t_object *x);
long object_parameter_color_get(t_object *x, t_symbol *name, t_jrgba *colour);

/* Values */
long object_parameter_value_set(t_object *x, long mode, double *norm, double *real, char flag);
long object_parameter_value_get(t_object *x, long source, long domain, double *out);
t_zov_err object_parameter_value_getvalueof(t_object *x, long *count, t_atom **atoms);
long object_parameter_value_setvalueof(t_object *x, long count, t_atom *atoms, char flag);
long object_parameter_value_setvalueof_nonotify(t_object *x, long count, t_atom *atoms, char flag);
long object_parameter_value_changed(t_object *x, char flag);
long object_parameter_value_changed_nonotify(t_object *x, char flag);
long object_parameter_string_get(t_object *x, char **text, double v);
long object_parameter_stringtovalue(t_object *x, double *value, const char *text);
long object_parameter_getinfo(t_object *x, long property, long *count, t_atom **atoms);
long object_parameter_setinfo(t_object *x, long property, long count, t_atom *atoms);
long object_parameter_notify(t_object *x, t_symbol *s, t_symbol *msg, void *sender, void *data,
                             t_parameter_notify_data *info);

long object_parameter_is_parameter(t_object *x);
t_atom_long object_parameter_get_order(t_object *x);

#ifdef __cplusplus
}
#endif

#endif

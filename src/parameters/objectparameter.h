/* The object parameter interface: what a user-interface object (the owner) and loadable code
   call to make the owner a parameter, to keep its value and its parameter's value one, and to
   read and write its parameter's settings. Owners of classes registered in "box" with
   "getvalueof" and "setvalueof" get this without code of their own. */
#ifndef ZOV_PARAMETERS_OBJECTPARAMETER_H
#define ZOV_PARAMETERS_OBJECTPARAMETER_H

#include "data/dictionary.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "parameters/paramobject.h"
#include "patcher/patchertypes.h"
#include "zov/objectparameter.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of class_parameter_addmethod. */
enum {
    PARAM_METHOD_PRE = 0x1,
    PARAM_METHOD_POST = 0x2,
    PARAM_METHOD_REPLACEMENT = 0x4,
    PARAM_METHOD_PLAIN = 0x8000
};

/* Class methods */
method class_parameter_get_override_method_for_name(t_symbol *name);
void parameter_default_bang(t_object *x);
void parameter_get_methods(t_object *x, t_symbol *message, char enabled, method *real, method *pre, method *post);
long parameter_default_anything_post(t_object *x, t_symbol *message, long count, t_atom *atoms);

/* Owner side */
t_dictionary *object_parameter_do_dictionary_process(t_object *x, t_dictionary *d);
t_param_object *object_parameter_lookup(t_object *x, long create);
t_zov_err object_parameter_enable_get(t_object *x, void *attr, long *count, t_atom **atoms);
t_zov_err object_parameter_enable_set(t_object *x, void *attr, long count, t_atom *atoms);
long object_parameter_enable(t_object *x, t_param_object *parameter);
void object_parameter_add_dummy_attrs(t_object *x);
void object_parameter_add_dummy_attr(t_object *x, t_object *valueattr, t_symbol *name);
void object_parameter_remove_dummy_attrs(t_object *x);
t_zov_err object_parameter_dummy_attr_get(t_object *x, t_object *attr, long *count, t_atom **atoms);
t_zov_err object_parameter_dummy_attr_set(t_object *x, t_object *attr, long count, t_atom *atoms);
t_param_object *object_parameter_getparameter(t_object *attr);
t_zov_err object_parameter_path_get(t_object *valueattr, void *attr, long *count, t_atom **atoms);
t_zov_err object_parameter_path_set(t_object *valueattr, void *attr, long count, t_atom *atoms);
t_object *parameter_jpatcher_get_box(t_object *patcher, long *viaassoc);

/* Values */
long object_parameter_value_do_setvalueof(t_object *x, long count, t_atom *atoms, long nonotify, char flag);
long object_parameter_do_value_changed(t_object *x, long nonotify, char flag);
t_zov_err object_valueof_get(t_object *owner, t_object *attr, long *count, t_atom **atoms);
t_zov_err object_valueof_set(t_object *owner, t_object *attr, long count, t_atom *atoms);
long param_object_set_automation_value(t_param_object *parameter, double value);
void object_parameter_uvra_gesture_begin(t_object *device);
void object_parameter_uvra_gesture_begin_def(t_object *device);
/* The host device's context menu for an automated parameter: its items (the device's answer) and
   the chosen action. */
long object_parameter_getcontextmenuitems(t_object *object, void **items, long a, long b, long c);
void object_parameter_contextaction(t_object *object, long action);
/* The items a locked box's menu starts with: the device answers "contextmenu_items" with the
   count in the first out value and writes the items and their check flags into the two arrays
   handed after it (a and c; b, a texts array, is not offered). The count is clamped to room. */
long object_parameter_boxmenuitems(t_object *object, t_symbol **items, char *checks, long room);
long object_parameter_is_in_endrestorepreset(t_object *object);

/* Numbered properties */
enum { PARAM_PROPERTY_DEVICESTATE = 35 };

#ifdef __cplusplus
}
#endif

#endif

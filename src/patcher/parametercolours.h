/* The named default colours of class attributes that the parameter layer reads: a class
   registers, for an attribute, the name of the parameter colour ("surface_bg", "control_fg"...)
   that stands for its default. */
#ifndef ZOV_PATCHER_PARAMETERCOLOURS_H
#define ZOV_PATCHER_PARAMETERCOLOURS_H

#include "kernel/types.h"
#include "object/classes.h"
#include "zov/parametercolours.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The colour name registered for the class's attribute, or null. */
t_symbol *class_parameter_get_default_color(t_class *c, t_symbol *attrname);
/* Calls fn(class, attribute name, colour name, arg) for every registration, oldest first. */
void class_parameter_default_colors_walk(void (*fn)(t_class *c, t_symbol *attrname, t_symbol *colorname, void *arg),
                                         void *arg);

#ifdef __cplusplus
}
#endif

#endif

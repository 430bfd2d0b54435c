/* The named default colours of class attributes that the parameter layer reads: a class
   registers, for an attribute, the name of the parameter colour ("surface_bg", "control_fg"...)
   that stands for its default. */
#ifndef ZOV_PARAMETERCOLOURS_H
#define ZOV_PARAMETERCOLOURS_H

#include "zov/classes.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void class_parameter_register_default_color(t_class *c, t_symbol *attrname, t_symbol *colorname);

#ifdef __cplusplus
}
#endif

#endif

/* What the object system needs of the parameter, documentation and external-binding subsystems.
   */
#ifndef ZOV_NEIGHBOURSERVICES_H
#define ZOV_NEIGHBOURSERVICES_H

#include "zov/classes.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Parameters */
void class_parameter_init(t_class *c);
void *object_refpage_get_class_info_fromclassname(t_symbol *classname);

#ifdef __cplusplus
}
#endif

#endif

/* Tests on one attribute of an object that decide what resetting it to its defaults touches:
   whether the box keeps it, whether it has a default, and whether that default is part of the
   object's look. Each answers 0 for a missing object, attribute or name. */
#ifndef ZOV_OBJECT_ATTRIBUTEDEFAULTS_H
#define ZOV_OBJECT_ATTRIBUTEDEFAULTS_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the attribute-attribute "jboxattr" is non-zero (the box, not its object, keeps it). */
long object_attr_jboxattr(t_object *x, t_symbol *attrname);
/* 1 when the attribute has a "default" or a "defaultname" attribute-attribute. */
long object_attr_hasdefault(t_object *x, t_symbol *attrname);
/* 1 when the attribute has an "appearance_default" attribute-attribute. */
long object_attr_appearancedefault(t_object *x, t_symbol *attrname);

#ifdef __cplusplus
}
#endif

#endif

/* Styles as data: the class "style" (named sets of attribute values), the style tables and lookup
   by name, a style's dictionary form, merging a patcher's "styles" with renames, equality and
   unique names, the global style; the inherited-attribute table ("inheritab") and the style-aware
   getter and setter through which an object reads what it does not set itself (object, its style
   and the style's parents, its patcher, the patcher's style, the global style). */
#ifndef ZOV_STYLE_H
#define ZOV_STYLE_H

#include "zov/classes.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Class side of style attributes */
void class_attr_setstyle(t_class *c, const char *name);
void class_addstyleattr(t_class *c);
void class_attr_stylemap(t_class *c, const char *attr, const char *key);
void class_attr_style_alias(t_class *c, const char *target, const char *alias, long legacy);
t_symbol *object_attr_stylemapname(t_object *o, t_symbol *attr);
t_symbol *object_attr_attrname_forstylemap(t_object *o, t_symbol *key);
long object_attr_getinherited(t_object *o, t_symbol *attr);
void object_attr_setinherited(t_object *o, t_symbol *attr, long on, long notify);

#ifdef __cplusplus
}
#endif

#endif

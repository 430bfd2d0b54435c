/* Fill attributes: a colour attribute whose full value is a fill dictionary (a plain colour or a
   two-colour linear gradient), with the attributes a fill brings along, reading and writing fills
   through the style chain, saving them as "<attr>_<key>" entries, and the painter's fill record
   (`t_fillspec`) made from a fill dictionary. */
#ifndef ZOV_FILL_H
#define ZOV_FILL_H

#include "zov/classes.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Class side: makes name a fill (flags bit 0: "jsave" also writes the fills). The class must
   make it a style attribute too. */
void class_attr_setfill(t_class *c, const char *name, long flags);
long object_attr_getfill(t_object *o, t_symbol *attr);

/* One entry of the fill, written on the main thread. */
void object_style_setfillattribute(t_object *o, t_symbol *attr, t_symbol *key, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif

/* How the inspector classifies one attribute of one object: whether it may be shown at all,
   whether several objects can share it, whether it is a parameter setting, which editor it
   needs, its label and its value as text. Each test answers 0 for a missing attribute. */
#ifndef ZOV_PANELS_INSPECTOR_ATTRIBUTEINSPECTION_H
#define ZOV_PANELS_INSPECTOR_ATTRIBUTEINSPECTION_H

#include "kernel/types.h"
#include "object/attributedefaults.h"
#include "object/attributefrozen.h"

extern "C" {

long object_attr_inspectable(t_object *x, t_symbol *attrname);
long object_attr_unique(t_object *x, t_symbol *attrname);
long object_attr_saveable(t_object *x, t_symbol *attrname);
t_symbol *object_attr_getlabel(t_object *x, t_symbol *attrname);
long object_attr_isparam(t_object *x, t_symbol *attrname);
long object_attr_params_purgeable(t_object *x, t_symbol *attrname);
/* 0 not numeric, 1 integer, 2 floating point. */
long object_attr_numeric(t_object *x, t_symbol *attrname);
t_symbol *object_attr_geteditortype(t_object *x, t_symbol *attrname);
/* The value (or, with frozen set, the frozen value) as text in a new buffer the caller frees
   with sysmem_freeptr, an empty one when there is no value. */
t_zov_err object_attr_gettext(t_object *x, t_symbol *attrname, long *textsize, char **text);
t_zov_err object_attr_gettext_frozen(t_object *x, t_symbol *attrname, long frozen, long *textsize, char **text);
/* 1 when the frozen and the current value are equal atom for atom; 0 when either cannot be
   read or they differ. */
long frozen_comparevalue(t_object *x, t_symbol *attrname);

/* The class name of an object; the name shown for it (its class's "helpname" answer, else the
   class name), asked of a box's inner object when innerobject is set and the box lets it. */
t_symbol *jinspector_classname(t_object *x);
t_symbol *jinspector_objectname(t_object *x, long innerobject);

} // extern "C"

namespace zov::inspector {

/* An attribute-attribute of the object's attribute read as a symbol; null when absent. */
t_symbol *attributeSymbol(t_object *x, t_symbol *attrname, const char *which);
/* A label as the inspector shows it: one stored between double quotes (how a label with
   blanks is kept as one word, mayquote's form) without them. */
t_symbol *shownLabel(t_symbol *label);

} // namespace zov::inspector

#endif

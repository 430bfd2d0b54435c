/* Attributes of attributes: an attribute record is an object, so it can carry attributes of its
   own (label, style, default, frozen, disabled ...). A class attribute's attribute-attributes
   are shared by every instance; to change one for a single object the attribute is first made
   local to it (cloned into the object's own table). Also the constructors of attributes that
   start with a value, freezing, disabling and hiding, the obsolete-attribute accessors and the
   replacement of argument references by a patcher's arguments. */
#ifndef ZOV_OBJECT_ATTRIBUTEATTRIBUTES_H
#define ZOV_OBJECT_ATTRIBUTEATTRIBUTES_H

#include "kernel/messagebuffer.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "zov/attributeattributes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Adding attribute-attributes: to a class attribute (shared by every instance) or to an
   object's own copy of the attribute. 0; -1 when the attribute is missing or the record cannot
   be made. */

/* Reading and writing attribute-attributes. */
t_atom_long object_attr_attr_getlong(t_object *x, t_symbol *attrname, t_symbol *attrname2);

/* Freezing, disabling, hiding. */
t_zov_err object_attr_freeze(t_object *x, t_symbol *attrname, long freeze);
t_zov_err object_attr_getvalueof_frozen(t_object *x, t_symbol *attrname, long onlyfrozen, long *argc,
                                        t_atom **argv);

#ifdef __cplusplus
}

namespace zov::attributes {

/* Keeps the object system's attribute-attribute seams (sticky tables, "overridden" method
   objects, the "style" of an attribute) pointing here. */
void installAttributeAttributes();

} // namespace zov::attributes
#endif

#endif

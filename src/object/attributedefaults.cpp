/*
 * Answers yes-or-no questions about one attribute by reading its attribute-attributes, either for
 * their value or just for their presence.
 */
#include "object/attributedefaults.h"

#include "kernel/symbols.h"
#include "object/attributeattributes.h"

namespace {

// Presence alone counts, whatever the value: a "default" that holds 0 still answers true.
bool hasAttrAttr(t_object *x, t_symbol *attrname, const char *name)
{
    return x && attrname && object_attr_attr_get(x, attrname, gensym(name)) != nullptr;
}

} // namespace

extern "C" {

long object_attr_jboxattr(t_object *x, t_symbol *attrname)
{
    if (!x || !attrname)
        return 0;
    return object_attr_attr_getlong(x, attrname, gensym("jboxattr")) != 0 ? 1 : 0;
}

long object_attr_hasdefault(t_object *x, t_symbol *attrname)
{
    return hasAttrAttr(x, attrname, "default") || hasAttrAttr(x, attrname, "defaultname") ? 1 : 0;
}

long object_attr_appearancedefault(t_object *x, t_symbol *attrname)
{
    return hasAttrAttr(x, attrname, "appearance_default") ? 1 : 0;
}

} // extern "C"

/*
 * Turns the "frozen" attribute of an object's attribute into 1 or 0, with 0 for null arguments.
 */
#include "object/attributefrozen.h"

#include "kernel/symbols.h"
#include "object/attributeattributes.h"

extern "C" long object_attr_frozen(t_object *x, t_symbol *attrname)
{
    if (!x || !attrname)
        return 0;
    return object_attr_attr_getlong(x, attrname, gensym("frozen")) != 0 ? 1 : 0;
}

/*
 * Finds a table by the symbol it is bound to and passes requests on to it as messages; when no
 * table is found, the functions return ZOV_ERR_GENERIC and leave the caller's handle and size
 * untouched.
 */
#include "objects/tables.h"

#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"

namespace {

// Other kinds of object can be bound to the same symbol, so the class name is checked too.
t_object *tableNamed(t_symbol *name)
{
    static t_symbol *const tabledata = gensym("tabledata");
    t_object *x = name ? zov::symbol_bound_object(name) : nullptr;
    return x && object_classname(x) == tabledata ? x : nullptr;
}

} // namespace

extern "C" t_zov_err table_get(t_symbol *name, t_atom_long ***handle, long *size)
{
    t_object *table = tableNamed(name);
    if (!table)
        return ZOV_ERR_GENERIC;
    object_method(table, gensym("gettabhandle"), handle);
    object_method(table, gensym("getsize"), size);
    return ZOV_ERR_NONE;
}

extern "C" t_zov_err table_dirty(t_symbol *name)
{
    t_object *table = tableNamed(name);
    if (!table)
        return ZOV_ERR_GENERIC;
    object_notify(table, gensym("modified"), nullptr);
    return ZOV_ERR_NONE;
}

extern "C" long tabfromhandle(t_atom_long **, long) { return 0; }

extern "C" void *qpicture_new(t_symbol *, long, t_atom *)
{
    return object_new(gensym("nobox"), gensym("picture"));
}

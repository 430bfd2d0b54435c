#include "object/commands.h"

#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/classinternals.h"
#include "object/objects.h"

using zov::object::function_cast;

namespace {

using CommandFunction = t_zov_err (*)(t_object *, t_symbol *, long, t_atom *, t_atom *);
using EnablerFunction = long (*)(t_object *, t_symbol *);

t_symbol *commandTableKey()
{
    static t_symbol *const key = gensym("commandtab");
    return key;
}

t_symbol *enablerTableKey()
{
    static t_symbol *const key = gensym("enablertab");
    return key;
}

/* The class of an object of this object system; classic objects have no extra table. */
t_class *classOf(t_object *x)
{
    if (!x || !x->o_messlist || !zov::object::isObexObject(x))
        return nullptr;
    return object_class(x);
}

t_hashtab *tableOf(t_class *c, t_symbol *key)
{
    return static_cast<t_hashtab *>(class_extra_lookup(c, key));
}

/* The table under key in the class's extra table, made read-only on first use. A read-only
   table is read without locking; stores into it are still taken, which is how a later
   declaration of the same command replaces the earlier one while the class is set up. */
t_hashtab *tableMadeOnFirstUse(t_class *c, t_symbol *key)
{
    if (t_hashtab *table = tableOf(c, key))
        return table;
    t_hashtab *table = hashtab_new(0);
    if (!table)
        return nullptr;
    if (class_extra_store(c, key, &table->ob) != ZOV_ERR_NONE) {
        object_free(table);
        return nullptr;
    }
    hashtab_readonly(table, 1);
    return table;
}

/* Functions are kept as plain data: replacing one frees nothing. */
t_zov_err storeFunction(t_hashtab *table, t_symbol *name, method fn)
{
    return hashtab_storeflags(table, name, reinterpret_cast<t_object *>(fn), OBJ_FLAG_DATA);
}

t_zov_err lookupFunction(t_object *x, t_symbol *key, t_symbol *name, method *fn)
{
    if (!x || !name || !fn)
        return ZOV_ERR_INVALID_PTR;
    *fn = nullptr;
    t_hashtab *table = tableOf(classOf(x), key);
    if (!table)
        return ZOV_ERR_GENERIC;
    t_object *value = nullptr;
    t_zov_err result = hashtab_lookup(table, name, &value);
    *fn = reinterpret_cast<method>(value);
    return result;
}

} // namespace

extern "C" {

t_zov_err class_addcommand(t_class *c, method cmd, method enabler, method handler, const char *cmdname)
{
    if (!c || !cmd || !cmdname)
        return ZOV_ERR_INVALID_PTR;
    t_hashtab *commands = tableMadeOnFirstUse(c, commandTableKey());
    t_hashtab *enablers = tableMadeOnFirstUse(c, enablerTableKey());
    if (!commands || !enablers)
        return ZOV_ERR_GENERIC;
    class_addmethod(c, handler ? handler : cmd, cmdname, ATOM_VARLIST_RESULT, 0);
    t_symbol *name = gensym(cmdname);
    if (storeFunction(commands, name, cmd) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    if (enabler && storeFunction(enablers, name, enabler) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    return ZOV_ERR_NONE;
}

t_zov_err object_getcommand(t_object *x, t_symbol *cmdname, method *cmd)
{
    return lookupFunction(x, commandTableKey(), cmdname, cmd);
}

t_zov_err object_getenabler(t_object *x, t_symbol *cmdname, method *enabler)
{
    return lookupFunction(x, enablerTableKey(), cmdname, enabler);
}

long object_commandenabled(t_object *x, t_symbol *cmdname)
{
    method enabler = nullptr;
    if (object_getenabler(x, cmdname, &enabler) != ZOV_ERR_NONE || !enabler)
        return 0;
    return function_cast<EnablerFunction>(enabler)(x, cmdname);
}

t_zov_err object_handlecommand(t_object *x, t_symbol *cmdname, long argc, t_atom *argv, t_atom *rv)
{
    method cmd = nullptr;
    if (object_getcommand(x, cmdname, &cmd) != ZOV_ERR_NONE || !cmd)
        return ZOV_ERR_NONE;
    return function_cast<CommandFunction>(cmd)(x, cmdname, argc, argv, rv);
}

} // extern "C"

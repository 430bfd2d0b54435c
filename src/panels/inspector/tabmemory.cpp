#include "panels/inspector/tabmemory.h"

#include <map>

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"

namespace {

t_class *g_symobjClass = nullptr; /* made once on the main thread */

/* Class name -> tab name; main thread only, for the process. */
std::map<t_symbol *, t_symbol *> &classTabs()
{
    static std::map<t_symbol *, t_symbol *> tabs;
    return tabs;
}

} // namespace

namespace zov::inspector {

t_symbol *classTab(t_symbol *classname)
{
    auto found = classTabs().find(classname);
    return found == classTabs().end() ? nullptr : found->second;
}

} // namespace zov::inspector

extern "C" {

void symobj_initclass(void)
{
    if (!g_symobjClass)
        g_symobjClass = class_new("symobj", nullptr, nullptr, sizeof(t_symobj), nullptr, 0, 0);
}

void objectlist_savetabpreference(t_objectlist *list, t_symbol *tabname)
{
    if (!tabname)
        return;
    if (t_symbol *classname = objectlist_classname(list))
        classTabs()[classname] = tabname;
    if (objectlist_count(list) != 1)
        return;
    symobj_initclass();
    auto *holder = static_cast<t_symobj *>(object_alloc(g_symobjClass));
    if (!holder)
        return;
    holder->tabname = tabname;
    /* The store frees the holder it replaces and, with the object, the last one. */
    if (object_obex_store(objectlist_getfirst(list), gensym("inspector_tab"), &holder->ob) != ZOV_ERR_NONE)
        object_free(holder);
}

t_zov_err object_obex_lookup_symbol(t_object *x, t_symbol *key, t_symbol **s)
{
    if (!s)
        return ZOV_ERR_GENERIC;
    *s = nullptr;
    t_object *found = nullptr;
    if (!x || object_obex_lookup(x, key, &found) != ZOV_ERR_NONE || !found || !g_symobjClass ||
        object_class(found) != g_symobjClass)
        return ZOV_ERR_GENERIC;
    *s = reinterpret_cast<t_symobj *>(found)->tabname;
    return ZOV_ERR_NONE;
}

} // extern "C"

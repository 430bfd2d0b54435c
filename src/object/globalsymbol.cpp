/* Records are keyed on the exact name and class pair; one recursive region guards the registry,
   and notifications are sent under it. */

#include "object/globalsymbol.h"

#include <map>
#include <utility>

#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"

namespace {

/* Records are keyed on the exact (name, class name) pair: joining the two into one text
   would let ("a_b", "c") and ("a", "b_c") share a record and hand out a thing of the wrong
   class. */
using Key = std::pair<t_symbol *, t_symbol *>;

// Set last in globalsymbol_initclass, so a non-null value also means that the region, the registry
// and both message symbols exist.
t_class *g_class = nullptr;
t_critical g_region = nullptr;           /* guards g_registry */
std::map<Key, t_globalsymbol *> *g_registry = nullptr;
t_symbol *g_binding = nullptr;
t_symbol *g_unbinding = nullptr;

// Locks nest: globalsymbol_reference holds one while globalsymbol_new takes another on the same
// thread, which is why the region has to be recursive.
class RegistryLock {
public:
    RegistryLock() { critical_enter(g_region); }
    ~RegistryLock() { critical_exit(g_region); }
    RegistryLock(const RegistryLock &) = delete;
    RegistryLock &operator=(const RegistryLock &) = delete;
};

// The caller holds the region, and keeps holding it for as long as it uses the record.
t_globalsymbol *find(t_symbol *name, t_symbol *classname)
{
    auto it = g_registry->find(Key(name, classname));
    return it == g_registry->end() ? nullptr : it->second;
}

bool usable(const char *name) { return g_class && name && *name; }

// A record lives while it is referenced or has a thing bound. For example, a reference before any
// bind makes a record with count 1 and no thing; bind and unbind set and clear the thing, and the
// record stays because the count is still 1; the dereference brings it to 0 and frees it.
void freeWhenUnused(t_globalsymbol *record)
{
    if (record->refcount <= 0 && !record->thing)
        object_free(record);
}

} // namespace

extern "C" {

void globalsymbol_initclass(void)
{
    if (g_class)
        return;
    t_class *c = class_new("globalsymbol", nullptr, zov::asMethod(&globalsymbol_free), sizeof(t_globalsymbol),
                           nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&globalsymbol_getname), "getname", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    critical_new(&g_region);
    g_registry = new std::map<Key, t_globalsymbol *>();
    g_binding = gensym("globalsymbol_binding");
    g_unbinding = gensym("globalsymbol_unbinding");
    g_class = c;
}

// The count starts at 0 because a binding is not counted: globalsymbol_reference adds its own 1
// afterwards, while a record made by globalsymbol_bind is kept by its thing.
t_globalsymbol *globalsymbol_new(t_symbol *name, t_symbol *classname, t_object *thing)
{
    if (!g_class || !name || !classname)
        return nullptr;
    auto *x = static_cast<t_globalsymbol *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->name = name;
    x->classname = classname;
    x->refcount = 0;
    x->reserved = nullptr;
    x->thing = thing;
    object_register(gensym("nobox"), symbol_unique(), x);
    RegistryLock lock;
    (*g_registry)[Key(name, classname)] = x;
    return x;
}

void globalsymbol_free(t_globalsymbol *x)
{
    if (!x || !g_registry)
        return;
    RegistryLock lock;
    auto it = g_registry->find(Key(x->name, x->classname));
    // globalsymbol_new overwrites the entry of an equal key, so the entry may belong to a later
    // record by now; only this record's own entry is erased.
    if (it != g_registry->end() && it->second == x)
        g_registry->erase(it);
}

t_symbol *globalsymbol_getname(t_globalsymbol *x) { return x ? x->name : nullptr; }

// Asking for a name that nobody has bound yet still makes and counts a record, so the asker can be
// told of a later bind. A null answer can therefore come with a reference that is held and needs
// its globalsymbol_dereference.
void *globalsymbol_reference(t_object *x, const char *name, const char *classname)
{
    if (!usable(name) || !classname)
        return nullptr;
    t_symbol *nameSym = gensym(name);
    t_symbol *classSym = gensym(classname);
    RegistryLock lock;
    t_globalsymbol *record = find(nameSym, classSym);
    if (!record)
        record = globalsymbol_new(nameSym, classSym, nullptr);
    if (!record)
        return nullptr;
    // Counted even when x is null; such a caller holds the record but is not attached to it.
    record->refcount++;
    if (x)
        object_attach_byptr(x, record);
    return record->thing;
}

// Must be given the same name and class name as the reference, since the record is found again by
// that pair. An unknown pair changes nothing.
void globalsymbol_dereference(t_object *x, const char *name, const char *classname)
{
    if (!usable(name) || !classname)
        return;
    RegistryLock lock;
    t_globalsymbol *record = find(gensym(name), gensym(classname));
    if (!record)
        return;
    if (x)
        object_detach_byptr(x, record);
    record->refcount--;
    freeWhenUnused(record);
}

// The class half of the key comes from the object itself, so referrers must pass that class's name
// to meet it. A new record sends no notification, having no one attached yet; an existing one gets
// its thing replaced first, so that listeners already find x in it.
t_zov_err globalsymbol_bind(t_object *x, const char *name)
{
    if (!usable(name) || !x)
        return ZOV_ERR_GENERIC;
    t_symbol *nameSym = gensym(name);
    t_symbol *classSym = object_classname(x);
    RegistryLock lock;
    t_globalsymbol *record = find(nameSym, classSym);
    if (!record)
        return globalsymbol_new(nameSym, classSym, x) ? ZOV_ERR_NONE : ZOV_ERR_OUT_OF_MEM;
    record->thing = x;
    object_notify(record, g_binding, x);
    return ZOV_ERR_NONE;
}

void globalsymbol_unbind(t_object *x, const char *name)
{
    if (!usable(name) || !x)
        return;
    RegistryLock lock;
    t_globalsymbol *record = find(gensym(name), object_classname(x));
    if (!record)
        return;
    // Sent before the thing is cleared, so listeners can still reach it through the record while
    // they let go.
    object_notify(record, g_unbinding, x);
    record->thing = nullptr;
    freeWhenUnused(record);
}

/* Holds the registry's region while it notifies, so that no other thread frees the record
   in between. */
void globalsymbol_notify(t_object *x, const char *name, t_symbol *msg, void *data)
{
    if (!usable(name) || !x)
        return;
    RegistryLock lock;
    // Unlike a bind, this makes no record: with none under x's class the message is dropped.
    t_globalsymbol *record = find(gensym(name), object_classname(x));
    if (record)
        object_notify(record, msg, data);
}

} // extern "C"

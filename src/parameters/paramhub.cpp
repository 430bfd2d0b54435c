/* The parameter hub of a hub-holder patcher ("param_hub" in "nobox") as far as registration
   needs it: the name table and the reverse table, the scheduler and owner, the descriptions
   the patcher file saved under "parameters" (each used once by the box it names), and the
   writing of those descriptions back. The hub's gathering, restores and host messages come
   later; until then it answers that it has not gathered. */
#include "data/dictionary.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "parameters/paraminternal.h"
#include "patcher/patcherseams.h"
#include "time/scheduler.h"

using zov::asMethod;
using namespace zov::parameters;

namespace {

struct ParamHub {
    t_object ob;
    t_object *patcher;     /* the hub holder */
    t_dictionary *saved;   /* the file's "parameters", owned; entries leave as they are used */
    t_symbol *registry;    /* "__parameter_%p" of the holder */
};

t_class *g_hubClass = nullptr;

t_hashtab *nameTable(t_symbol *registry)
{
    return static_cast<t_hashtab *>(object_findregistered(names().parameter, registry));
}

t_hashtab *reverseTable(t_symbol *registry) { return reinterpret_cast<t_hashtab *>(registry->s_thing); }

void *hubNew(t_object *patcher)
{
    auto *x = static_cast<ParamHub *>(object_alloc(g_hubClass));
    if (!x)
        return nullptr;
    x->patcher = patcher;
    x->saved = nullptr;
    x->registry = param_object_patcher_to_hashtab_name(patcher);
    return x;
}

/* Bogus parameters wait in the tables for a successor; with the hub gone none can come. */
void freeBogusParameters(t_hashtab *table)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (!table || hashtab_getkeys(table, &count, &keys) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        t_object *found = nullptr;
        if (hashtab_lookup(table, keys[i], &found) == ZOV_ERR_NONE && found &&
            reinterpret_cast<t_param_object *>(found)->bogus != 0)
            object_free(found);
    }
    sysmem_freeptr(keys);
}

void hubFree(ParamHub *x)
{
    if (x->saved)
        object_free(x->saved);
    x->saved = nullptr;
    t_hashtab *table = nameTable(x->registry);
    freeBogusParameters(table);
    if (table) {
        object_unregister(table);
        object_free(table);
    }
    if (x->patcher)
        object_obex_chuck(x->patcher, names().parameterHash);
    if (t_hashtab *reverse = reverseTable(x->registry)) {
        x->registry->s_thing = nullptr;
        object_free(reverse);
    }
}

void hubRestore(ParamHub *x, t_dictionary *d)
{
    if (x->saved)
        object_free(x->saved);
    x->saved = d ? dictionary_clone(d) : nullptr;
}

/* The saved entries not used yet, then one entry per registered parameter with a box path:
   long name, short name, order. */
void hubAppend(ParamHub *x, t_dictionary *d)
{
    if (!d)
        return;
    t_dictionary *out = x->saved ? dictionary_clone(x->saved) : dictionary_new();
    bool any = x->saved != nullptr;
    long count = 0;
    t_symbol **keys = nullptr;
    t_hashtab *table = nameTable(x->registry);
    if (table && hashtab_getkeys(table, &count, &keys) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i) {
            t_object *found = nullptr;
            if (hashtab_lookup(table, keys[i], &found) != ZOV_ERR_NONE || !found)
                continue;
            auto *p = reinterpret_cast<t_param_object *>(found);
            t_symbol *path = p->owner ? param_object_get_boxpath(p) : p->saved_boxpath;
            if (!path || !*path->s_name)
                continue;
            t_atom entry[3] = {zov::symbolAtom(p->longname), zov::symbolAtom(p->shortname), zov::longAtom(p->order)};
            dictionary_appendatoms(out, path, 3, entry);
            any = true;
        }
        sysmem_freeptr(keys);
    }
    if (any)
        dictionary_appenddictionary(d, gensym("parameters"), reinterpret_cast<t_object *>(out));
    else
        object_free(out);
}

void *hubGetScheduler(ParamHub *x) { return scheduler_fromobject(x->patcher); }

void *hubGetOwner(ParamHub *x) { return x->patcher; }

long hubHasGathered(ParamHub *) { return 0; }

void hubSubstituteCurdata(ParamHub *, t_object *, t_object *) {}

t_atomarray *hubCachedValsForBoxpath(ParamHub *x, t_symbol *path)
{
    if (!x->saved || !path || !dictionary_hasentry(x->saved, path))
        return nullptr;
    long ac = 0;
    t_atom *av = nullptr;
    t_atomarray *result = nullptr;
    if (dictionary_getatoms(x->saved, path, &ac, &av) == ZOV_ERR_NONE && ac > 0)
        result = atomarray_new(ac, av);
    dictionary_deleteentry(x->saved, path);
    return result;
}

t_object *realHubForPatcher(t_object *patcher, long create)
{
    if (!patcher)
        return nullptr;
    const Names &n = names();
    t_object *hub = nullptr;
    if (object_obex_lookup(patcher, n.parameterHub, &hub) == ZOV_ERR_NONE && hub)
        return hub;
    if (!create)
        return nullptr;
    t_symbol *registry = param_object_patcher_to_hashtab_name(patcher);
    if (!nameTable(registry)) {
        t_hashtab *table = hashtab_new(0);
        if (!table)
            return nullptr;
        hashtab_flags(table, OBJ_FLAG_REF);
        object_register(n.parameter, registry, table);
        object_obex_storeflags(patcher, n.parameterHash, reinterpret_cast<t_object *>(table), OBJ_FLAG_REF);
        t_hashtab *reverse = hashtab_new(0);
        if (reverse)
            hashtab_flags(reverse, OBJ_FLAG_DATA);
        registry->s_thing = reinterpret_cast<t_object *>(reverse);
    }
    hub = static_cast<t_object *>(object_new(n.nobox, n.param_hub, patcher));
    if (hub)
        object_obex_storeflags(patcher, n.parameterHub, hub, 0);
    return hub;
}

} // namespace

namespace zov::parameters {

void registerHubClass()
{
    if (g_hubClass)
        return;
    t_class *c = class_new("param_hub", asMethod(&hubNew), asMethod(&hubFree), sizeof(ParamHub), nullptr,
                           ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubRestore), "restorefromdictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubAppend), "appendtodictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubGetScheduler), "getscheduler", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubGetOwner), "getowner", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubHasGathered), "has_gathered", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubCachedValsForBoxpath), "getcachedvalsforboxpath", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubSubstituteCurdata), "substitute_curdata", ATOM_NOTCALLABLE, 0);
    class_register(names().nobox, c);
    g_hubClass = c;
}

void installHub()
{
    zov::patcher::PatcherSeams seams = zov::patcher::patcherSeams();
    seams.parameterHub = &realHubForPatcher;
    zov::patcher::setPatcherSeams(seams);
}

} // namespace zov::parameters

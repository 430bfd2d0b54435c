/* Command groups: named lists of command names that decide which commands a toolbar shows. */
#include <unordered_map>

#include "app/interfaceinternal.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"

namespace zov::app {

namespace {

t_class *g_groupClass = nullptr;
/* s_jcommandgroup_id2group, main thread only; a group replaced under its id is freed. Never
   destroyed: the groups stay reachable through it after static destruction at exit. */
std::unordered_map<t_symbol *, t_jcommandgroup *> &g_groups = *new std::unordered_map<t_symbol *, t_jcommandgroup *>;

// The table entry goes only if it still points to this group, so freeing a group that is not the
// listed one under its id leaves the listed one in place.
void groupFree(t_jcommandgroup *x)
{
    auto found = g_groups.find(x->g_id);
    if (found != g_groups.end() && found->second == x)
        g_groups.erase(found);
    if (x->g_commands)
        object_free(x->g_commands);
}

} // namespace

void makeCommandGroupClass()
{
    // Later calls return here, so each new group can call this first; the class pointer is set
    // only after registration.
    if (g_groupClass)
        return;
    t_class *c = class_new("jcommandgroup", nullptr, zov::asMethod(&groupFree), sizeof(t_jcommandgroup), nullptr, 0);
    if (!c)
        return;
    class_register(gensym("nobox"), c);
    g_groupClass = c;
}

} // namespace zov::app

using namespace zov::app;

extern "C" {

t_jcommandgroup *jcommandgroup_new(t_symbol *id, long count, t_atom *names)
{
    makeCommandGroupClass();
    if (!g_groupClass || !id)
        return nullptr;
    auto *x = static_cast<t_jcommandgroup *>(object_alloc(g_groupClass));
    if (!x)
        return nullptr;
    x->g_id = id;
    x->g_commands = linklist_new();
    if (x->g_commands) {
        // The list refers to interned symbols it does not own, so freeing it must leave them
        // alone.
        linklist_flags(x->g_commands, OBJ_FLAG_REF);
        // Atoms that are not symbols are skipped, and a null array gives an empty group.
        for (long i = 0; i < count && names; ++i)
            if (atom_gettype(names + i) == ATOM_SYMBOL)
                linklist_append(x->g_commands, atom_getsym(names + i));
    }
    auto found = g_groups.find(id);
    // Freeing the old group runs groupFree, which erases its entry and makes the iterator invalid.
    // The new group is therefore stored afterwards, by key.
    if (found != g_groups.end())
        object_free(found->second);
    g_groups[id] = x;
    return x;
}

t_jcommandgroup *jcommandgroup_fromdictionary(t_dictionary *d)
{
    t_symbol *id = d ? entrySymbol(d, gensym("id")) : nullptr;
    if (!id)
        return nullptr;
    std::vector<t_atom> names = entryAtoms(d, gensym("commands"));
    return jcommandgroup_new(id, static_cast<long>(names.size()), names.data());
}

long jcommandgroup_contains(t_symbol *groupid, t_symbol *name)
{
    // An unknown id gives 0. Names match by symbol pointer, not by comparing text.
    auto found = g_groups.find(groupid);
    return found != g_groups.end() && found->second->g_commands &&
           linklist_objptr2index(found->second->g_commands, name) >= 0;
}

} // extern "C"

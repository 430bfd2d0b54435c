/* Construction steps that hand a new patcher what its maker prepared: the extra-data prototype
   (a table bound to "##nextobexprototype##" by jpatcher_setobexprototype, else the parent's),
   the attribute definer, and the project of the event a top-level patcher is made in.

   Entries copied from a prototype are references: the table's owner frees them. The table a
   patcher builds for its subpatchers (the entries marked 0x200, and itself under "#RP") is its
   own and goes with its extra data. */
#include <vector>

#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "files/patcherload.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"

using namespace zov::patcher;

namespace {

t_symbol *nextPrototypeName() { return gensym("##nextobexprototype##"); }
t_symbol *prototypeName() { return gensym("##obexprototype##"); }

struct Entry {
    t_symbol *key;
    t_object *value;
    long flags;
};

std::vector<Entry> entriesOf(t_hashtab *table)
{
    std::vector<Entry> entries;
    long count = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(table, &count, &keys) != ZOV_ERR_NONE)
        return entries;
    for (long i = 0; i < count; ++i) {
        Entry e{keys[i], nullptr, 0};
        if (hashtab_lookupflags(table, e.key, &e.value, &e.flags) == ZOV_ERR_NONE)
            entries.push_back(e);
    }
    sysmem_freeptr(keys);
    return entries;
}

} // namespace

namespace zov::patcher {

void takeObexPrototype(t_jpatcher *x, long plugContext)
{
    t_symbol *next = nextPrototypeName();
    auto *table = static_cast<t_hashtab *>(next->s_thing);
    const bool taken = table != nullptr;
    next->s_thing = nullptr;
    if (!table && x->parent) {
        t_object *inherited = nullptr;
        object_obex_lookup(x->parent, prototypeName(), &inherited);
        table = reinterpret_cast<t_hashtab *>(inherited);
    }
    if (!table)
        return;
    t_symbol *collective = gensym("collective");
    t_object *coll = nullptr;
    if (hashtab_lookup(table, collective, &coll) == ZOV_ERR_NONE) {
        jpatcher_setcoll(x, coll);
        hashtab_chuckkey(table, collective);
    }
    const std::vector<Entry> entries = entriesOf(table);
    for (const Entry &e : entries)
        if (plugContext != 2 || e.key != gensym("defaults"))
            object_obex_storeflags(x, e.key, e.value, e.flags | OBJ_FLAG_REF);
    if (!taken) {
        object_obex_storeflags(x, prototypeName(), reinterpret_cast<t_object *>(table), OBJ_FLAG_REF);
        return;
    }
    t_hashtab *own = hashtab_new(0);
    for (const Entry &e : entries)
        if (e.flags & 0x200)
            hashtab_storeflags(own, e.key, e.value, e.flags | OBJ_FLAG_REF);
    hashtab_storeflags(own, gensym("#RP"), &x->ob, OBJ_FLAG_REF);
    object_obex_storeflags(x, prototypeName(), reinterpret_cast<t_object *>(own), OBJ_FLAG_OBJ);
}

void runAttributeDefiner(t_jpatcher *x, t_dictionary *loading)
{
    t_object *definer = nullptr;
    if (object_obex_lookup(x, gensym("##attributedefiner##"), &definer) != ZOV_ERR_NONE)
        return;
    object_method(definer ? definer : &x->ob, gensym("defineattributes"), x, loading);
}

void tellProjectOfHostedPatcher(t_jpatcher *x, t_object *project)
{
    if (!project)
        return;
    object_attr_setsym(project, gensym("name"), x->filename);
    jpatcher_parentpatcher_changed(x, project);
}

} // namespace zov::patcher

extern "C" {

void jpatcher_setobexprototype(t_hashtab *table) { nextPrototypeName()->s_thing = table; }

} // extern "C"

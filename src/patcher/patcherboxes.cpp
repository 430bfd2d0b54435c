/* Box ids, the id -> box map, the box of an object, named boxes and the cord walk. The map
   is kept in the patcher's per-object store so that a lookup by id never walks the box list. */
#include "patcher/patcherboxes.h"

#include <cstdio>
#include <vector>

#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/objectstore.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

namespace {

t_symbol *idMapKey()
{
    static t_symbol *const key = gensym("##boxids##");
    return key;
}

t_hashtab *idMap(t_jpatcher *x, bool make)
{
    t_object *table = nullptr;
    if (object_obex_lookup(x, idMapKey(), &table) == ZOV_ERR_NONE && table)
        return reinterpret_cast<t_hashtab *>(table);
    if (!make)
        return nullptr;
    t_hashtab *made = hashtab_new(0);
    if (!made)
        return nullptr;
    hashtab_flags(made, OBJ_FLAG_REF);
    if (object_obex_store(x, idMapKey(), reinterpret_cast<t_object *>(made)) != ZOV_ERR_NONE) {
        hashtab_chuck(made);
        return nullptr;
    }
    return made;
}

bool usable(t_symbol *s) { return s && s != names().empty; }

} // namespace

namespace zov::patcher {

void rememberBoxId(t_jpatcher *x, t_symbol *id, t_object *box)
{
    if (!x || !usable(id) || !box)
        return;
    if (t_hashtab *map = idMap(x, true))
        hashtab_storeflags(map, id, box, OBJ_FLAG_REF);
}

void forgetBoxId(t_jpatcher *x, t_symbol *id, t_object *box)
{
    t_hashtab *map = x && usable(id) ? idMap(x, false) : nullptr;
    t_object *held = nullptr;
    if (map && hashtab_lookup(map, id, &held) == ZOV_ERR_NONE && held == box)
        hashtab_chuckkey(map, id);
}

void rememberBoxName(t_jpatcher *x, t_symbol *name, t_object *box)
{
    if (x && x->namedboxes && usable(name) && box)
        hashtab_storeflags(x->namedboxes, name, box, OBJ_FLAG_REF);
}

void forgetBoxName(t_jpatcher *x, t_symbol *name, t_object *box)
{
    t_object *held = nullptr;
    if (x && x->namedboxes && usable(name) && hashtab_lookup(x->namedboxes, name, &held) == ZOV_ERR_NONE &&
        held == box)
        hashtab_chuckkey(x->namedboxes, name);
}

} // namespace zov::patcher

extern "C" {

t_symbol *jpatcher_newobjid(t_jpatcher *x)
{
    if (!x)
        return nullptr;
    // Every number tried is used up, so ids are never handed out twice in a patcher's life.
    for (;;) {
        char text[32];
        std::snprintf(text, sizeof text, "obj-%lld", static_cast<long long>(x->nextboxid++));
        t_symbol *id = gensym(text);
        if (!jpatcher_getboxfromid(x, id))
            return id;
    }
}

t_object *jpatcher_getboxfromid(t_jpatcher *x, t_symbol *id)
{
    t_hashtab *map = x && usable(id) ? idMap(x, false) : nullptr;
    t_object *box = nullptr;
    if (map && hashtab_lookup(map, id, &box) == ZOV_ERR_NONE)
        return box;
    return nullptr;
}

t_object *jpatcher_getjboxfromobj(void *, t_object *o)
{
    t_object *box = nullptr;
    if (o && object_obex_lookup(o, names().poundB, &box) == ZOV_ERR_NONE)
        return box;
    return nullptr;
}

t_object *jpatcher_getnamedbox(t_jpatcher *x, t_symbol *name)
{
    t_object *box = nullptr;
    if (x && x->namedboxes && usable(name) && hashtab_lookup(x->namedboxes, name, &box) == ZOV_ERR_NONE)
        return box;
    return nullptr;
}

void jpatcher_applytolines(t_jpatcher *x, method fn, void *a, void *b, void *c)
{
    if (!x || !fn || !x->lines)
        return;
    const t_atom_long count = linklist_getsize(x->lines);
    if (count <= 0)
        return;
    std::vector<void *> lines(static_cast<size_t>(count));
    linklist_makearray(x->lines, lines.data(), count);
    using LineFn = void (*)(void *, void *, void *, void *);
    for (void *line : lines)
        reinterpret_cast<LineFn>(reinterpret_cast<void (*)()>(fn))(line, a, b, c);
}

} // extern "C"

/* Box ids, the id -> box map (a lookup by id never walks the box list), the box of an object,
   named boxes and the cord walk. */
#include "patcher/patcherboxes.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/objectstore.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

namespace {

/* The id -> box maps of all patchers, kept beside them rather than in their stores: a box
   leaves its map while it is freed, which may happen inside the global region, and the stores'
   own locks are taken the other way round when a patcher's store is freed. A patcher's map
   goes when its last box leaves. */
std::mutex g_idLock; // guards g_ids
std::unordered_map<const t_jpatcher *, std::unordered_map<t_symbol *, t_object *>> g_ids;

bool usable(t_symbol *s) { return s && s != names().empty; }

std::atomic<uint64_t> g_boxNamesStamp{1};

} // namespace

namespace zov::patcher {

void rememberBoxId(t_jpatcher *x, t_symbol *id, t_object *box)
{
    if (!x || !usable(id) || !box)
        return;
    std::lock_guard<std::mutex> hold(g_idLock);
    g_ids[x][id] = box;
}

void forgetBoxId(t_jpatcher *x, t_symbol *id, t_object *box)
{
    if (!x || !usable(id))
        return;
    std::lock_guard<std::mutex> hold(g_idLock);
    auto map = g_ids.find(x);
    if (map == g_ids.end())
        return;
    auto entry = map->second.find(id);
    if (entry != map->second.end() && entry->second == box)
        map->second.erase(entry);
    if (map->second.empty())
        g_ids.erase(map);
}

void rememberBoxName(t_jpatcher *x, t_symbol *name, t_object *box)
{
    if (x && x->namedboxes && usable(name) && box)
        hashtab_storeflags(x->namedboxes, name, box, OBJ_FLAG_REF);
    boxNamesChanged();
}

t_object *claimBoxName(t_jpatcher *x, t_symbol *name, t_object *box)
{
    t_object *held = nullptr;
    const bool taken = x && x->namedboxes && usable(name) && box &&
                       zov::storeIfAbsent(x->namedboxes, name, box, OBJ_FLAG_REF, &held) == 1;
    boxNamesChanged();
    return taken ? held : nullptr;
}

void forgetBoxName(t_jpatcher *x, t_symbol *name, t_object *box)
{
    t_object *held = nullptr;
    if (x && x->namedboxes && usable(name) && hashtab_lookup(x->namedboxes, name, &held) == ZOV_ERR_NONE &&
        held == box)
        hashtab_chuckkey(x->namedboxes, name);
    boxNamesChanged();
}

/* Moved after the table changes, so that a reader who sees the new count sees the new table. */
uint64_t boxNamesStamp() { return g_boxNamesStamp.load(std::memory_order_acquire); }
void boxNamesChanged() { g_boxNamesStamp.fetch_add(1, std::memory_order_acq_rel); }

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
    if (!x || !usable(id))
        return nullptr;
    std::lock_guard<std::mutex> hold(g_idLock);
    auto map = g_ids.find(x);
    if (map == g_ids.end())
        return nullptr;
    auto entry = map->second.find(id);
    return entry == map->second.end() ? nullptr : entry->second;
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

t_object *jpatcher_getnthobject(t_jpatcher *x, t_atom_long n)
{
    if (!x || !x->boxes || n < 0 || n >= linklist_getsize(x->boxes))
        return nullptr;
    return static_cast<t_object *>(linklist_getindex(x->boxes, n));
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

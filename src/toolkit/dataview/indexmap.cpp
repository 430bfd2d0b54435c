/* The row index map: an entries array in row order beside a hash from row reference to the
   newest entry of that reference. */

#include "toolkit/dataview/indexmap.h"

#include <cstring>

#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/threads.h"
#include "object/classes.h"
#include "object/objects.h"

using zov::asMethod;

namespace zov::toolkit::indexmapdetail {

/* The index, the row, the deleted mark of a multiple deletion, and the entry this reference
   had before it was appended again (null for a reference held once): when the newest slot of
   a duplicated reference goes, the hash takes the older one back. */
struct Entry {
    t_atom_long index;
    void *row;
    t_atom_long deleted;
    Entry *older;
};

} // namespace zov::toolkit::indexmapdetail

using zov::toolkit::indexmapdetail::Entry;

struct _indexmap {
    t_object ob;
    t_hashtab *hash;
    Entry **entries;
    t_atom_long capacity;
    t_atom_long count;
    t_systhread_mutex lock;
};

namespace {

enum : t_atom_long { kSlots = 1021, kGrowth = 100 };

t_class *g_class = nullptr;

struct Locked {
    explicit Locked(t_indexmap *x) : m(x->lock) { systhread_mutex_lock(m); }
    ~Locked() { systhread_mutex_unlock(m); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    t_systhread_mutex m;
};

t_symbol *keyOf(void *row) { return static_cast<t_symbol *>(row); }

Entry *lookup(t_indexmap *x, void *row)
{
    t_object *value = nullptr;
    if (!row || hashtab_lookup(x->hash, keyOf(row), &value) != 0)
        return nullptr;
    return reinterpret_cast<Entry *>(value);
}

/* The hash holds the map's entries as plain data: it never frees them and tells no one. */
void makeNew(t_indexmap *x)
{
    x->hash = hashtab_new(kSlots);
    hashtab_flags(x->hash, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
    x->capacity = kGrowth;
    x->count = 0;
    x->entries = reinterpret_cast<Entry **>(sysmem_newptrclear(kGrowth * sizeof(Entry *)));
}

/* Drops the row's hash value for e, giving it to the older slot of the same reference. */
void forget(t_indexmap *x, Entry *e)
{
    if (!e->row || lookup(x, e->row) != e)
        return;
    if (e->older)
        hashtab_storeflags(x->hash, keyOf(e->row), reinterpret_cast<t_object *>(e->older), OBJ_FLAG_DATA);
    else
        hashtab_chuckkey(x->hash, keyOf(e->row));
}

/* Frees the entries, which the array owns (a duplicated reference's older slots are in no
   hash value), then the hash without its values. */
void indexmapFreeIndexPointers(t_indexmap *x)
{
    for (t_atom_long i = 0; i < x->count; ++i)
        sysmem_freeptr(x->entries[i]);
    hashtab_chuck(x->hash);
    x->hash = nullptr;
}

void indexmapDealloc(t_indexmap *x)
{
    indexmapFreeIndexPointers(x);
    sysmem_freeptr(x->entries);
    x->entries = nullptr;
    x->capacity = 0;
    x->count = 0;
}

void indexmapArrayRemoveIndex(t_indexmap *x, t_atom_long i)
{
    if (i < x->count - 1) {
        std::memmove(x->entries + i, x->entries + i + 1, static_cast<std::size_t>(x->count - i - 1) * sizeof(Entry *));
        for (t_atom_long j = i; j < x->count - 1; ++j)
            x->entries[j]->index = j;
    }
    --x->count;
}

void indexmapArraySweep(t_indexmap *x)
{
    t_atom_long w = 0;
    for (t_atom_long i = 0; i < x->count; ++i) {
        Entry *e = x->entries[i];
        if (e->deleted) {
            forget(x, e);
            sysmem_freeptr(e);
            continue;
        }
        e->index = w;
        x->entries[w++] = e;
    }
    x->count = w;
}

void *newMap()
{
    auto *x = static_cast<t_indexmap *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    systhread_mutex_new(&x->lock, SYSTHREAD_MUTEX_RECURSIVE);
    makeNew(x);
    return x;
}

/* The sort's comparison, for the one sort that holds this thread's map lock. */
thread_local t_indexmap_cmpfn t_sortFn = nullptr;

long compareEntries(void *a, void *b)
{
    return t_sortFn(static_cast<Entry *>(a)->row, static_cast<Entry *>(b)->row);
}

} // namespace

extern "C" {

void indexmap_initclass(void)
{
    if (!g_class)
        g_class = class_new("indexmap", asMethod(&newMap), asMethod(&indexmap_free), sizeof(t_indexmap), nullptr, 0);
}

t_indexmap *indexmap_new(void)
{
    indexmap_initclass();
    return static_cast<t_indexmap *>(newMap());
}

void indexmap_free(t_indexmap *x)
{
    if (!x || !x->lock)
        return;
    indexmapDealloc(x);
    systhread_mutex_free(x->lock);
    x->lock = nullptr;
}

void indexmap_clear(t_indexmap *x)
{
    if (!x)
        return;
    Locked held(x);
    indexmapDealloc(x);
    makeNew(x);
}

void indexmap_append(t_indexmap *x, void *row)
{
    if (!x)
        return;
    Locked held(x);
    const t_atom_long index = x->count++;
    if (index >= x->capacity) {
        x->capacity += kGrowth;
        x->entries = reinterpret_cast<Entry **>(
            sysmem_resizeptrclear(x->entries, static_cast<t_ptr_uint>(x->capacity) * sizeof(Entry *)));
    }
    auto *e = reinterpret_cast<Entry *>(sysmem_newptr(sizeof(Entry)));
    *e = Entry{index, row, 0, lookup(x, row)};
    if (row)
        hashtab_storeflags(x->hash, keyOf(row), reinterpret_cast<t_object *>(e), OBJ_FLAG_DATA);
    x->entries[index] = e;
}

t_atom_long indexmap_delete(t_indexmap *x, void *row)
{
    if (!x)
        return -1;
    Locked held(x);
    Entry *e = lookup(x, row);
    if (!e)
        return -1;
    forget(x, e);
    indexmapArrayRemoveIndex(x, e->index);
    sysmem_freeptr(e);
    return 0;
}

t_atom_long indexmap_delete_multi(t_indexmap *x, t_atom_long count, void **rows)
{
    if (!x || count <= 0 || !rows)
        return 0;
    Locked held(x);
    bool any = false;
    for (t_atom_long i = 0; i < count; ++i)
        if (Entry *e = lookup(x, rows[i]); e && e->index < x->count) {
            e->deleted = 1;
            any = true;
        }
    if (any)
        indexmapArraySweep(x);
    return 0;
}

void *indexmap_datafromindex(t_indexmap *x, t_atom_long index)
{
    if (!x)
        return nullptr;
    Locked held(x);
    return index >= 0 && index < x->count ? x->entries[index]->row : nullptr;
}

t_atom_long indexmap_indexfromdata(t_indexmap *x, void *row, t_atom_long *index)
{
    if (!x)
        return -1;
    Locked held(x);
    Entry *e = lookup(x, row);
    if (!e)
        return -1;
    if (index)
        *index = e->index;
    return 0;
}

t_atom_long indexmap_getsize(t_indexmap *x)
{
    if (!x)
        return 0;
    Locked held(x);
    return x->count;
}

/* Sorting moves the entries themselves, so a duplicated reference keeps both its slots and
   the hash keeps pointing at the newer one. */
void indexmap_sort(t_indexmap *x, t_indexmap_cmpfn cmpfn)
{
    if (!x || !cmpfn)
        return;
    Locked held(x);
    if (x->count < 2)
        return;
    t_linklist *list = linklist_new();
    linklist_flags(list, OBJ_FLAG_DATA);
    for (t_atom_long i = 0; i < x->count; ++i)
        linklist_append(list, x->entries[i]);
    const t_indexmap_cmpfn outer = t_sortFn;
    t_sortFn = cmpfn;
    linklist_sort(list, &compareEntries);
    t_sortFn = outer;
    t_atom_long i = 0;
    for (t_llelem *node = list->head; node && i < x->count; node = node->next) {
        auto *e = static_cast<Entry *>(node->thing);
        if (!e)
            continue;
        e->index = i;
        x->entries[i++] = e;
    }
    linklist_chuck(list);
}

} // extern "C"

namespace zov::toolkit {

t_atom_long indexmapCapacity(t_indexmap *x)
{
    if (!x)
        return 0;
    Locked held(x);
    return x->capacity;
}

} // namespace zov::toolkit

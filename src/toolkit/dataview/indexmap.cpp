/* The row index map: an entries array in row order beside a hash from row reference to the
   newest entry of that reference. The hash is the standard library's: the kernel's symbol
   table pays an entry object and a slot walk per store, which made filling a view of 100,000
   rows a hundred times dearer than the array beside it. */

#include "toolkit/dataview/indexmap.h"

#include <algorithm>
#include <cstring>

#include <unordered_map>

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

using RowHash = std::unordered_map<void *, Entry *>;

struct _indexmap {
    t_object ob;
    RowHash *hash;
    Entry **entries;
    t_atom_long capacity;
    t_atom_long count;
    t_atom_long allocated; /* slots of the block under entries, capacity or more */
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

Entry *lookup(t_indexmap *x, void *row)
{
    auto it = row ? x->hash->find(row) : x->hash->end();
    return it == x->hash->end() ? nullptr : it->second;
}

/* The hash holds the map's entries without owning them. */
void makeNew(t_indexmap *x)
{
    x->hash = new RowHash;
    x->hash->reserve(kSlots);
    x->capacity = kGrowth;
    x->allocated = kGrowth;
    x->count = 0;
    x->entries = reinterpret_cast<Entry **>(sysmem_newptrclear(kGrowth * sizeof(Entry *)));
}

/* Drops the row's hash value for e, giving it to the older slot of the same reference. */
void forget(t_indexmap *x, Entry *e)
{
    if (!e->row || lookup(x, e->row) != e)
        return;
    if (e->older)
        (*x->hash)[e->row] = e->older;
    else
        x->hash->erase(e->row);
}

/* Frees the entries, which the array owns (a duplicated reference's older slots are in no
   hash value), then the hash without its values. */
void indexmapFreeIndexPointers(t_indexmap *x)
{
    for (t_atom_long i = 0; i < x->count; ++i)
        sysmem_freeptr(x->entries[i]);
    delete x->hash;
    x->hash = nullptr;
}

void indexmapDealloc(t_indexmap *x)
{
    indexmapFreeIndexPointers(x);
    sysmem_freeptr(x->entries);
    x->entries = nullptr;
    x->capacity = 0;
    x->allocated = 0;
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

/* The sort's comparison, for the one sort that holds this thread's map lock: on rows, or on
   the indices the entries had before the sort. */
thread_local t_indexmap_cmpfn t_sortFn = nullptr;
thread_local long (*t_sortByIndex)(t_atom_long, t_atom_long, void *) = nullptr;
thread_local void *t_sortContext = nullptr;

long compareEntries(void *a, void *b)
{
    const auto *x = static_cast<Entry *>(a);
    const auto *y = static_cast<Entry *>(b);
    return t_sortByIndex ? t_sortByIndex(x->index, y->index, t_sortContext) : t_sortFn(x->row, y->row);
}

/* Sorting moves the entries themselves, so a duplicated reference keeps both its slots and
   the hash keeps pointing at the newer one. */
void sortEntries(t_indexmap *x)
{
    t_linklist *list = linklist_new();
    linklist_flags(list, OBJ_FLAG_DATA);
    for (t_atom_long i = 0; i < x->count; ++i)
        linklist_append(list, x->entries[i]);
    linklist_sort(list, &compareEntries);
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
    /* The map's capacity steps by 100 slots; the block under it doubles, so that filling a
       large view copies the array a few times rather than once per hundred rows. */
    if (index >= x->capacity) {
        x->capacity += kGrowth;
        if (x->capacity > x->allocated) {
            x->allocated = std::max(x->capacity, 2 * x->allocated);
            x->entries = reinterpret_cast<Entry **>(
                sysmem_resizeptrclear(x->entries, static_cast<t_ptr_uint>(x->allocated) * sizeof(Entry *)));
        }
    }
    auto *e = reinterpret_cast<Entry *>(sysmem_newptr(sizeof(Entry)));
    *e = Entry{index, row, 0, lookup(x, row)};
    if (row)
        (*x->hash)[row] = e;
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

void indexmap_sort(t_indexmap *x, t_indexmap_cmpfn cmpfn)
{
    if (!x || !cmpfn)
        return;
    Locked held(x);
    if (x->count < 2)
        return;
    const auto outerFn = t_sortFn;
    const auto outerByIndex = t_sortByIndex;
    t_sortFn = cmpfn;
    t_sortByIndex = nullptr;
    sortEntries(x);
    t_sortFn = outerFn;
    t_sortByIndex = outerByIndex;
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

void indexmapSortByIndex(t_indexmap *x, long (*cmpfn)(t_atom_long, t_atom_long, void *), void *context)
{
    if (!x || !cmpfn)
        return;
    Locked held(x);
    if (x->count < 2)
        return;
    const auto outerByIndex = t_sortByIndex;
    void *const outerContext = t_sortContext;
    t_sortByIndex = cmpfn;
    t_sortContext = context;
    sortEntries(x);
    t_sortByIndex = outerByIndex;
    t_sortContext = outerContext;
}

} // namespace zov::toolkit

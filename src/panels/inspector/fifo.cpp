/*
 * Keeps symbols in a linked list with the newest at index 0 and drops the one at the far end once
 * the capacity is passed. Additions end in fifo_add; fifo_add_unique first takes an earlier
 * occurrence out, so a repeated symbol moves to the front. The atom conversions write the list
 * newest first and can read it back into the same order.
 */
#include "panels/inspector/fifo.h"

#include <cstring>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "zov/atomtext.h"

namespace {

t_class *g_fifoClass = nullptr; /* made once on the main thread */

t_linklist *newItems()
{
    t_linklist *items = linklist_new();
    // Marks the items as plain data, so that freeing the list leaves the symbols alone;
    // fifoRelease and fifo_clear depend on this.
    if (items)
        linklist_flags(items, OBJ_FLAG_DATA);
    return items;
}

void fifoRelease(t_fifo *x)
{
    if (x->items)
        object_free(x->items);
    x->items = nullptr;
}

void *fifoMake(t_atom_long capacity)
{
    fifo_initclass();
    auto *x = static_cast<t_fifo *>(object_alloc(g_fifoClass));
    if (!x)
        return nullptr;
    x->items = newItems();
    // A capacity below 1 becomes 1, so the symbol just added never falls out at once.
    x->capacity = capacity > 0 ? capacity : 1;
    x->nofree = 1;
    return x;
}

} // namespace

extern "C" {

void fifo_initclass(void)
{
    if (g_fifoClass)
        return;
    g_fifoClass = class_new("fifo", nullptr, zov::asMethod(&fifoRelease), sizeof(t_fifo), nullptr, 0, 0);
    class_register(gensym("nobox"), g_fifoClass);
}

t_fifo *fifo_new(t_atom_long capacity) { return static_cast<t_fifo *>(fifoMake(capacity)); }

void fifo_free(t_fifo *x)
{
    if (x)
        object_free(x);
}

t_atom_long fifo_getitemcount(t_fifo *x) { return x && x->items ? linklist_getsize(x->items) : 0; }

t_symbol *fifo_add(t_fifo *x, t_symbol *s)
{
    if (!x || !x->items || !s)
        return nullptr;
    linklist_insertindex(x->items, s, 0);
    const t_atom_long size = linklist_getsize(x->items);
    if (size <= x->capacity)
        return nullptr;
    // With capacity 3 and the list c b a, adding d makes the size 4; index 3 holds a, which is
    // unlinked and returned.
    auto *oldest = static_cast<t_symbol *>(linklist_getindex(x->items, size - 1));
    linklist_chuckindex(x->items, size - 1);
    return oldest;
}

t_symbol *fifo_add_unique(t_fifo *x, t_symbol *s)
{
    if (!x || !x->items || !s)
        return nullptr;
    const t_atom_long at = linklist_objptr2index(x->items, s);
    if (at == 0)
        return nullptr;
    // Taking the old occurrence out first keeps the size within the capacity, so a mere move to
    // the front pushes nothing out.
    if (at > 0)
        linklist_chuckindex(x->items, at);
    return fifo_add(x, s);
}

void fifo_deleteindex(t_fifo *x, t_atom_long index)
{
    if (x && x->items && index >= 0 && index < linklist_getsize(x->items))
        linklist_chuckindex(x->items, index);
}

void fifo_clear(t_fifo *x)
{
    if (!x)
        return;
    if (x->items)
        object_free(x->items);
    // Should this fail, items is null and the other functions treat the fifo as empty.
    x->items = newItems();
}

long fifo_contains(t_fifo *x, t_symbol *s) { return x && x->items && s && linklist_objptr2index(x->items, s) >= 0 ? 1 : 0; }

void fifo_getall_newestfirst(t_fifo *x, long *count, t_symbol ***items)
{
    if (!count || !items)
        return;
    *count = 0;
    *items = nullptr;
    const t_atom_long size = fifo_getitemcount(x);
    if (size <= 0)
        return;
    *items = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_uint>(size * sizeof(t_symbol *))));
    if (!*items)
        return;
    *count = static_cast<long>(linklist_makearray(x->items, reinterpret_cast<void **>(*items), size));
}

void fifo_symbols_toatoms_newestfirst(t_fifo *x, long *argc, t_atom **argv)
{
    long count = 0;
    t_symbol **items = nullptr;
    fifo_getall_newestfirst(x, &count, &items);
    if (count > 0 && argc && argv) {
        char allocated = 0;
        if (atom_alloc_array(count, argc, argv, &allocated) == ZOV_ERR_NONE && *argv) {
            const long n = *argc < count ? *argc : count;
            for (long i = 0; i < n; i++)
                atom_setsym(*argv + i, items[i]);
            *argc = n;
        }
    }
    sysmem_freeptr(items);
}

void fifo_symbols_fromatoms(t_fifo *x, long argc, t_atom *argv, long flags)
{
    if (!x || !argv)
        return;
    for (long k = 0; k < argc; k++) {
        // Going backwards restores a list written newest first: from the atoms c b a, a is added
        // first and c last, so c is at index 0 again.
        const t_atom *a = argv + ((flags & 4) ? k : argc - 1 - k);
        if (atom_gettype(a) != ATOM_SYMBOL)
            continue;
        if (flags & 2)
            fifo_add_unique(x, atom_getsym(a));
        else
            fifo_add(x, atom_getsym(a));
    }
}

} // extern "C"

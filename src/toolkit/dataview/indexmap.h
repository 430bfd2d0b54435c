/* The row index map ("indexmap", a class held here and never registered): a section's rows in
   order, answering both the row at an index (one array read) and the index of a row (one hash
   lookup). Rows are the client's opaque references, keyed by pointer value.

   Any thread may append, delete, clear or sort while the main thread paints, so every
   operation, the three readers included, holds the map's own lock: an unlocked reader could
   touch an entry array that a writer has just moved or freed.

   A reference appended twice holds two slots; lookups and deletions find the newer one, and
   once it goes the older one is found again. Every entry belongs to the array, never to the
   hash, so duplicates are freed exactly once. */
#ifndef ZOV_TOOLKIT_INDEXMAP_H
#define ZOV_TOOLKIT_INDEXMAP_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _indexmap t_indexmap;

/* f(a, b) answers non-zero when row a may stay before row b; on zero, b goes first. */
typedef long (*t_indexmap_cmpfn)(void *a, void *b);

void indexmap_initclass(void);
t_indexmap *indexmap_new(void);
/* The class's destructor (object_free runs it). */
void indexmap_free(t_indexmap *x);
/* Empties the map in place, as new; the same lock goes on serving. */
void indexmap_clear(t_indexmap *x);
void indexmap_append(t_indexmap *x, void *row);
/* 0 when the row was found and removed, -1 when it is not in the map. */
t_atom_long indexmap_delete(t_indexmap *x, void *row);
/* Removes every listed row that is present (the newest slot of each), in one pass; 0. */
t_atom_long indexmap_delete_multi(t_indexmap *x, t_atom_long count, void **rows);
/* The row at index, null outside 0 .. count - 1. */
void *indexmap_datafromindex(t_indexmap *x, t_atom_long index);
/* 0 and *index written when found; -1 and *index untouched otherwise. */
t_atom_long indexmap_indexfromdata(t_indexmap *x, void *row, t_atom_long *index);
t_atom_long indexmap_getsize(t_indexmap *x);
void indexmap_sort(t_indexmap *x, t_indexmap_cmpfn cmpfn);

#ifdef __cplusplus
}

namespace zov::toolkit {
/* Slots of the entries array (tests: growth in steps of 100). */
t_atom_long indexmapCapacity(t_indexmap *x);
/* The same merge sort as indexmap_sort, the comparison given the rows' indices from before
   the sort (so a caller's keys, read in row order, are found without a lookup). */
void indexmapSortByIndex(t_indexmap *x, long (*cmpfn)(t_atom_long a, t_atom_long b, void *context), void *context);
} // namespace zov::toolkit
#endif

#endif

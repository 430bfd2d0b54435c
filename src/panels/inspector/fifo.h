/* A bounded list of symbols, newest first ("fifo" in "nobox"): the recently edited attributes.
   Adding past the capacity drops the oldest item. The items are symbols and never freed. */
#ifndef ZOV_PANELS_INSPECTOR_FIFO_H
#define ZOV_PANELS_INSPECTOR_FIFO_H

#include "kernel/linklist.h"
#include "kernel/types.h"

extern "C" {

typedef struct _fifo {
    t_object ob;
    t_linklist *items; /* of symbols, newest first */
    t_atom_long capacity;
    char nofree; /* always 1 */
} t_fifo;

void fifo_initclass(void);
t_fifo *fifo_new(t_atom_long capacity);
void fifo_free(t_fifo *x);
t_atom_long fifo_getitemcount(t_fifo *x);
/* The item that fell out, or null. */
t_symbol *fifo_add(t_fifo *x, t_symbol *s);
t_symbol *fifo_add_unique(t_fifo *x, t_symbol *s);
void fifo_deleteindex(t_fifo *x, t_atom_long index);
void fifo_clear(t_fifo *x);
long fifo_contains(t_fifo *x, t_symbol *s);
/* A new array the caller frees with sysmem_freeptr. */
void fifo_getall_newestfirst(t_fifo *x, long *count, t_symbol ***items);
/* Both outputs are left untouched when the fifo is empty. */
void fifo_symbols_toatoms_newestfirst(t_fifo *x, long *argc, t_atom **argv);
/* flags 4: in the given order, else from the last atom to the first; flags 2: each added with
   fifo_add_unique, else fifo_add. Atoms that are not symbols are passed over. */
void fifo_symbols_fromatoms(t_fifo *x, long argc, t_atom *argv, long flags);

} // extern "C"

#endif

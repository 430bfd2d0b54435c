/* The atom array: an object owning a counted block of atoms, the value holder of dictionary
   entries and of lists passed between objects. It takes no lock: one thread at a time. */
#ifndef ZOV_KERNEL_ATOMARRAY_H
#define ZOV_KERNEL_ATOMARRAY_H

#include "kernel/types.h"
#include "zov/atomarray.h"

#ifdef __cplusplus
extern "C" {
#endif

struct atomarray {
    t_object ob;
    t_atom_long ac;
    t_atom *av;   /* ac atoms (a memory block), null when ac is 0 */
    long flags;   /* ATOMARRAY_FLAG_FREECHILDREN; no other bit is used */
};

/* Makes and registers the class "atomarray" in "nobox"; later calls do nothing. */
void atomarray_init(void);

/* The class free function: frees the held objects when the array owns them, then the block. */
void atomarray_free(t_atomarray *x);

/* 0; -1 for a null array, null atoms with a positive count, or a block that cannot be made
   (the array is then unchanged). Objects held by replaced atoms are never freed. */
t_zov_err atomarray_setatoms64(t_atomarray *x, t_atom_long ac, t_atom *av);
/* Hands out the array's own block (not a copy). -1 when any argument is null. */
t_zov_err atomarray_getatoms64(t_atomarray *x, t_atom_long *ac, t_atom **av);
/* Copies the atoms out: into the caller's array when *ac > 0 and *av are given (up to *ac
   atoms), else into a new block the caller frees with sysmem_freeptr. -1 for a null argument,
   or, when allocating, for an empty array (count 0). */

/* 0; -1 for a null argument or an index outside 0 .. count-1, touching nothing. */
t_zov_err atomarray_setindex(t_atomarray *x, t_atom_long index, t_atom *av);

/* A new array with the same flags in which every object atom holds a clone of the source's
   object, or null where the object cannot be cloned. */
t_atomarray *atomarray_clone(t_atomarray *x);

#ifdef __cplusplus
}
#endif

#endif

/* The atom array: an object owning a counted block of atoms, the value holder of dictionary
   entries and of lists passed between objects. */
#ifndef ZOV_ATOMARRAY_H
#define ZOV_ATOMARRAY_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct atomarray t_atomarray;

enum {
    ATOMARRAY_FLAG_FREECHILDREN = 1 /* the array owns the objects its atoms hold */
};

/* A new array holding a copy of ac atoms; empty when ac is 0 or the copy cannot be made.
   Null before the class exists. */
t_atomarray *atomarray_new(long ac, t_atom *av);
t_zov_err atomarray_setatoms(t_atomarray *x, long ac, t_atom *av);
t_zov_err atomarray_getatoms(t_atomarray *x, long *ac, t_atom **av);
t_zov_err atomarray_copyatoms(t_atomarray *x, long *ac, t_atom **av);
t_atom_long atomarray_getsize(t_atomarray *x);
t_zov_err atomarray_getindex(t_atomarray *x, t_atom_long index, t_atom *av);

/* 0; -1 for a null argument; -4 when the block cannot grow (the array is then unchanged). */
t_zov_err atomarray_appendatom(t_atomarray *x, t_atom *a);
t_zov_err atomarray_appendatoms(t_atomarray *x, t_atom_long ac, t_atom *av);

/* Removes one atom; an index outside the array changes nothing. The held object is not freed. */
void atomarray_chuckindex(t_atomarray *x, t_atom_long index);

/* Empties the array without freeing held objects. */
void atomarray_clear(t_atomarray *x);

/* A new array with a copy of the atoms and flags 0; null for a null array. */
t_atomarray *atomarray_duplicate(t_atomarray *x);

/* Calls fun(pointer to atom i, arg) for every atom; the count is read again after each call. */
void atomarray_funall(t_atomarray *x, method fun, void *arg);
void atomarray_flags(t_atomarray *x, long flags);
long atomarray_getflags(t_atomarray *x);

#ifdef __cplusplus
}
#endif

#endif

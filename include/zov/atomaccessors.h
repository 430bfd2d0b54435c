/* Setting and reading one atom with the conversions every method applies to its arguments, tests
   of what kind of object an atom holds, arguments by index, and the choice between a caller's
   stack array and a heap array for temporary atom lists. */
#ifndef ZOV_ATOMACCESSORS_H
#define ZOV_ATOMACCESSORS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0, or -2 for a null atom. */
t_zov_err atom_setlong(t_atom *a, t_atom_long b);
t_zov_err atom_setfloat(t_atom *a, double b);
t_zov_err atom_setsym(t_atom *a, t_symbol *b);
t_zov_err atom_setobj(t_atom *a, void *b);
t_atom_long atom_getlong(const t_atom *a);
t_atom_float atom_getfloat(const t_atom *a);
t_symbol *atom_getsym(const t_atom *a);
void *atom_getobj(const t_atom *a);
long atom_getcharfix(const t_atom *a);

/* 0 with the converted value of argv[index]; -1, writing nothing, for a null out-pointer or
   argv, argc 0 or an index not below argc. */
t_zov_err atom_arg_getlong(t_atom_long *c, long idx, long ac, const t_atom *av);
t_zov_err atom_arg_getfloat(float *c, long idx, long ac, const t_atom *av);
t_zov_err atom_arg_getdouble(double *c, long idx, long ac, const t_atom *av);
t_zov_err atom_arg_getsym(t_symbol **c, long idx, long ac, const t_atom *av);
t_atom *atom_dynamic_start(const t_atom *static_array, long static_count, long request_count);
void atom_dynamic_end(const t_atom *static_array, t_atom *request_array);

long atom_gettype(const t_atom *a);
long atomisstring(const t_atom *a);
long atomisatomarray(const t_atom *a);
long atomisdictionary(const t_atom *a);

#ifdef __cplusplus
}
#endif

#endif

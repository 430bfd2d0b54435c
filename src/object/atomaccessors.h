/* Setting and reading one atom with the conversions every method applies to its arguments,
   tests of what kind of object an atom holds, arguments by index, and the choice between a
   caller's stack array and a heap array for temporary atom lists. */
#ifndef ZOV_OBJECT_ATOMACCESSORS_H
#define ZOV_OBJECT_ATOMACCESSORS_H

#include "kernel/types.h"
#include "zov/atomaccessors.h"

#ifdef __cplusplus
#include "kernel/memory.h"

namespace zov {

/* Atoms as values, for code that builds lists in one expression. The numbers are filled in
   place rather than through atom_setlong/atom_setfloat: the classic objects make one for
   every message of a chain, where the call and the reload of what it stored showed. */
inline t_atom longAtom(t_atom_long value)
{
    t_atom a;
    a.a_type = ATOM_LONG;
    a.a_w.w_long = value;
    return a;
}

inline t_atom floatAtom(double value)
{
    t_atom a;
    a.a_type = ATOM_FLOAT;
    a.a_w.w_float = value;
    return a;
}

inline t_atom symbolAtom(t_symbol *value)
{
    t_atom a;
    atom_setsym(&a, value);
    return a;
}

inline t_atom objectAtom(void *value)
{
    t_atom a;
    atom_setobj(&a, value);
    return a;
}

/* Atoms a converter allocated through count and array out-parameters, freed with their owner. */
struct OwnedAtoms {
    long count = 0;
    t_atom *atoms = nullptr;
    OwnedAtoms() = default;
    OwnedAtoms(const OwnedAtoms &) = delete;
    OwnedAtoms &operator=(const OwnedAtoms &) = delete;
    ~OwnedAtoms() { sysmem_freeptr(atoms); }
};

} // namespace zov
#endif

#endif

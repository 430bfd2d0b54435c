/*
 * Checks atoms for finite numbers and converts between atoms and values, a rectangle being x, y,
 * width and height in that order both ways.
 */
#include "view/viewatoms.h"

#include <cmath>

#include "kernel/atomtext.h"
#include "object/atomaccessors.h"

namespace zov::view {

bool finiteAll(long argc, t_atom *argv, long n)
{
    // A null argv fails even when n is 0.
    if (argc < n || !argv)
        return false;
    for (long i = 0; i < n; ++i)
        if (!std::isfinite(atom_getfloat(argv + i)))
            return false;
    return true;
}

t_zov_err answerDoubles(long *ac, t_atom **av, const double *v, long n)
{
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // Written only after the allocation succeeded, which is what makes *av usable.
    for (long i = 0; i < n; ++i)
        atom_setfloat(*av + i, v[i]);
    *ac = n;
    return ZOV_ERR_NONE;
}

t_zov_err answerObject(long *ac, t_atom **av, t_object *o)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setobj(*av, o);
    *ac = 1;
    return ZOV_ERR_NONE;
}

t_zov_err answerRect(long *ac, t_atom **av, const t_rect &r)
{
    const double v[4] = {r.x, r.y, r.width, r.height};
    return answerDoubles(ac, av, v, 4);
}

t_rect rectFromAtoms(t_atom *argv)
{
    // Reads four atoms without a count, so the caller must first know there are four, as finiteAll
    // with n 4 tells.
    return {atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2), atom_getfloat(argv + 3)};
}

} // namespace zov::view

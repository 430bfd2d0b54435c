/* Small atom helpers the view's attribute accessors share: checking setter input and
   answering getters through the attribute protocol's atom memory. */
#ifndef ZOV_VIEW_VIEWATOMS_H
#define ZOV_VIEW_VIEWATOMS_H

#include "kernel/types.h"
#include "patcher/patchertypes.h"

namespace zov::view {

/* At least n atoms, each a finite number. */
bool finiteAll(long argc, t_atom *argv, long n);
/* Each answer fails (-1) only when no atom memory can be had. */
t_zov_err answerDoubles(long *ac, t_atom **av, const double *v, long n);
t_zov_err answerObject(long *ac, t_atom **av, t_object *o);
t_zov_err answerRect(long *ac, t_atom **av, const t_rect &r);
t_rect rectFromAtoms(t_atom *argv);

} // namespace zov::view

#endif

/* Moving and sizing sets of boxes, the paste offset applied to a new box, and sorting box
   atoms by position or stacking order. */
#ifndef ZOV_PATCHER_PATCHERMOVEBOXES_H
#define ZOV_PATCHER_PATCHERMOVEBOXES_H

#include "kernel/linklist.h"
#include "kernel/types.h"
#include "patcher/patcher.h"

extern "C" {
t_zov_err jpatcher_moveboxes(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
t_zov_err jpatcher_sizeboxes(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
void jpatcher_offsetobject(t_jpatcher *x, t_object *box);
long jpatcher_sortboxes_byzorder(t_jpatcher *x, long frontfirst, long count, t_atom *atoms);
long jpatcher_sortboxes(t_jpatcher *x, long count, t_atom *atoms, t_llcmpfn cmpfn);
long jpatcher_sortboxes_byxpos_sym(t_jpatcher *x, t_symbol *which, long ascending, long count, t_atom *atoms);
long jpatcher_sortboxes_byypos_sym(t_jpatcher *x, t_symbol *which, long ascending, long count, t_atom *atoms);
long jbox_cmpfn_patching_rect_leftright(void *a, void *b);
long jbox_cmpfn_patching_rect_rightleft(void *a, void *b);
long jbox_cmpfn_presentation_rect_leftright(void *a, void *b);
long jbox_cmpfn_presentation_rect_rightleft(void *a, void *b);
long jbox_cmpfn_patching_rect_topbottom(void *a, void *b);
long jbox_cmpfn_patching_rect_bottomtop(void *a, void *b);
long jbox_cmpfn_presentation_rect_topbottom(void *a, void *b);
long jbox_cmpfn_presentation_rect_bottomtop(void *a, void *b);
}

namespace zov::patcher {

/* Adds "moveboxes" and "sizeboxes" to the patcher class. */
void addMoveBoxesMessages(t_class *c);

} // namespace zov::patcher

#endif

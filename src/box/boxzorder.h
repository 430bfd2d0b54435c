/* Box z-order: the patcher's box list is the stacking order (index 0 the back-most box), with
   the background boxes kept together at its start. */
#ifndef ZOV_BOX_BOXZORDER_H
#define ZOV_BOX_BOXZORDER_H

#include "box/jbox.h"
#include "patcher/patcher.h"

extern "C" {
long jbox_bringtofront(t_jbox *b);
long jbox_sendtoback(t_jbox *b);
long jbox_bringforward(t_jbox *b);
long jbox_sendbackward(t_jbox *b);
long jbox_orderafter(t_jbox *b, t_jbox *other);
long jbox_orderbefore(t_jbox *b, t_jbox *other);
long jbox_orderincrement(t_jbox *b);
long jbox_orderdecrement(t_jbox *b);
long jbox_canmoveforward(t_jbox *b);
long jbox_canmovebackward(t_jbox *b);
long jpatcher_bringtofront(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
long jpatcher_sendtoback(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
long jpatcher_bringforward(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
long jpatcher_sendbackward(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
long jpatcher_includebg(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
long jpatcher_excludebg(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
}

namespace zov::box {

/* The box messages of the z-order, added to every box class. */
void addZOrderMessages(t_class *c);
/* The patcher messages of the z-order, added to the patcher class. */
void addPatcherZOrderMessages(t_class *c);

} // namespace zov::box

#endif

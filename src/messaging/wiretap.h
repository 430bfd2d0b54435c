/* The watchpoint services the message trace and the menus rely on, stand-ins until the
   watchpoint objects exist: a watchpoint's number, how many there are and the redraw of every
   watchpoint badge. */
#ifndef ZOV_MESSAGING_WIRETAP_H
#define ZOV_MESSAGING_WIRETAP_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The watchpoint's integer "id" attribute; 0 without one. */
t_atom_long wiretap_get_id(t_object *watchpoint);
void wiretap_redraw(void);
/* The number of watchpoints: the cords that carry one (zov::watchpointCountChanged). */
t_atom_long wiretap_count(void);

#ifdef __cplusplus
}

namespace zov {

/* The patcher view installs its redraw; until then wiretap_redraw only counts. */
using WiretapRedraw = void (*)();
void setWiretapRedraw(WiretapRedraw redraw);
long wiretapRedrawRequests();

/* A cord gained (+1) or lost (-1) its watchpoint; any thread (cords are freed anywhere). */
void watchpointCountChanged(long by);

} // namespace zov
#endif

#endif

/* The watchpoint services the message trace relies on, stand-ins until the patcher view
   exists: a watchpoint's number and the redraw of every watchpoint badge. */
#ifndef ZOV_MESSAGING_WIRETAP_H
#define ZOV_MESSAGING_WIRETAP_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The watchpoint's integer "id" attribute; 0 without one. */
t_atom_long wiretap_get_id(t_object *watchpoint);
void wiretap_redraw(void);

#ifdef __cplusplus
}

namespace zov {

/* The patcher view installs its redraw; until then wiretap_redraw only counts. */
using WiretapRedraw = void (*)();
void setWiretapRedraw(WiretapRedraw redraw);
long wiretapRedrawRequests();

} // namespace zov
#endif

#endif

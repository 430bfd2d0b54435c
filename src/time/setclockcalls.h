/* The calls into "setclock" objects that time objects make. The built-in "setclock" object is
   not part of this layer yet: these stand-ins run every clock on its plain scheduler, which is
   also what a null setclock asks for. */
#ifndef ZOV_TIME_SETCLOCKCALLS_H
#define ZOV_TIME_SETCLOCKCALLS_H

#include "kernel/types.h"
#include "time/clocks.h"

#ifdef __cplusplus
extern "C" {
#endif

void setclock_fdelay(t_object *s, t_clock *c, double delay);
t_atom_long setclock_gettime(t_object *s);
void setclock_unset(t_object *s, t_clock *c);

#ifdef __cplusplus
}
#endif

#endif

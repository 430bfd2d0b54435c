/* Named clock sources ("setclock" objects): a time in the units a patcher feeds it, against which
   clients (ordinary clocks) are scheduled instead of against the scheduler's time. */
#ifndef ZOV_SETCLOCK_H
#define ZOV_SETCLOCK_H

#include "zov/clocks.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void setclock_delay(t_object *s, t_clock *c, t_atom_long delay);
void setclock_fdelay(t_object *s, t_clock *c, double delay);
void setclock_unset(t_object *s, t_clock *c);
double setclock_fgettime(t_object *s);
void setclock_getftime(t_object *s, double *time);
t_atom_long setclock_gettime(t_object *s);

#ifdef __cplusplus
}
#endif

#endif

/* setclock_fdelay, setclock_gettime and setclock_unset. */

#include "time/setclockcalls.h"

#include "time/clocklist.h"

extern "C" {

// Forwards to the plain clock functions and ignores the setclock argument; the integer time is the
// scheduler's time, truncated.
void setclock_fdelay(t_object *, t_clock *c, double delay) { clock_fdelay(c, delay); }

t_atom_long setclock_gettime(t_object *) { return zov::time::truncatedTime(clock_gettime()); }

void setclock_unset(t_object *, t_clock *c) { clock_unset(c); }

} // extern "C"

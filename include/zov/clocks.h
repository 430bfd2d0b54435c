/* Clocks: timed callbacks that a scheduler runs when its time reaches their due time. */
#ifndef ZOV_CLOCKS_H
#define ZOV_CLOCKS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct scheduler;
struct clock;
typedef struct clock t_clock;

t_clock *clock_new(void *obj, method fn);
t_clock *clock_new_withscheduler(void *obj, method fn, struct scheduler *scheduler);
void clock_set(t_clock *x, t_atom_long time);
void clock_fset2(t_clock *x, double time, double offset);
void clock_delay(t_clock *x, t_atom_long delay);
void clock_fdelay(t_clock *x, double delay);
void clock_fdelay2(t_clock *x, double delay, double offset);
void clock_unset(t_clock *x);
void clock_getftime(double *time);

/* Names of the classic interface. */
void clock_xdelay(t_clock *x, t_atom_long delay);
void clock_xset(t_clock *x, t_atom_long time);
void clock_xunset(t_clock *x);
t_atom_long getschedtime(void);
t_atom_long gettime(void);
t_atom_long getexttime(void);
long clock_getextfmt(void);

void clock_fset(t_clock *x, double time);
void clock_getftime_nocache(double *time);

/* Names of the classic interface. */
double gettime_forobject(t_object *x);

#ifdef __cplusplus
}

/* The calling thread's scheduler time. The C library exports a clock_gettime of its own that
   the whole process (and the host clock) relies on, so this one has C++ linkage: an overload,
   never a replacement of the C symbol. */
double clock_gettime();
#endif

#endif

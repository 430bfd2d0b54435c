/* Clocks: timed callbacks that a scheduler runs when its time reaches their due time. Set,
   delayed, unset and freed from any thread. */
#ifndef ZOV_TIME_CLOCKS_H
#define ZOV_TIME_CLOCKS_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clock t_clock;
struct scheduler;

t_clock *clock_new(void *obj, method fn);
t_clock *clock_new_withscheduler(void *obj, method fn, struct scheduler *scheduler);
void clock_set(t_clock *x, t_atom_long time);
void clock_fset(t_clock *x, double time);
void clock_fset2(t_clock *x, double time, double offset);
void clock_insert(t_clock *x, double time);
void clock_insert2(t_clock *x, double time, double offset);
void clock_delay(t_clock *x, t_atom_long delay);
void clock_fdelay(t_clock *x, double delay);
void clock_fdelay2(t_clock *x, double delay, double offset);
void clock_unset(t_clock *x);
void clock_unset_nolock(t_clock *x);
void clock_free(t_clock *x);
void clock_setowner(t_clock *x, t_object *owner);
void clock_set_mainthread(t_clock *x, long flag);
void clock_execute(t_clock *x);
void clock_getftime(double *time);
void clock_getftime_nocache(double *time);
void object_getftime(t_object *x, double *time);

/* Names of the classic interface. */
void clock_xdelay(t_clock *x, t_atom_long delay);
void clock_xset(t_clock *x, t_atom_long time);
void clock_xunset(t_clock *x);
t_atom_long getschedtime(void);
t_atom_long gettime(void);
t_atom_long getexttime(void);
double gettime_forobject(t_object *x);
long clock_getextfmt(void);

#ifdef __cplusplus
}

/* The calling thread's scheduler time. The C library exports a clock_gettime of its own that
   the whole process (and the host clock) relies on, so this one has C++ linkage: an overload,
   never a replacement of the C symbol. */
double clock_gettime();
#endif

#endif

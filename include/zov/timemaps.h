/* Time maps: musical time for one scheduler (tempo, time signature, a transport position in
   ticks, running or stopped) following a clock source, with the clocks scheduled in ticks on it
   (timemapclocks.h) and the units time values are given in (timeunits.h). */
#ifndef ZOV_TIMEMAPS_H
#define ZOV_TIMEMAPS_H

#include "zov/scheduler.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct itm_clocksource;
struct itm;
typedef struct itm t_itm;
typedef struct itm_clocksource t_itm_clocksource;

t_itm *itm_getnamed(t_symbol *name, t_scheduler *scheduler, t_symbol *clocksourcename, long create);
t_itm *itm_getfromarg(t_object *o, t_symbol *name);
t_itm *itm_getglobal(void);
t_symbol *itm_getname(t_itm *x);
void itm_reference(t_itm *x);
void itm_dereference(t_itm *x);
t_itm_clocksource *itm_clocksource_getnamed(t_symbol *name, long create);
void itm_getclocksources(long *count, t_symbol ***names);
long itm_getstate(t_itm *x);
void itm_gettimesignature(t_itm *x, long *num, long *den);
double itm_getticks(t_itm *x);
double itm_gettime(void);
double itm_getresolution(void);
void itm_setresolution(double resolution);
long itm_seek(t_itm *x, double fromticks, double toticks);
void itm_pause(t_itm *x);
void itm_resume(t_itm *x);
void itm_sync(t_itm *x);
void itm_settimesignature(t_itm *x, long num, long den);

void itm_initclass(void);
t_itm *itm_new(t_symbol *name, t_scheduler *scheduler, t_symbol *clocksourcename);
double itm_gettempo(t_itm *x);
double itm_getsr(t_itm *x);

#ifdef __cplusplus
}
#endif

#endif

/* Time objects: one time-valued setting of an object (a delay, an interval, a quantum), given in
   any unit, scheduled on a plain clock for fixed units or on a time-map clock of the map its
   owner follows for tempo-relative ones; and the attributes through which users set them. */
#ifndef ZOV_TIMEOBJECTS_H
#define ZOV_TIMEOBJECTS_H

#include "zov/classes.h"
#include "zov/timemaps.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct time_object t_timeobject;

enum {
    TIME_FLAGS_USECLOCK = 0x10,
    TIME_FLAGS_USEQELEM = 0x20,
    TIME_FLAGS_FIXED = 0x40,
    TIME_FLAGS_PERMANENT = 0x80,
    TIME_FLAGS_CHECKSCHEDULE = 0x400,
    TIME_FLAGS_LISTENTICKS = 0x800,
    TIME_FLAGS_BBUSOURCE = 0x2000
};

t_timeobject *time_new(t_object *owner, t_symbol *name, method callback, t_atom_long flags);
t_timeobject *time_getnamed(t_object *owner, t_symbol *name);
t_itm *time_getitm(t_timeobject *x);
double time_getticks(t_timeobject *x);
double time_getms(t_timeobject *x);
long time_isfixedunit(t_timeobject *x);
void time_setvalue(t_timeobject *x, t_symbol *s, long ac, t_atom *av);
void time_schedule(t_timeobject *x, t_timeobject *quantize);
void time_now(t_timeobject *x, t_timeobject *quantize);
void time_schedule_limit(t_timeobject *x, t_timeobject *quantize);
void time_stop(t_timeobject *x);
void time_tick(t_timeobject *x);
double time_calcquantize(t_timeobject *x, t_itm *map, t_timeobject *quantize);
void time_listen(t_timeobject *x, t_symbol *attr, long flags);
void time_setclock(t_timeobject *x, t_symbol *s);
void time_getphase(t_timeobject *x, double *phase, double *slope, double *ticks);
void time_enable_attributes(t_timeobject *x);
t_zov_err class_time_addattr(t_class *c, const char *attrname, const char *attrlabel, long flags);

#ifdef __cplusplus
}
#endif

#endif

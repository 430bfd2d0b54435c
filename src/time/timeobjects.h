/* Time objects: one time-valued setting of an object (a delay, an interval, a quantum), given
   in any unit, scheduled on a plain clock for fixed units or on a time-map clock of the map
   its owner follows for tempo-relative ones; and the attributes through which users set them.
   An owner's time objects share one interface ("itm_interface") that holds its map. Used on
   the owner's scheduler thread. */
#ifndef ZOV_TIME_TIMEOBJECTS_H
#define ZOV_TIME_TIMEOBJECTS_H

#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "time/clocks.h"
#include "time/timemapclocks.h"
#include "time/timemaps.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TIME_FLAGS_USECLOCK = 0x10,
    TIME_FLAGS_USEQELEM = 0x20,
    TIME_FLAGS_FIXED = 0x40,
    TIME_FLAGS_PERMANENT = 0x80,
    TIME_FLAGS_CHECKSCHEDULE = 0x400,
    TIME_FLAGS_LISTENTICKS = 0x800,
    TIME_FLAGS_BBUSOURCE = 0x2000
};

typedef struct itm_interface {
    t_object ob;
    t_hashtab *times; /* attribute name -> time object, not owned */
    t_itm *map;       /* referenced */
} t_itm_interface;

typedef struct time_object {
    t_object ob;
    double ticks;
    double ms;
    double samples;
    double lookahead;
    t_symbol *unit;
    t_symbol *name;
    t_atom_long flags;
    t_object *owner;
    t_clock *clock;
    t_itmclock *itmclock;
    method callback;
    t_symbol *eventlist;
    t_symbol *listened;
    double nextallowed;
    struct time_object *quantize;
    char defer;
    char listening;
    char pending;
    t_atom_long bars;
    t_atom_long beats;
    t_atom_long units;
    t_symbol *clocksym;
} t_timeobject;

void time_initclass(void);
t_timeobject *time_new(t_object *owner, t_symbol *name, method callback, t_atom_long flags);
void time_free(t_timeobject *x);
t_itm_interface *itm_interface_new(t_object *owner, t_symbol *name);
void itm_interface_free(t_itm_interface *x);
t_timeobject *time_getnamed(t_object *owner, t_symbol *name);
t_itm *time_getitm(t_timeobject *x);
double time_getticks(t_timeobject *x);
double time_getms(t_timeobject *x);
long time_isfixedunit(t_timeobject *x);
void time_setvalue(t_timeobject *x, t_symbol *s, long ac, t_atom *av);
t_zov_err itm_object_setparse(t_itm *map, t_timeobject *x, long ac, t_atom *av);
void time_schedule(t_timeobject *x, t_timeobject *quantize);
void time_mayschedule(t_timeobject *x, t_timeobject *quantize);
void time_now(t_timeobject *x, t_timeobject *quantize);
void time_schedule_limit(t_timeobject *x, t_timeobject *quantize);
void time_stop(t_timeobject *x);
void time_tick(t_timeobject *x);
double time_calcquantize(t_timeobject *x, t_itm *map, t_timeobject *quantize);
void time_listen(t_timeobject *x, t_symbol *attr, long flags);
void time_setclock(t_timeobject *x, t_symbol *s);
void time_getphase(t_timeobject *x, double *phase, double *slope, double *ticks);
void time_enable_attributes(t_timeobject *x);
void time_updatetimesignature(t_timeobject *x);
t_zov_err time_notify(t_timeobject *x, t_symbol *s, t_symbol *msg, void *sender, void *data);
t_zov_err class_time_addattr(t_class *c, const char *attrname, const char *attrlabel, long flags);

t_zov_err time_attr_getvalue(t_object *owner, t_object *attr, long *ac, t_atom **av);
t_zov_err time_attr_setvalue(t_object *owner, t_object *attr, long ac, t_atom *av);
t_zov_err time_attr_getlookahead(t_object *owner, t_object *attr, long *ac, t_atom **av);
t_zov_err time_attr_setlookahead(t_object *owner, t_object *attr, long ac, t_atom *av);
t_zov_err time_attr_getdefer(t_object *owner, t_object *attr, long *ac, t_atom **av);
t_zov_err time_attr_setdefer(t_object *owner, t_object *attr, long ac, t_atom *av);
t_zov_err time_attr_geteventlist(t_object *owner, t_object *attr, long *ac, t_atom **av);
t_zov_err time_attr_seteventlist(t_object *owner, t_object *attr, long ac, t_atom *av);
t_zov_err time_attr_gettransport(t_object *owner, t_object *attr, long *ac, t_atom **av);
t_zov_err time_attr_settransport(t_object *owner, t_object *attr, long ac, t_atom *av);

#ifdef __cplusplus
}
#endif

#endif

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
#include "zov/timeobjects.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct itm_interface {
    t_object ob;
    t_hashtab *times; /* attribute name -> time object, not owned */
    t_itm *map;       /* referenced */
} t_itm_interface;

struct time_object {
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
};

void time_initclass(void);
void time_free(t_timeobject *x);
t_itm_interface *itm_interface_new(t_object *owner, t_symbol *name);
void itm_interface_free(t_itm_interface *x);
t_zov_err itm_object_setparse(t_itm *map, t_timeobject *x, long ac, t_atom *av);
void time_mayschedule(t_timeobject *x, t_timeobject *quantize);
void time_updatetimesignature(t_timeobject *x);
t_zov_err time_notify(t_timeobject *x, t_symbol *s, t_symbol *msg, void *sender, void *data);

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

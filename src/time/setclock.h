/* Named clock sources ("setclock" objects): a time in the units a patcher feeds it, against
   which clients (ordinary clocks) are scheduled instead of against the scheduler's time. The
   record, the client list and the exported calls live here; the box with its inlets and outlet
   is made by the objects layer (objects/setclockbox.cpp), which calls the steps below. */
#ifndef ZOV_TIME_SETCLOCK_H
#define ZOV_TIME_SETCLOCK_H

#include "kernel/types.h"
#include "time/clocks.h"
#include "zov/setclock.h"

#ifdef __cplusplus
#include "time/clocklist.h"

enum : long { SETCLOCK_NONE = 0, SETCLOCK_PASS = 1, SETCLOCK_ADD = 2, SETCLOCK_EXT = 4, SETCLOCK_INTERP = 5,
              SETCLOCK_MUL = 6, SETCLOCK_SMPTE = 7 };

struct t_setclock {
    t_object ob;
    t_clock *timer;                  /* the update timer */
    zov::time::ClockList clients;    /* guarded by the clock mutex of the setclock's scheduler */
    t_symbol *name;
    long mode;
    double time;
    double reftime;
    double factor;
    double interval;
    double increment;
    double accum;
    double lastInput;
    double prevTarget;
    t_setclock *driver;
    t_setclock *next;                /* the list of all setclocks, head bound to "_clox" */
    t_setclock *master;              /* for a shadow, the owner of the name */
    t_symbol *modeName;
    void *outlet;                    /* made and used by the box */
    /* Beyond the classic fields: the scheduler whose clock mutex guards the clients; the
       clients set while a dequeue runs, held apart until it ends, and how many dequeues run
       (a client may send the setclock a number). Both guarded with the clients. */
    t_scheduler *scheduler;
    zov::time::ClockList later;
    long dequeues;
};

namespace zov::time {

/* Makes the record's list and binds the name: an owner, a shadow of the owner of the name, or
   (the name in use by something else) an object without a mode. Null after "setclock: bad
   arguments" when the name is missing. */
bool setclockInit(t_setclock *x, t_symbol *name, t_symbol *mode, double factor);
void setclockFree(t_setclock *x);

/* Messages; a shadow passes numbers, "ft1", "set" and "reset" to its master. */
void setclockNumber(t_setclock *x, double f);
void setclockInterval(t_setclock *x, double ms);
void setclockSet(t_setclock *x, double v);
void setclockReset(t_setclock *x, double v);
void setclockClock(t_setclock *x, t_symbol *name);
void setclockDblclick(t_setclock *x);
/* The time "bang" sends; false when nothing is sent. */
bool setclockBangTime(t_setclock *x, double *time);

/* The external time and SMPTE time that ext and smpte read (and getexttime answers): nothing
   sets them in this system; tests do. */
void setExternalTimes(double ext, double smpte);
double externalTime();

} // namespace zov::time
#endif

#endif

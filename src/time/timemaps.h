/* Time maps: musical time for one scheduler (tempo, time signature, a transport position in
   ticks, running or stopped) following a clock source, with the clocks scheduled in ticks on
   it (timemapclocks.h) and the units time values are given in (timeunits.h). A map is made and
   used on the thread of its scheduler. */
#ifndef ZOV_TIME_TIMEMAPS_H
#define ZOV_TIME_TIMEMAPS_H

#include <stdint.h>

#include "kernel/types.h"
#include "time/scheduler.h"
#include "zov/timemaps.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*t_itm_getticks)(t_itm_clocksource *source, t_itm *map, double *ticks);
typedef long (*t_itm_getstate)(t_itm_clocksource *source, t_itm *map);
typedef void (*t_itm_gettempo)(t_itm_clocksource *source, t_itm *map, double *bpm);
typedef void (*t_itm_gettimesig)(t_itm_clocksource *source, t_itm *map, long *num, long *den);
typedef void (*t_itm_getsr)(t_itm_clocksource *source, t_itm *map, double *rate);

/* A clock source: code that provides one gets it from itm_clocksource_getnamed(name, 1),
   fills the functions and notifies it ("updatestate", "tempo", "seek", "timesigchanged"). */
struct itm_clocksource {
    t_object ob;
    t_itm_getticks getticks;
    t_itm_getstate getstate;
    t_symbol *name;
    void *reserved;
    t_itm_gettempo gettempo;
    t_itm_gettimesig gettimesignature;
    t_itm_getsr getsr;
};

/* The data of "timesigchanged" notifications. */
typedef struct itm_timesigchange {
    long numerator;
    long denominator;
    double originticks;
    long originbar;
} t_itm_timesigchange;

/* The 128-byte host-sync record each map owns; outside code calls fill with the record. */
typedef struct itm_hostsync {
    int64_t unused0;
    int64_t zero8;
    int64_t zero16;
    double quarters;
    int64_t numerator;
    int64_t denominator;
    float quartersperbeat;
    float unused52;
    int64_t beat;
    int64_t bar;
    double beatfraction;
    double samplesperquarter;
    int64_t running;
    int64_t flags;
    void (*fill)(struct itm_hostsync *record);
    t_itm *map;
    double tempo;
} t_itm_hostsync;

void itm_free(t_itm *x);

void itm_clocksource_assign(t_itm *x, t_symbol *name);

void itm_settimesignature_base(t_itm *x, long num, long den, long bar, double ticks);
t_zov_err itm_notify(t_itm *x, t_symbol *sendername, t_symbol *message, void *sender, void *data);
void itm_syncproc(t_itm_hostsync *record);

#ifdef __cplusplus
}

static_assert(sizeof(t_itm_hostsync) == 128, "the host-sync record is 128 bytes");
static_assert(offsetof(t_itm_hostsync, quarters) == 24 && offsetof(t_itm_hostsync, numerator) == 32 &&
                  offsetof(t_itm_hostsync, quartersperbeat) == 48 && offsetof(t_itm_hostsync, beat) == 56 &&
                  offsetof(t_itm_hostsync, bar) == 64 && offsetof(t_itm_hostsync, beatfraction) == 72 &&
                  offsetof(t_itm_hostsync, samplesperquarter) == 80 && offsetof(t_itm_hostsync, running) == 88 &&
                  offsetof(t_itm_hostsync, flags) == 96 && offsetof(t_itm_hostsync, fill) == 104 &&
                  offsetof(t_itm_hostsync, map) == 112 && offsetof(t_itm_hostsync, tempo) == 120,
              "host-sync offsets are read by outside code");
#endif

#endif

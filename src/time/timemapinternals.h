/* The records behind time maps and their clocks, shared by the time-map files only. */
#ifndef ZOV_TIME_TIMEMAPINTERNALS_H
#define ZOV_TIME_TIMEMAPINTERNALS_H

#include <map>
#include <memory>

#include "time/clocks.h"
#include "time/timemapclocks.h"
#include "time/timemaps.h"

namespace zov::time {

/* Due tick -> clock. A multimap inserts behind equal keys, so clocks due at the same tick run
   in the order they were installed, and a clock finds its place without a walk. */
using EventList = std::multimap<double, t_itmclock *>;

struct MapState {
    t_symbol *name = nullptr;
    EventList regular;
    EventList permanent;
    t_scheduler *scheduler = nullptr;
    double syncTime = 0.0;
    double syncTicks = 0.0;
    double logicalTicks = 0.0;
    t_clock *regularClock = nullptr;
    t_clock *permanentClock = nullptr;
    long running = 0;
    long eventLimit = 300;
    t_itmclock *lastPermanent = nullptr;
    double tempo = 120.0;
    double ticksPerMs = 0.0;
    double msPerTick = 0.0;
    double ticksPerMinute = 0.0; /* tempo x resolution: scheduling divides by it, which stays exact */
    long numerator = 4;
    long denominator = 4;
    std::map<t_symbol *, std::unique_ptr<EventList>> named;
    EventList *current = nullptr;
    bool rescan = false;
    bool seeked = false;
    t_itm_hostsync *hostsync = nullptr;
    long refcount = 0;
    double scheduledTick = 0.0;
    double scheduledPermTick = -1.0;
    t_itm_clocksource *source = nullptr;
    t_symbol *sourceName = nullptr;
    double originTicks = 0.0;
    long originBar = 1;
    long originBeat = 1;
    char resetBarCount = 0;
    double lastTempo = 120.0;
    bool timesigChanged = false;
    double originUnits = 0.0;
    int tickDepth = 0;       /* > 0 while one of its ticks runs */
    bool freeWaiting = false; /* released during a tick: freed when the tick ends */
};

} // namespace zov::time

struct itm {
    t_object ob;
    zov::time::MapState *m;
};

struct itmclock {
    t_object ob;
    double due;
    method fn;
    void *arg;
    t_object *owner;
    long permanent;
    long quantum;
    t_symbol *eventlist;
    t_itm *map;
    t_object *timeobj;
    long runningAtInstall;
    zov::time::EventList *list;       /* the list it is in while installed */
    zov::time::EventList::iterator at; /* its place there */
};

namespace zov::time {

/* The map's tempo, rate and signature as its source reports them, with the stated defaults. */
double mapTempo(t_itm *x);
double mapRate(t_itm *x);
void mapSignature(t_itm *x, long *num, long *den);
/* The scheduler time of the map's scheduler. */
double mapNow(t_itm *x);
bool sourceIsInternal(const t_itm_clocksource *source);

/* Moves every regular clock for a seek from one position to another (keeping the list's
   order among clocks that land on the same tick). */
void moveRegularClocks(t_itm *x, double from, double to);
/* Lets the permanent clocks' time objects follow a new time signature. */
void updatePermanentTimeSignature(t_itm *x);
/* Uninstalls every clock still in the map's lists (the map is being freed). */
void releaseMapClocks(t_itm *x);
/* Called once at the end of each of a map's ticks: frees a map released during it. */
void endMapTick(t_itm *x);

/* A double as a whole number, saturating; NaN gives 0. */
t_atom_long saturatedLong(double value);

} // namespace zov::time

#endif

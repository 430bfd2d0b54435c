/* The regular and permanent event lists, named event lists, and the two scheduler clocks that
   drive a map (itm_tick, itm_permtick). Event lists are multimaps from due tick to clock
   (insertion behind equal ticks keeps first-set, first-run). A regular tick cut short by its
   300-event limit pokes for the first clock left; a seek re-sorts the regular list after moving
   its clocks. The permanent walk re-checks each clock in the list before it runs it, so
   callbacks may unset, free or install clocks. */

#include "time/timemapclocks.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "time/clocklist.h"
#include "time/timemapinternals.h"
#include "time/timeobjects.h"

using zov::time::EventList;
using zov::time::MapState;

namespace {

// Keeps a map's clocks in lists ordered by tick and runs them as the map's position reaches them.
// Setting a clock places it in a list and pokes, which turns a tick into a millisecond delay on
// one of the map's two scheduler clocks. When that fires, the tick function runs what is due and
// pokes for the next. Regular clocks leave their list before they run; permanent ones stay. Each
// clock holds an iterator into its list, so code that empties a list must also reset its clocks.
constexpr long eventContextClass = 11;
/* Clocks this close after the position run in the current pass. */
constexpr double regularWindow = 3.0;
/* A permanent tick this close after its scheduled tick runs at the scheduled tick. */
constexpr double permanentLateness = 5.0;

t_class *g_clockClass = nullptr;

MapState &state(t_itm *x) { return *x->m; }

// The clock must be in no list at this point, or its old entry would stay behind with nothing left
// to remove it. The stored iterator stays good while other entries come and go.
void place(t_itmclock *c, EventList *list, t_itm *map)
{
    c->at = list->emplace(c->due, c);
    c->list = list;
    c->map = map;
}

// Erases by iterator, not by tick, which is why itmclock_set and itmclock_delay may overwrite due
// while the clock is still listed under the old one.
void takeOut(t_itmclock *c)
{
    if (c->list)
        c->list->erase(c->at);
    c->list = nullptr;
    c->map = nullptr;
}

/* Forgets every clock of a list that is going away; the clocks are not the list's. */
void forgetAll(EventList &list)
{
    // Without this a later itmclock_unset would erase through an iterator into a list that is
    // gone.
    for (auto &entry : list) {
        entry.second->list = nullptr;
        entry.second->map = nullptr;
    }
    list.clear();
}

// A null name means the default permanent list, which needs no creating. Without create, an
// unknown name answers null.
EventList *listFor(t_itm *x, t_symbol *name, bool create)
{
    MapState &m = state(x);
    if (!name)
        return &m.permanent;
    auto it = m.named.find(name);
    if (it != m.named.end())
        return it->second.get();
    if (!create)
        return nullptr;
    auto made = std::make_unique<EventList>();
    EventList *list = made.get();
    m.named[name] = std::move(made);
    return list;
}

t_itmclock *firstAtOrAfter(EventList *list, double ticks)
{
    if (!list)
        return nullptr;
    // The tick itself counts: with clocks at 10 and 20, asking for 10 finds the first, 11 the
    // second and 21 none.
    auto it = list->lower_bound(ticks);
    return it == list->end() ? nullptr : it->second;
}

/* Whether a clock is still in a list at that tick; asks the list only, never the clock, which
   a callback may have freed. */
bool stillListed(EventList &list, double due, t_itmclock *c)
{
    auto range = list.equal_range(due);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == c)
            return true;
    return false;
}

void runClock(t_itm *x, t_itmclock *c)
{
    MapState &m = state(x);
    eventcontext_begin(eventContextClass, 0, 0, &x->ob);
    // Holds the due tick only while the callback runs. The clock is not touched after the call,
    // since the callback may free it.
    m.logicalTicks = c->due;
    if (c->fn)
        zov::time::asFunction<void (*)(void *)>(c->fn)(c->owner);
    m.logicalTicks = 0.0;
    eventcontext_end();
}

/* Runs the default permanent list's clocks within a tick of the target. Answers the clock due
   next, or null; end tells whether the list ran out. */
t_itmclock *runPermanent(t_itm *x, double target, bool *end)
{
    MapState &m = state(x);
    m.seeked = false;
    *end = false;
    if (m.permanent.empty())
        return nullptr;
    // The clocks are copied out first because callbacks may change the list during the walk. For
    // target 480 these are the ones from 479 to 481, and the clock answered as next is the first
    // beyond 481.
    std::vector<std::pair<double, t_itmclock *>> due;
    for (auto it = m.permanent.lower_bound(target - 1.0);
         it != m.permanent.end() && it->first <= target + 1.0; ++it)
        due.emplace_back(it->first, it->second);
    for (auto &[tick, c] : due) {
        if (!stillListed(m.permanent, tick, c))
            continue;
        runClock(x, c);
        m.lastPermanent = c;
        // A seek makes the remaining clocks those of the old position. Null with end still false
        // tells itm_permtick to look again from the new one.
        if (m.seeked)
            return nullptr;
    }
    auto next = m.permanent.upper_bound(target + 1.0);
    if (next == m.permanent.end()) {
        *end = true;
        return nullptr;
    }
    return next->second;
}

void install(t_itmclock *c, t_itm *x, t_symbol *eventlist)
{
    MapState &m = state(x);
    if (c->permanent) {
        takeOut(c);
        EventList *list = listFor(x, eventlist, true);
        place(c, list, x);
        c->eventlist = eventlist;
        // Pokes for the first clock from the present position on, which need not be the one just
        // placed.
        if (t_itmclock *first = firstAtOrAfter(list, itm_getticks(x)))
            itm_pokeperm(x, first);
        return;
    }
    takeOut(c);
    place(c, &m.regular, x);
    // Remembered for moveRegularClocks, which treats an overdue clock differently if it was set
    // while the map stood still.
    c->runningAtInstall = itm_getstate(x) > 0 ? 1 : 0;
    // The new clock may now be the earliest, so the poke is always for the head of the list.
    itm_poke(x, m.regular.begin()->first);
}

void freeClock(t_itmclock *x) { itmclock_free(x); }

} // namespace

namespace zov::time {

// Shifts the regular list when the position goes from one tick to another. It does not poke, so
// the scheduler clock still has to be set for the new first clock.
void moveRegularClocks(t_itm *x, double from, double to)
{
    MapState &m = state(x);
    std::vector<std::pair<double, t_itmclock *>> moved;
    moved.reserve(m.regular.size());
    for (auto &[due, c] : m.regular) {
        double newDue = due;
        if (c->quantum != 0) {
            double q = static_cast<double>(c->quantum);
            // A quantized clock goes to the first multiple of its quantum at or after the new
            // position: with quantum 480, a move to 1000 gives 1440 and a move to 960 gives 960.
            // One due at most 3 ticks before the new position keeps its tick.
            if (to - due > regularWindow || to < due) {
                double k = std::trunc(to / q) * q;
                newDue = to > k ? k + q : k;
            }
        } else if (due < from && !c->runningAtInstall) {
            newDue = to;
        } else {
            // The distance is kept: going from 100 to 1000, a clock due at 150 moves to 1050.
            newDue = to + (due - from);
        }
        moved.emplace_back(newDue, c);
    }
    /* Reinserted in list order: clocks landing on one tick keep their order, and quantized and
       plain clocks that crossed are sorted again. */
    m.regular.clear();
    for (auto &[due, c] : moved) {
        c->due = due;
        // Clearing the list ended the old iterators, so each clock needs its new one; list and map
        // are still right.
        c->at = m.regular.emplace(due, c);
    }
}

void updatePermanentTimeSignature(t_itm *x)
{
    MapState &m = state(x);
    // Copied first so that the list may change while the time objects update.
    std::vector<t_itmclock *> permanent;
    for (auto &entry : m.permanent)
        permanent.push_back(entry.second);
    for (t_itmclock *c : permanent)
        if (c->timeobj && zov::time::isValidObject(c->timeobj))
            time_updatetimesignature(reinterpret_cast<t_timeobject *>(c->timeobj));
    t_itmclock *first = firstAtOrAfter(&m.permanent, itm_getticks(x));
    // If the first clock is the one the permanent tick has just run, poking for it would run it a
    // second time.
    if (first && first != m.lastPermanent)
        itm_pokeperm(x, first);
}

void releaseMapClocks(t_itm *x)
{
    MapState &m = state(x);
    forgetAll(m.regular);
    forgetAll(m.permanent);
    for (auto &entry : m.named)
        forgetAll(*entry.second);
    m.named.clear();
    // current may point at one of the named lists just destroyed.
    m.current = nullptr;
}

} // namespace zov::time

extern "C" {

void itmclock_initclass(void)
{
    if (g_clockClass)
        return;
    t_class *c = class_new("itmclock", nullptr, zov::asMethod(&freeClock), sizeof(t_itmclock), nullptr, 0);
    class_register(gensym("nobox"), c);
    g_clockClass = c;
}

// Answers null before itmclock_initclass has run or when allocation fails. Whether the clock is
// permanent is settled here and later decides which list install uses.
t_itmclock *itmclock_new(t_object *owner, t_object *timeobj, method fn, void *arg, long permanent)
{
    if (!g_clockClass)
        return nullptr;
    auto *x = static_cast<t_itmclock *>(object_alloc(g_clockClass));
    if (!x)
        return nullptr;
    x->due = 0.0;
    x->fn = fn;
    x->arg = arg;
    x->owner = owner;
    x->permanent = permanent != 0;
    x->quantum = 0;
    x->eventlist = nullptr;
    x->map = nullptr;
    x->timeobj = timeobj;
    x->runningAtInstall = 0;
    // A null list marks the clock as not set; the iterator in at has meaning only while list is
    // not null.
    x->list = nullptr;
    return x;
}

void itmclock_free(t_itmclock *x) { itmclock_unset(x); }

void itmclock_set(t_itmclock *x, t_itm *map, t_symbol *eventlist, double ticks)
{
    if (!x || !map)
        return;
    x->due = ticks;
    install(x, map, eventlist);
}

void itmclock_delay(t_itmclock *x, t_itm *map, t_symbol *eventlist, long quantum, double delayticks)
{
    if (!x || !map)
        return;
    // Counted from the present position: at 960 a delay of 240 is due at 1200. The quantum does
    // not round this tick; it matters only when moveRegularClocks moves the clock.
    x->due = itm_getticks(map) + delayticks;
    x->quantum = quantum;
    install(x, map, eventlist);
}

void itmclock_unset(t_itmclock *x)
{
    if (x)
        takeOut(x);
}

// The due tick outlasts an unset, whereas itmclock_getmap answers null once the clock is out of
// its list.
double itmclock_getticks(t_itmclock *x) { return x ? x->due : 0.0; }

t_itm *itmclock_getmap(t_itmclock *x) { return x ? x->map : nullptr; }

t_itm_eventlist *itm_getlist(t_itm *x, t_itmclock *clock, long create)
{
    if (!x || !clock || !clock->permanent)
        return nullptr;
    if (!clock->eventlist)
        return &state(x).permanent;
    EventList *list = listFor(x, clock->eventlist, create != 0);
    // When the named list does not exist and create is 0, the default permanent list stands in for
    // it.
    return list ? list : &state(x).permanent;
}

t_itm_eventlist *itm_getlistforeventlist(t_itm *x, t_symbol *name, long create)
{
    return x ? listFor(x, name, create != 0) : nullptr;
}

t_itm_eventlist *itm_createlistforeventlist(t_itm *x, t_symbol *name)
{
    if (!x)
        return nullptr;
    if (!name)
        return &state(x).permanent;
    MapState &m = state(x);
    // An existing list of that name is replaced by an empty one; its clocks are unset, not freed.
    auto old = m.named.find(name);
    if (old != m.named.end()) {
        forgetAll(*old->second);
        if (m.current == old->second.get())
            m.current = nullptr;
        m.named.erase(old);
    }
    return listFor(x, name, true);
}

void itm_deleteeventlist(t_itm *x, t_symbol *name)
{
    if (!x || !name)
        return;
    MapState &m = state(x);
    auto it = m.named.find(name);
    if (it == m.named.end())
        return;
    // Compared before the erase, which destroys the list.
    bool wasCurrent = m.current == it->second.get();
    forgetAll(*it->second);
    m.named.erase(it);
    if (wasCurrent) {
        m.current = &m.permanent;
        m.rescan = true;
    }
}

t_itm_eventlist *itm_switcheventlist(t_itm *x, t_symbol *name)
{
    if (!x)
        return nullptr;
    MapState &m = state(x);
    EventList *list = listFor(x, name, false);
    // An unknown name is not created here: current becomes null and no rescan is asked for.
    m.current = list;
    if (list)
        m.rescan = true;
    return list;
}

void itm_eventlistseek(t_itm *x)
{
    if (x)
        state(x).rescan = true;
}

void itm_geteventlistnames(t_itm *x, long *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    *count = 0;
    *names = nullptr;
    if (!x)
        return;
    MapState &m = state(x);
    *names = reinterpret_cast<t_symbol **>(sysmem_newptrclear((m.named.size() + 1) * sizeof(t_symbol *)));
    if (!*names)
        return;
    for (auto &entry : m.named)
        (*names)[(*count)++] = entry.first;
}

double itm_getfuturems(t_itm *x, double ticks)
{
    if (!x)
        return 0.0;
    MapState &m = state(x);
    // With an internal source the time is worked out from the last sync point. At 57600 ticks per
    // minute, a tick 480 past it comes 500 ms after syncTime. Other sources are measured from the
    // present position and time.
    if (zov::time::sourceIsInternal(m.source))
        return (ticks - m.syncTicks) * 60000.0 / m.ticksPerMinute + m.syncTime;
    return zov::time::mapNow(x) + (ticks - itm_getticks(x)) * 60000.0 / m.ticksPerMinute;
}

void itm_poke(t_itm *x, double ticks)
{
    if (!x)
        return;
    MapState &m = state(x);
    double delay = itm_getfuturems(x, ticks) - zov::time::mapNow(x);
    m.scheduledTick = ticks;
    // A tick already passed gives a negative delay, which becomes 0 so that the clock fires as
    // soon as it can.
    clock_fdelay(m.regularClock, delay > 0.0 ? delay : 0.0);
}

void itm_pokeperm(t_itm *x, t_itmclock *clock)
{
    if (!x || !clock)
        return;
    MapState &m = state(x);
    double delay = itm_getfuturems(x, clock->due) - zov::time::mapNow(x);
    // Kept so that itm_permtick can tell how late it runs.
    m.scheduledPermTick = clock->due;
    clock_fdelay(m.permanentClock, delay > 0.0 ? delay : 0.0);
}

t_itmclock *itm_checkperm(t_itm *, t_itm_eventlist *list, double ticks)
{
    return firstAtOrAfter(static_cast<EventList *>(list), ticks);
}

void itm_repoke(t_itm *x)
{
    if (!x)
        return;
    MapState &m = state(x);
    // The regular list is poked from its head even if that is overdue, while overdue permanent
    // clocks are passed over.
    if (!m.regular.empty())
        itm_poke(x, m.regular.begin()->first);
    if (t_itmclock *first = firstAtOrAfter(&m.permanent, itm_getticks(x)))
        itm_pokeperm(x, first);
}

void itm_tick(t_itm *x)
{
    if (!x || !itm_getstate(x))
        return;
    MapState &m = state(x);
    m.tickDepth++;
    m.seeked = false;
    double now = itm_getticks(x);
    long ran = 0;
    // The limit ends a pass in which callbacks keep setting clocks that are due at once.
    for (; ran < m.eventLimit; ++ran) {
        if (m.regular.empty())
            break;
        auto first = m.regular.begin();
        t_itmclock *c = first->second;
        // At position 957 a clock due at 960 runs now, while one due at 961 gets a poke and ends
        // the pass.
        if (first->first > now && first->first - now > regularWindow) {
            itm_poke(x, first->first);
            break;
        }
        // Taken out before it runs, so the callback can set the same clock again without that
        // setting being removed afterwards.
        takeOut(c);
        runClock(x, c);
        // After a seek, now no longer matches the map's position.
        if (m.seeked)
            break;
    }
    /* A pass cut short by the limit pokes for what is left, so that no clock is stranded. */
    if (ran == m.eventLimit && !m.regular.empty() && !m.seeked)
        itm_poke(x, m.regular.begin()->first);
    zov::time::endMapTick(x);
}

void itm_permtick(t_itm *x)
{
    if (!x || !itm_getstate(x))
        return;
    MapState &m = state(x);
    m.tickDepth++;
    m.lastPermanent = nullptr;
    double now = itm_getticks(x);
    double scheduled = m.scheduledPermTick;
    // With 480 scheduled, a tick at 483 uses 480 as its target, so the clocks there are still
    // within reach. At 486 it is too late and the target is 486. A slightly early tick uses its
    // own position.
    double target = (scheduled >= 0.0 && now >= scheduled && now - scheduled <= permanentLateness) ? scheduled : now;
    m.scheduledPermTick = -1.0;
    bool end = false;
    t_itmclock *next = runPermanent(x, target, &end);
    bool seekedDuringRun = m.seeked;
    // A callback may have stopped the map, and then nothing more is poked.
    if (itm_getstate(x)) {
        if (next) {
            itm_pokeperm(x, next);
        } else if (!end) {
            double from = seekedDuringRun ? itm_getticks(x) : target;
            if (t_itmclock *first = firstAtOrAfter(&m.permanent, from))
                itm_pokeperm(x, first);
        }
    }
    zov::time::endMapTick(x);
}

void itm_dump(t_itm *x)
{
    if (!x)
        return;
    MapState &m = state(x);
    auto printClock = [](t_itmclock *c) {
        if (!c->owner)
            post("<no owner> %.2f", c->due);
        else if (!zov::live_object_contains(c->owner) || c->owner->o_magic != OBJECT_VALIDITY)
            post("BAD OWNER -- this is not good");
        else
            post("%s %.2f", object_classname(c->owner)->s_name, c->due);
    };
    post("%s regular list:", m.name->s_name);
    for (auto &entry : m.regular)
        printClock(entry.second);
    post("%s permanent list:", m.name->s_name);
    for (auto &entry : m.permanent)
        printClock(entry.second);
    post("%s current eventlist:", m.name->s_name);
    if (m.current)
        for (auto &entry : *m.current)
            printClock(entry.second);
}

} // extern "C"

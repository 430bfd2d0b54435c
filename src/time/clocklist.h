/* The records behind clocks and schedulers, shared by the files of this folder only.

   A clock list is a sorted singly linked list plus a side index (due time -> clock, a multimap)
   that finds a clock's place without walking; the index inserts behind equal keys, so the
   firing order is the list's: by due time, then first set, first run. */
#ifndef ZOV_TIME_CLOCKLIST_H
#define ZOV_TIME_CLOCKLIST_H

#include <atomic>
#include <map>

#include "kernel/threads.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"

namespace zov::time {

/* Due time -> clock, in the list's order: a multimap inserts behind the equal keys, which is
   the list's first-set, first-run order. It finds a clock's place in the sorted list without
   walking it, so setting costs the same with ten thousand clocks pending as with ten. */
using ClockIndex = std::multimap<double, t_clock *>;

/* A sorted clock list. The first word is the first clock, so the list's address is the list
   head that clocks point to. Guarded by the clock mutex of the scheduler that holds it. */
struct ClockList {
    t_clock *first = nullptr;
    ClockIndex index;
};

} // namespace zov::time

struct clock {
    struct messlist *c_messlist;
    t_ptr_int c_magic;
    t_clock *c_next;
    void *c_obj;
    method c_fn;
    /* the list the clock is on; read without the lock by clock_unset's first test */
    std::atomic<zov::time::ClockList *> c_list;
    double c_due;
    double c_logical;
    t_scheduler *c_scheduler;
    t_object *c_owner;
    t_qelem *c_qelem;
    zov::time::ClockIndex::iterator c_indexed; /* valid while c_list is set */
};

struct scheduler {
    t_object s_ob;
    t_object *s_owner;
    zov::time::ClockList s_clocks; /* its first word is the first clock */
    std::atomic<double> s_time;
    std::atomic<double> s_audiotime;
    std::atomic<double> s_lastpoll;
    std::atomic<double> s_published;
    t_systhread_mutex s_clockmutex;
    t_critical s_timercritical;
    std::atomic<long> s_chained;
    std::atomic<char> s_pluginterface;
};

namespace zov::time {

/* A stored method as the function type it was made from. */
template <typename Function>
Function asFunction(method fn)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(fn));
}

/* Calls a clock's or an element's function with its one argument. */
inline void callWithObject(method fn, void *arg)
{
    if (fn)
        asFunction<void (*)(void *)>(fn)(arg);
}

/* Whether x is a live object with a valid header; never reads through a freed pointer. */
bool isValidObject(const void *x);

/* A time in ms as an integer, truncated; clamped, so that an infinite time stays defined. */
t_atom_long truncatedTime(double time);

/* The list, mutex and region in use: the global scheduler's when chained. */
ClockList *listInUse(t_scheduler *x);
/* Puts an unset clock on a list at its place for the due time (the caller holds the list's
   mutex). */
void linkClock(t_clock *x, ClockList *list, double time, double due);
/* Removes a clock from the list it is on (the caller holds that list's mutex). */
void unlinkClock(t_clock *x);
/* Unlinks every clock of the list, leaving them unset (the caller holds its mutex). */
void dropClocks(ClockList *list);
/* The clock class, for telling clocks from other objects. */
void *clockClass();
/* The first due time of the global list, for the timer thread (the caller holds its mutex). */
bool firstDueTime(double *due);

} // namespace zov::time

#endif

/* Schedulers: the global scheduler that the timer thread keeps on time, per-patcher schedulers
   that share its clock list or run their own, the process-wide settings (poll throttle, slop),
   the cancel key's stopped state, suspend and resume, overdrive and takeover. */
#ifndef ZOV_TIME_SCHEDULER_H
#define ZOV_TIME_SCHEDULER_H

#include "kernel/threads.h"
#include "kernel/types.h"
#include "time/clocks.h"
#include "time/midiport.h"
#include "zov/scheduler.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Overdrive: the timer thread runs the clocks itself. Written by the main thread before the
   timer thread starts or through sched_preempt's caller, and read on any thread: the "zov"
   object's overdrive message changes it while the timer thread runs, so both sides go
   through atomic access (zov::time::overdriveOn below). */
extern long g_zov_preempt;

/* The record bound to "__takeover" for the outside audio engine, fields in this order. */
typedef struct takeover {
    method t_takeaction;
    method t_settakeover;
    double t_time;
    double t_rate1;
    double t_period1;
    double t_rate2;
    double t_period2;
    double *t_spare;
    t_ptr_int t_zero;
    long *t_overdrive;
} t_takeover;

void scheduler_init(void);
void scheduler_initclass(void);
void scheduler_free(t_scheduler *x);
t_scheduler *scheduler_getglobal(void);
void scheduler_chaintoglobal(t_scheduler *x, long flag);
void scheduler_is_run_by_pluginterface(t_scheduler *x);
long scheduler_any_threads_possible(void);
t_clock **scheduler_getclkset(t_scheduler *x);
t_systhread_mutex scheduler_get_clock_mutex(t_scheduler *x);
t_critical scheduler_get_timer_critical(t_scheduler *x);
void scheduler_gettime_nocache(t_scheduler *x, double *time);
void scheduler_purgeclocks(t_scheduler *x, t_object *owner);
void scheduler_run_flags(t_scheduler *x, long flags, double until);
t_zov_err scheduler_attrsetchaintoglobal(t_scheduler *x, void *attr, long ac, t_atom *av);
t_zov_err scheduler_attrgetchaintoglobal(t_scheduler *x, void *attr, long *ac, t_atom **av);

enum {
    SCHEDULER_RUN_NOT_TIMER_THREAD = 1, /* do not mark the calling thread as a timer thread */
    SCHEDULER_RUN_NO_LOCKS = 2          /* take no locks */
};

void sched_init(void);
void sched_start(void);
void sched_close(void);
void sched_midiinit(void);
void sched_poll(long from_main);
void sched_takepoll(long from_main, double *polltime);
void sched_setslop(double *old, double value);
long sched_ignorecancel(long flag);
void sched_resetcancel(void);
void sched_restart(void);
void sched_preempt(long old_overdrive, long new_overdrive);
void sched_midipacket_scheduler(t_midiport *port, unsigned char *bytes, long count, t_scheduler *scheduler, double time);
void sched_takedump(void);
void sched_printthreads(void);

#ifdef __cplusplus
}

namespace zov::time {

inline bool overdriveOn() { return __atomic_load_n(&g_zov_preempt, __ATOMIC_RELAXED) != 0; }

/* The patcher that owns a scheduler (the "owner" attribute is read-only from outside); freeing
   the owner frees the scheduler. */
void setSchedulerOwner(t_scheduler *x, t_object *owner);

/* True while the scheduler is stopped by the cancel key (until sched_restart). */
bool schedulerStopped();
/* Enters the stopped state and drops the global list's clocks (the cancel key). */
void stopScheduler();
/* The cancel key's checks that the main queue's service makes. */
bool cancelKeyIgnored();
bool schedulerSuspended();
/* The preference "disableschedstop": the application sets it from its preferences. */
void setSchedStopDisabled(bool disabled);
bool schedStopDisabled();
/* Restarts the time read outside polls from the timer's time now, letting it go back: after
   the timer was re-based to an earlier time (a test, a new session). */
void resetPublishedTimes();
/* The takeover record bound to "__takeover". */
t_takeover *takeoverRecord();

/* The MIDI driver layer: until the system MIDI layer installs one, no driver is in use and no
   packet ever waits. A packet's bytes stay the layer's until the next receive. */
struct MidiPacket {
    t_midiport *port;
    unsigned char *bytes;
    long count;
    double stamp;
};
struct MidiServices {
    /* Starting and stopping the system MIDI layer (sched_midiinit, sched_close). */
    void (*start)();
    void (*stop)();
    bool (*usingDriver)();
    bool (*hasPacket)();
    bool (*receivePacket)(MidiPacket *packet);
    /* The MIDI input objects: kind 1 one real-time byte, 2 a raw packet, 3 system-exclusive
       bytes (midiin_sendinput); the channel objects get the port's receive state, its data
       bytes in p_data and p_count (stdin_sendinput). */
    void (*sendInput)(long kind, t_scheduler *scheduler, t_midiport *port, unsigned char *bytes, long count);
    void (*sendParsed)(t_scheduler *scheduler, t_midiport *port);
};
MidiServices defaultMidiServices();
void setMidiServices(const MidiServices &services);
MidiServices midiServices();

} // namespace zov::time
#endif

#endif

/* Named hubs: the meeting point of named sends and receives. One hub of class "through" is
   bound to each name in use; receivers connect their own outlet to the hub's outlet. A hub
   keeps one peer hub per scheduler in which receivers live; a message for a peer in another
   scheduler than the sender's is copied and delivered by the peer's clock at the sender's
   logical time. The hub also keeps the shared value of the "value" object. */
#ifndef ZOV_MESSAGING_HUBS_H
#define ZOV_MESSAGING_HUBS_H

#include <stdint.h>

#include "kernel/linklist.h"
#include "kernel/threads.h"
#include "kernel/types.h"
#include "time/clocks.h"
#include "time/scheduler.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flag bit 0 of a send: do not deliver to peers in another scheduler. */
enum { THROUGH_FLAG_SAME_SCHEDULER_ONLY = 1 };

typedef void (*t_through_completion)(void *arg);

typedef struct through {
    t_object t_ob;            /* t_ob.o_outlet holds the hub's single untyped outlet */
    t_symbol *t_name;
    int32_t t_refcount;       /* changed atomically */
    t_atom *t_atoms;          /* the shared value (through_newdata) */
    short t_count;
    t_scheduler *t_scheduler; /* null for the main hub, the peer's scheduler for a peer */
    t_linklist *t_peers;      /* peers, one per scheduler; null until the first */
    t_linklist *t_pending;    /* message copies waiting for the clock */
    t_clock *t_clock;         /* runs through_sendpending */
    t_systhread_rwlock t_peerlock; /* guards t_peers; made with the list */
    struct through *t_main;   /* a peer's main hub (a peer holds a reference to it); null on the main hub */
} t_through;

void through_initclass(void);
t_through *through_new(t_symbol *name);
void through_detach(t_through *x);
void through_free(t_through *x);
void through_add(t_through *x, t_scheduler *scheduler, t_object *receiver);
void through_rm(t_through *x, t_scheduler *scheduler, t_object *receiver);
t_through *through_findpeer(t_through *x, t_scheduler *scheduler);
t_atom *through_newdata(t_through *x, long count);

void through_scheduler_sendit_extended(t_through *x, t_scheduler *scheduler, t_object *sender, long flags,
                                       t_symbol *s, long argc, t_atom *argv, t_through_completion fn,
                                       void *arg);
void through_scheduler_sendit(t_through *x, t_scheduler *scheduler, t_object *sender, long flags, t_symbol *s,
                              long argc, t_atom *argv);
void through_scheduler_bang(t_through *x, t_scheduler *scheduler, t_object *sender, long flags);
void through_scheduler_int(t_through *x, t_scheduler *scheduler, t_object *sender, long flags, t_atom_long v);
void through_scheduler_float(t_through *x, t_scheduler *scheduler, t_object *sender, long flags, double v);
void through_scheduler_list(t_through *x, t_scheduler *scheduler, t_object *sender, long flags, t_symbol *s,
                            long argc, t_atom *argv);
void through_scheduler_anything(t_through *x, t_scheduler *scheduler, t_object *sender, long flags,
                                t_symbol *s, long argc, t_atom *argv);

/* The class's methods: sends in the caller's current scheduler. */
void through_bang(t_through *x);
void through_int(t_through *x, t_atom_long v);
void through_float(t_through *x, double v);
void through_list(t_through *x, t_symbol *s, long argc, t_atom *argv);
void through_anything(t_through *x, t_symbol *s, long argc, t_atom *argv);

/* Delivery out of the hub's own outlet, and the clock function of the pending copies. */
void through_sendit(t_through *x, t_symbol *s, long argc, t_atom *argv);
void through_sendpending(t_through *x);

#ifdef __cplusplus
}
#endif

#endif

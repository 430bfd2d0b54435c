/* Outlets: the sending end of an object. An outlet keeps a chain of connections, each to one
   receiver (an object's leftmost inlet, or an inlet record), and delivers synchronously and
   depth first, in chain order. Connections made here go to the head of the chain, so those
   made by code fire newest first; the patcher side re-sorts chains for cords. A per-thread
   stack guard stops runaway recursion and disables the offending top patcher's outlets until
   the user dismisses the error. */
#ifndef ZOV_MESSAGING_OUTLETS_H
#define ZOV_MESSAGING_OUTLETS_H

#include "kernel/dll.h"
#include "kernel/types.h"
#include "zov/ports.h"
#include "zov/outlets.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An outlet (class "outlet", short header: message list and validity word only). */
struct outlet {
    struct messlist *o_messlist;
    t_ptr_int o_magic;
    t_dll *o_connections;   /* first connection, null when unconnected */
    t_object *o_owner;      /* null for a stand-alone outlet */
    t_symbol *o_type;       /* "bang", "int", "float", "list", any other, or null: sends anything */
    struct inlet *o_feeder; /* the inlet record whose target this outlet is (inlet_chain), or null */
    struct outlet *o_next;  /* the owner's next outlet to the right */
};

/* The stack-overflow report shown in the offending patcher. */
#define OUTLET_STACK_OVERFLOW_TEXT "stack overflow -- outlets are disabled until this message is cleared"

void outlet_initclass(void);

/* Making and removing outlets */
t_outlet *c_outlet_new(t_object *owner, t_symbol *type);
void outlet_free(t_outlet *x);

/* Connections. outlet_add answers 1 when it refuses, 0 when connected; outlet_canadd answers
   1 when outlet_add would accept, quietly. */
long outlet_connected(t_outlet *x, t_object *o);
t_object *outlet_get(t_outlet *x);

/* Sending (outlet_bang ... outlet_anything: zov/ports.h): 1 when the outlet delivered, 0 when
   refused at entry or stopped by an overflow. */
long outlet_anything_exact(t_outlet *x, t_symbol *s, short argc, t_atom *argv);
long outlet_substmess(t_outlet *x, t_outlet *first, t_symbol *s, short argc, t_atom *argv);
long outlet_fanmess(t_outlet *x, t_outlet *first, t_symbol *s, short argc, t_atom *argv);
/* One message to target with target's outlets replaced by the run of substitute outlets from
   first up to (not including) grab; at most OUTLET_SUBST_ROOM outlets are substituted. */
enum { OUTLET_SUBST_ROOM = 60 };
void *substmess(t_object *target, t_outlet *grab, t_outlet *first, t_symbol *s, short argc, t_atom *argv);

/* Delivery helpers that classes install or call. */
void stdfloat(t_object *x, double f);
void nomess(t_object *x, t_symbol *s);

/* Queries */
long outlet_ordinal(t_outlet *x);
t_object *object_top_patcher(t_object *x);
t_object *object_top_patcher_with_fallback(t_object *x);

/* Overflow and thread clean-up */
void object_patcher_disableoutlets(t_object *x);
void outlet_thread_destroy(void);

#ifdef __cplusplus
}

namespace zov {

/* The patcher services the outlets rely on, stand-ins until the patcher model exists:
   topPatcher answers a patcher's top-level patcher (jpatcher_get_toppatcher), and the
   outlets-disabled byte of a top-level patcher is read and set through the other two. The
   defaults: every patcher is its own top, and the flags live in a table here. A null member
   keeps the default. */
struct OutletPatcherServices {
    t_object *(*topPatcher)(t_object *patcher) = nullptr;
    bool (*outletsDisabled)(t_object *top) = nullptr;
    void (*setOutletsDisabled)(t_object *top, bool disabled) = nullptr;
};
void setOutletPatcherServices(const OutletPatcherServices &services);

/* Threads unwinding from an overflow plus top patchers with disabled outlets. */
int32_t outletOverflowCount();

} // namespace zov

#include "messaging/outlethop.h"
#endif

#endif

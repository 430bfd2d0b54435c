/* The message stack and the debugger's trace. While the trace is on, every send on the main
   thread pushes a node (message, sender, receiver) on its thread's stack and pops it when it
   returns; a breakpoint on a connection, or stepping, stops the flow inside the delivery by
   running the application's nested loop until the user steps, continues or aborts. */
#ifndef ZOV_MESSAGING_MESSAGETRACE_H
#define ZOV_MESSAGING_MESSAGETRACE_H

#include "kernel/dll.h"
#include "kernel/hashtab.h"
#include "kernel/threads.h"
#include "kernel/types.h"
#include "messaging/outlets.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { MSG_STACK_NODE_MAX_ATOMS = 256 };

typedef struct msg_stack_node {
    t_object n_ob;
    struct msg_stack_node *n_prev; /* towards the base */
    struct msg_stack_node *n_next; /* towards the top */
    t_symbol *n_msg;
    long n_count;
    t_atom *n_atoms;
    t_object *n_src;
    t_object *n_dst;
    long n_outletnum;
    t_atom_long n_watchpoint;
    t_hashtab *n_obex;
} t_msg_stack_node;

typedef struct msg_stack {
    t_object s_ob;
    t_systhread s_thread;
    long s_clients;
    t_msg_stack_node *s_base;
    t_msg_stack_node *s_top;
    t_systhread_mutex s_mutex;
    t_hashtab *s_obex;
} t_msg_stack;

void msg_stack_init(void);
t_msg_stack *msg_stack_current(void);
t_msg_stack_node *msg_stack_push(t_msg_stack *x, t_object *destination, t_symbol *msg, long argc, t_atom *argv);
void msg_stack_pop(t_msg_stack *x);
void msg_stack_traceloop(t_msg_stack *x);

t_msg_stack_node *message_debug_push_outlet(t_msg_stack *x, t_outlet *o, t_symbol *msg, long argc, t_atom *argv);
void message_debug_outlet_target(t_msg_stack *x, long unused, t_dll *connection);
void message_debug_pop_outlet(t_msg_stack *x, t_outlet *o);

long msg_stack_contains_object(t_object *o);
long msg_stack_objectcount(void);

void msg_debug_step(void);
void msg_debug_autocontinue(void);
long msg_debug_canstep(void);
long msg_debug_canpause(void);
void msg_debug_pollautostep(t_msg_stack *x);

#ifdef __cplusplus
}

namespace zov::trace {

/* Abort: every suspended send returns; the outermost traced send clears it. */
void requestAbort();
bool abortRequested();
bool inTraceLoop();
bool stepping();
bool ignoringBreakpoints();
/* Auto-step: while on, a stop steps by itself once interval ms have passed. */
void setAutoStep(bool on, long intervalMs);

} // namespace zov::trace
#endif

#endif

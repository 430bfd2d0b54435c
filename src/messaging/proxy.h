/* Proxies: small objects between an extra inlet and its owner. A message reaching the inlet
   goes to the proxy, which calls the owner's own method for it and marks, for the length of the
   call, the number of the inlet it came through, so that one method of the owner can serve all
   of its inlets. The owner asks with proxy_getinlet, or reads the field it gave the proxy. */
#ifndef ZOV_MESSAGING_PROXY_H
#define ZOV_MESSAGING_PROXY_H

#include "kernel/types.h"
#include "messaging/inlets.h"
#include "zov/proxy.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The proxy record: the object header, then the fields in the order external code reads them. */
typedef struct proxy {
    t_object p_ob;
    long *p_inletfield;   /* the owner's field that holds the inlet number during a call, or null */
    t_object *p_owner;    /* whose methods are called */
    long p_inletnum;      /* this inlet's number, as the owner chose it */
    method p_int;         /* the owner's "int", "bang", "float" and "list" methods, or null */
    method p_bang;
    method p_float;
    method p_list;
    t_symbol *p_mapped;   /* set by "anythingmap": the owner's method every other message reaches */
    t_inlet *p_inlet;     /* the inlet record aimed at this proxy */
} t_proxy;

/* Registers the class "proxy"; once per process, whichever thread calls first. */
void proxy_initclass(void);

/* A proxy and its inlet record at the head (proxy_new) or the end (proxy_append) of the
   owner's chain, or for an existing record. A given field is set to 0. Null when memory ran
   out. */

/* The methods of the class. */
void proxy_bang(t_proxy *x);
void proxy_int(t_proxy *x, t_atom_long value);
void proxy_float(t_proxy *x, double value);
void proxy_list(t_proxy *x, t_symbol *s, long argc, t_atom *argv);
void proxy_anything(t_proxy *x, t_symbol *s, long argc, t_atom *argv);
void proxy_anythingmap(t_proxy *x, t_symbol *s);
void proxy_free(t_proxy *x);

#ifdef __cplusplus
}

#include <atomic>
#include <cstdint>

struct zov_class;

namespace zov::proxies {

/* The record is being freed or aimed elsewhere: a proxy it aims at forgets it, so that a
   proxy never reads a freed record, and a proxy with its record still knows its owner alive. */
void forgetRecord(t_inlet *record);

/* proxy_bang and proxy_float for a message passed on by via, an inlet record aimed at x: the
   record the proxy trusts to vouch for its owner is then at hand. */
void bangVia(t_proxy *x, const t_inlet *via);
void floatVia(t_proxy *x, const t_inlet *via, double value);

/* An owner's "int" for its proxies to call in place of the marked call (see setDirectInt). */
using DirectInt = void (*)(t_proxy *x, t_atom_long value);

/* A proxy as its class allocates it: the exported record, then what only the passes read. */
struct Body {
    t_proxy proxy;
    DirectInt directInt; /* the owner's direct "int", or null */
    method directFor;    /* the p_int directInt stands for */
};

/* Lets x pass an integer to direct instead of marking the call and calling intMethod, as long
   as x's p_int still is intMethod (a proxy given another method calls that one, marked) and
   x's record vouches for the owner. direct must do what intMethod would with the mark in
   place: it may finish without the mark only where it makes no call at all (nothing could
   then ask which inlet the message came through, nor see the owner's field), and hands every
   other case to intMarked. A null direct stops it. */
void setDirectInt(void *x, method intMethod, DirectInt direct);

/* The marked call of x's p_int with value, as proxy_int makes it, never through a direct
   "int". */
void intMarked(t_proxy *x, t_atom_long value);

/* The owner's direct "int" while x may take it: given one, and p_int still the method it
   stands for; else null. */
[[gnu::always_inline]] inline DirectInt directIntOf(const t_proxy *x)
{
    const auto *body = reinterpret_cast<const Body *>(x);
    return body->directInt && x->p_int == body->directFor ? body->directInt : nullptr;
}

/* proxy_int for an integer passed on by via, an inlet record aimed at x: the record that
   vouches for the owner is then at hand. Inline, so that an inlet passing to a direct "int"
   jumps straight to it. */
[[gnu::always_inline]] inline void intVia(t_proxy *x, const t_inlet *via, t_atom_long value)
{
    DirectInt direct = directIntOf(x);
    if (direct && x->p_inlet == via && via->i_owner == x->p_owner)
        direct(x, value);
    else
        intMarked(x, value);
}

/* The class "proxy", null until proxy_initclass. */
extern ::zov_class *g_class;

/* The dispatch generation in which the proxy class's "bang", "int" and "float" were last found
   to be proxy_bang, proxy_int and proxy_float (0: never), so that an inlet passing one of them
   on to a proxy may call the function without looking it up (inlets.cpp). */
extern std::atomic<uint64_t> g_ownMethodsSeen;

/* Looks again, in dispatch generation now (read before the call), whether the proxy target's
   class answers those three messages with the proxy's own functions, and remembers it. */
bool answersOwnMessagesIn(const t_object *target, uint64_t now);

/* The proxy whose call this thread is in, and its inlet number. record is the proxy's inlet
   record when it vouched for the owner as the call began, and frees the count of freed
   records then: while no record has been freed since, the record still exists, and the inlet
   number can be read from it instead of walking the owner's chain. Each call keeps its own in
   its frame, linked to the one of the call it is nested in (outer), and the thread points at
   the innermost (null outside every call): a call stores its record where it stands and swaps
   one pointer, rather than copying the thread's record out and back. */
struct ActiveProxy {
    void *proxy;
    long number;
    const t_inlet *record;
    uint64_t frees;
    const ActiveProxy *outer;
    /* What the call puts back when it returns, kept here rather than in saved registers: the
       record is in memory anyway. */
    long *field;      /* the owner's inlet field, or null */
    long savedField;  /* what field held before the call */
    t_object *owner;
};
/* Initial-exec and trivially destroyed: every proxied message sets and restores it, and every
   owner asks it. */
extern constinit thread_local const ActiveProxy *t_active __attribute__((tls_model("initial-exec")));

/* proxy_getinlet when the record the call began with still answers; otherwise the walk of the
   owner's chain (proxy.cpp). */
long inletByWalk(const t_object *owner, const ActiveProxy &active);

/* proxy_getinlet when it needs no walk: false when only inletByWalk can tell. For an owner
   whose common path makes no call before its answer, so that it saves no registers. */
inline bool quickInletOf(const t_object *owner, long &inlet)
{
    const ActiveProxy *active = t_active;
    if (!active) {
        inlet = 0;
        return true;
    }
    if (active->record && zov::inlets::freeCount() == active->frees && active->record->i_owner == owner &&
        active->record->i_target == active->proxy) {
        inlet = active->number;
        return true;
    }
    return false;
}

/* proxy_getinlet inlined into the owners that ask on every message (pack, select, route). */
inline long inletOf(const t_object *owner)
{
    long inlet;
    return quickInletOf(owner, inlet) ? inlet : inletByWalk(owner, *t_active);
}

} // namespace zov::proxies
#endif

#endif

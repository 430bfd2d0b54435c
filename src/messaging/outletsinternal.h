/* What the outlet files share: the per-thread send record and its frame, the overflow
   counter, and the release of connection records. */
#ifndef ZOV_MESSAGING_OUTLETSINTERNAL_H
#define ZOV_MESSAGING_OUTLETSINTERNAL_H

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "kernel/traceswitch.h"
#include "messaging/outlethop.h"
#include "messaging/outlets.h"

namespace zov::outlets {

/* The thread's first send, or its first after outlet_thread_destroy: sets the stack limit. */
void startThread(SendRecord *r);

/* The send at the stack limit: marks the thread as unwinding; answers 0 for the send. */
long overflowAt(SendRecord *r, t_outlet *x);
/* The outermost send of the thread has returned: disables the overflowing patcher and
   frees the connections removed meanwhile. */
void finishOutermost(SendRecord *r);

/* Frees an unlinked connection record, or keeps it until the thread's outermost send
   returns when a send is in progress on this thread (a walk may still hold it). */
void releaseConnection(t_dll *c);

/* The message trace's side of a send, out of line (messagetrace.cpp). traceEnter decides
   once, at entry, whether this send traces: 1 when it pushed a node, 0 when it does not trace,
   -1 when the send is refused (the depth already given back). */
int traceEnter(SendRecord *r, t_outlet *x, t_symbol *s, long argc, t_atom *argv);
/* The stack guard tripped on a traced send: the thread's trace nodes all go. */
void traceOverflow();
/* Before a traced delivery: tells the trace the target (it may stop there); false when an
   abort was asked, after which the send reads neither its outlet nor the connection again. */
bool traceTarget(t_dll *c);
bool traceAborted();
/* A traced send returns: pops its node. */
void traceLeave(t_outlet *x);

/* A send counts itself in the depth; the thread's outermost opens the nested sends' limit. */
inline void enterSend(SendRecord *r)
{
    if (r->depth++ == 0)
        r->limit = r->stackLimit;
}

/* The depth goes back by one; true when the thread has left its outermost send, which closes
   the nested sends' limit again. */
inline bool giveBackDepth(SendRecord *r)
{
    if (--r->depth != 0)
        return false;
    r->limit = UINTPTR_MAX;
    return true;
}

/* A send leaves: the depth goes back, and the outermost send of the thread finishes an
   overflow and frees the connections removed meanwhile. */
inline void leaveSend(SendRecord *r)
{
    if (giveBackDepth(r) && (r->overflowing || r->pendingFree)) [[unlikely]]
        finishOutermost(r);
}

/* What the trace is shown of a send: the atoms as given. */
struct ShownAtoms {
    long argc;
    t_atom *argv;
    t_atom *atoms(t_atom *) const { return argv; }
};

/* The whole frame, for a send that must look at more than the common case: the thread's
   first send, an overflow anywhere, the trace switched on, or the stack near its limit.
   Everything comes by value, so that the common path keeps nothing in memory for it. */
template <typename Shown, typename Deliver>
[[gnu::noinline, gnu::cold]] long checkedSendFrame(SendRecord *r, t_outlet *x, t_symbol *s, Shown shown,
                                                   Deliver deliver)
{
    if (r->stackLimit == UINTPTR_MAX)
        startThread(r);
    if (g_overflowCount.load(std::memory_order_relaxed) != 0 && sendRefused(r, x))
        return 0;
    enterSend(r);
    bool traced = false;
    if (zov::trace::isOn()) {
        t_atom room;
        int t = traceEnter(r, x, s, shown.argc, shown.atoms(&room));
        if (t < 0)
            return 0;
        traced = t != 0;
    }
    if (stackAddress() <= r->stackLimit) {
        if (traced)
            traceOverflow();
        return overflowAt(r, x);
    }
    /* The flag is a type, so the untraced delivery loop carries no trace check at all. */
    if (traced)
        deliver(std::true_type{});
    else
        deliver(std::false_type{});
    if (traced)
        traceLeave(x);
    leaveSend(r);
    return 1;
}

/* The outermost send of a thread in the common case: it alone counts itself in the depth, so
   that the sends nested in it leave the record alone (a store and a load per hop saved), and
   on its return it finishes an overflow and frees the connections removed meanwhile. */
template <typename Deliver>
[[gnu::noinline]] long outermostSendFrame(SendRecord *r, Deliver deliver)
{
    r->depth = 1;
    r->limit = r->stackLimit;
    deliver(std::false_type{});
    leaveSend(r);
    return 1;
}

/* A send nested in another, in the common case: only the delivery. A function of its own,
   reached by a jump from the send, so that its frame saves no more than the delivery keeps
   live across its calls. */
template <typename Deliver>
[[gnu::noinline]] long nestedSendFrame(Deliver deliver)
{
    deliver(std::false_type{});
    return 1;
}

/* The frame every send shares: entry checks, depth, the trace's entry, the stack guard, then
   deliver(traced), then the unwinding. s and shown are what the trace shows. Answers 1 when
   delivered. The common case (a nested send, no overflow anywhere, trace off, stack far from
   its limit) is decided by one test of two loads; the outermost send with nothing watching
   takes its own frame, everything else the checked frame. The depth counts the checked frames
   and the outermost send, so it is 0 exactly when no send is active on the thread, and a send
   that brings it back to 0 was the outermost. */
template <typename Shown, typename Deliver>
[[gnu::always_inline]] inline long sendFrame(t_outlet *x, t_symbol *s, Shown shown, Deliver deliver)
{
    if (!x)
        return 0;
    SendRecord *r = sendRecord();
    if (sendWatched(r)) [[unlikely]] {
        if (outermostUnwatched(r))
            return outermostSendFrame(r, deliver);
        return checkedSendFrame(r, x, s, shown, deliver);
    }
    return nestedSendFrame(deliver);
}

/* Before a delivery of a traced send: false when the send must stop. */
inline bool traceBefore(bool traced, t_dll *c)
{
    return !traced || traceTarget(c);
}

/* The same for a send that may be traced: an abort stops it too. */
inline bool stopAfterTracedDelivery(bool traced, const t_outlet *x)
{
    return (traced && traceAborted()) || stopAfterDelivery(x);
}

bool isOutlet(const void *x);

/* A method pointer as the function type it really has. */
template <typename F>
inline F methodAs(method m)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
}

} // namespace zov::outlets

#endif

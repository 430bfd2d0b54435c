/* What the outlet files share: the per-thread send record and its frame, the overflow
   counter, and the release of connection records. */
#ifndef ZOV_MESSAGING_OUTLETSINTERNAL_H
#define ZOV_MESSAGING_OUTLETSINTERNAL_H

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "kernel/traceswitch.h"
#include "messaging/outlets.h"

namespace zov::outlets {

/* One per thread that has sent. Only its own thread touches it. */
struct SendRecord {
    t_atom_long depth = 0;       /* sends active on this thread */
    std::uintptr_t limit = 0;    /* lowest frame address at which a send may still start */
    t_object *overflowOwner = nullptr;
    bool overflowing = false;    /* unwinding from an overflow */
    t_dll *pendingFree = nullptr; /* connections removed during a send, chained through d_prev */
};

/* Initial-exec: the library is linked into programs, never opened at run time, so the
   record is one load away instead of a call to the dynamic TLS resolver. */
extern constinit thread_local SendRecord *t_sendRecord __attribute__((tls_model("initial-exec")));
/* Threads unwinding from an overflow plus top patchers with disabled outlets. */
extern std::atomic<int32_t> g_overflowCount;

SendRecord *makeSendRecord();
inline SendRecord *sendRecord()
{
    SendRecord *r = t_sendRecord;
    return r ? r : makeSendRecord();
}

/* While the overflow counter is nonzero: whether a send of this outlet may not start, and
   whether a send must stop after its current delivery. */
bool sendRefused(const SendRecord *r, const t_outlet *x);
/* The send at the stack limit: marks the thread as unwinding; answers 0 for the send. */
long overflowAt(SendRecord *r, t_outlet *x);
/* The outermost send of the thread has returned: disables the overflowing patcher and
   frees the connections removed meanwhile. */
void finishOutermost(SendRecord *r);

/* Frees an unlinked connection record, or keeps it until the thread's outermost send
   returns when a send is in progress on this thread (a walk may still hold it). */
void releaseConnection(t_dll *c);

inline std::uintptr_t frameAddress()
{
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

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

/* The frame every send shares: entry checks, depth, the trace's entry, the stack guard, then
   deliver(record, traced), then the unwinding. s, argc and argv are what the trace shows.
   Answers 1 when delivered. */
template <typename Deliver>
inline long sendFrame(t_outlet *x, t_symbol *s, long argc, t_atom *argv, Deliver deliver)
{
    if (!x)
        return 0;
    SendRecord *r = sendRecord();
    if (g_overflowCount.load(std::memory_order_relaxed) != 0 && sendRefused(r, x))
        return 0;
    ++r->depth;
    bool traced = false;
    if (zov::trace::isOn()) [[unlikely]] {
        int t = traceEnter(r, x, s, argc, argv);
        if (t < 0)
            return 0;
        traced = t != 0;
    }
    if (frameAddress() <= r->limit) {
        if (traced)
            traceOverflow();
        return overflowAt(r, x);
    }
    /* The flag is a type, so the untraced delivery loop carries no trace check at all. */
    if (traced) [[unlikely]]
        deliver(r, std::true_type{});
    else
        deliver(r, std::false_type{});
    if (traced)
        traceLeave(x);
    if (--r->depth == 0 && (r->overflowing || r->pendingFree))
        finishOutermost(r);
    return 1;
}

/* Before a delivery of a traced send: false when the send must stop. */
inline bool traceBefore(bool traced, t_dll *c)
{
    return !traced || traceTarget(c);
}

/* After a delivery: whether the send must stop (an overflow on this thread, or the owner's
   patcher disabled). */
inline bool stopAfterDelivery(const SendRecord *r, const t_outlet *x)
{
    return g_overflowCount.load(std::memory_order_relaxed) != 0 && sendRefused(r, x);
}

/* The same for a send that may be traced: an abort stops it too. */
inline bool stopAfterTracedDelivery(bool traced, const SendRecord *r, const t_outlet *x)
{
    return (traced && traceAborted()) || stopAfterDelivery(r, x);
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

/* What the outlet files share: the per-thread send record and its frame, the overflow
   counter, and the release of connection records. */
#ifndef ZOV_MESSAGING_OUTLETSINTERNAL_H
#define ZOV_MESSAGING_OUTLETSINTERNAL_H

#include <atomic>
#include <cstdint>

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

/* The frame every send shares: entry checks, depth, the stack guard, then deliver(record),
   then the unwinding. Answers 1 when delivered. */
template <typename Deliver>
inline long sendFrame(t_outlet *x, Deliver deliver)
{
    if (!x)
        return 0;
    SendRecord *r = sendRecord();
    if (g_overflowCount.load(std::memory_order_relaxed) != 0 && sendRefused(r, x))
        return 0;
    ++r->depth;
    if (frameAddress() <= r->limit)
        return overflowAt(r, x);
    deliver(r);
    if (--r->depth == 0 && (r->overflowing || r->pendingFree))
        finishOutermost(r);
    return 1;
}

/* After a delivery: whether the send must stop (an overflow on this thread, or the owner's
   patcher disabled). */
inline bool stopAfterDelivery(const SendRecord *r, const t_outlet *x)
{
    return g_overflowCount.load(std::memory_order_relaxed) != 0 && sendRefused(r, x);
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

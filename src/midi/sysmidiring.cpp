/* The MIDI input ring: drivers append records from their own threads, the scheduler takes one
   record a poll round. A record is the port's address (8 bytes), a flags byte (0x80: no time
   stamp), the byte count (8), the time stamp (8, absent with the flag) and the bytes; a record
   that starts before the ring size may run into the slack past it, so none is ever split.

   The ring has its own lock rather than the clock lock: no record is seen half-written, and a
   poll never waits on a driver writing. A record that does not fit is dropped, never written
   over unread data; drops are counted and reported once a burst on the main thread. A record
   holds at most kMaxRecordBytes bytes and sysmidi_enqbigpacket splits longer runs, which the
   packet router carries across packets like any split system-exclusive message. */
#include <atomic>
#include <cstring>
#include <mutex>

#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "time/timerthread.h"
#include "midi/sysmidiinternal.h"
#include "time/clocks.h"
#include "time/deferred.h"
#include "time/scheduler.h"

namespace {

using namespace zov::midi;

constexpr long kHeaderBytes = 17;
constexpr long kStampBytes = 8;
constexpr unsigned char kNoStamp = 0x80;

std::mutex g_ringLock;              /* guards the ring's bytes and the moves of its positions */
std::atomic<long> g_dropped{0};     /* packets dropped since the last report */
std::atomic<bool> g_reportQueued{false};
unsigned char g_received[kMaxRecordBytes]; /* the copy sysmidi_rcvpacket hands out; one reader */

void reportDrops(t_object *, t_symbol *, long, t_atom *)
{
    g_reportQueued.store(false);
    const long dropped = g_dropped.exchange(0);
    if (dropped > 0)
        error("sysmidi: input overflow, %ld packets dropped", dropped);
}

void countDrop()
{
    g_dropped.fetch_add(1);
    if (!g_reportQueued.exchange(true))
        defer_low(nullptr, zov::asMethod(&reportDrops), nullptr, 0, nullptr);
}

/* Whether a record of len bytes fits at the write position without reaching unread bytes
   (w == r means empty, so the writer never lands on the reader). */
bool fits(long w, long r, long len, long size)
{
    if (w >= r) {
        long next = w + len;
        if (next >= size)
            next = 0;
        return next != r;
    }
    return w + len < r;
}

/* Writes one record of at most kMaxRecordBytes; false when it was dropped. */
bool writeRecord(t_sysmidi *x, t_midiport *port, const unsigned char *bytes, long count, bool stamped, double time)
{
    const long len = kHeaderBytes + (stamped ? kStampBytes : 0) + count;
    std::lock_guard<std::mutex> hold(g_ringLock);
    const long w = x->s_writepos.load(std::memory_order_relaxed);
    if (!fits(w, x->s_readpos.load(std::memory_order_acquire), len, x->s_ringsize))
        return false;
    unsigned char *p = x->s_ring + w;
    const uint64_t n = static_cast<uint64_t>(count);
    std::memcpy(p, &port, 8);
    p[8] = stamped ? 0 : kNoStamp;
    std::memcpy(p + 9, &n, 8);
    p += kHeaderBytes;
    if (stamped) {
        std::memcpy(p, &time, 8);
        p += kStampBytes;
    }
    std::memcpy(p, bytes, static_cast<size_t>(count));
    long next = w + len;
    if (next >= x->s_ringsize)
        next = 0;
    x->s_writepos.store(next, std::memory_order_release);
    return true;
}

} // namespace

namespace zov::midi {

void ringAllocate(t_sysmidi *x)
{
    x->s_ringsize = kRingSize;
    x->s_ring = reinterpret_cast<unsigned char *>(sysmem_newptrclear(kRingSize + kRingSlack));
    x->s_readpos.store(0);
    x->s_writepos.store(0);
}

void ringForgetPort(t_midiport *port)
{
    t_sysmidi *x = sysmidi_getinstance();
    if (!x || !x->s_ring)
        return;
    std::lock_guard<std::mutex> hold(g_ringLock);
    long r = x->s_readpos.load();
    const long w = x->s_writepos.load();
    while (r != w) {
        unsigned char *p = x->s_ring + r;
        t_midiport *held = nullptr;
        uint64_t n = 0;
        std::memcpy(&held, p, 8);
        std::memcpy(&n, p + 9, 8);
        if (held == port) {
            t_midiport *none = nullptr;
            std::memcpy(p, &none, 8);
        }
        r += kHeaderBytes + (p[8] & kNoStamp ? 0 : kStampBytes) + static_cast<long>(n);
        if (r >= x->s_ringsize)
            r = 0;
    }
}

long ringDropped() { return g_dropped.load(); }

} // namespace zov::midi

extern "C" {

void sysmidi_enqbigpacket(t_midiport *port, const unsigned char *bytes, long count, long notimestamp, double time)
{
    t_sysmidi *x = sysmidi_getinstance();
    if (!x || !x->s_ring || !port || !bytes || count < 1)
        return;
    bool wrote = false;
    for (long done = 0; done < count; done += kMaxRecordBytes) {
        const long n = count - done < kMaxRecordBytes ? count - done : kMaxRecordBytes;
        if (writeRecord(x, port, bytes + done, n, !notimestamp, time))
            wrote = true;
        else
            countDrop();
    }
    if (wrote) {
        /* Passing through the clock mutex after the write means the timer thread has either
           not yet checked the ring (and will see the record) or is already waiting (and gets
           the signal), so no wake-up is lost. Signalling after the mutex is released lets the
           woken thread run at once instead of waking only to wait for it. */
        t_systhread_mutex clockMutex = scheduler_get_clock_mutex(scheduler_getglobal());
        if (clockMutex) {
            systhread_mutex_lock(clockMutex);
            systhread_mutex_unlock(clockMutex);
        }
        systimer_signal();
    }
}

long sysmidi_haspacket(void)
{
    t_sysmidi *x = sysmidi_getinstance();
    if (!x)
        return 0;
    return x->s_readpos.load(std::memory_order_acquire) != x->s_writepos.load(std::memory_order_acquire);
}

long sysmidi_rcvpacket(t_midiport **port, unsigned char **data, double *time, long *count)
{
    t_sysmidi *x = sysmidi_getinstance();
    if (!x || !x->s_ring)
        return -1;
    t_midiport *held = nullptr;
    uint64_t n = 0;
    double stamp = 0.0;
    bool stamped = false;
    {
        std::lock_guard<std::mutex> hold(g_ringLock);
        const long r = x->s_readpos.load(std::memory_order_relaxed);
        if (r == x->s_writepos.load(std::memory_order_acquire))
            return -1;
        const unsigned char *p = x->s_ring + r;
        std::memcpy(&held, p, 8);
        stamped = (p[8] & kNoStamp) == 0;
        std::memcpy(&n, p + 9, 8);
        p += kHeaderBytes;
        if (stamped) {
            std::memcpy(&stamp, p, 8);
            p += kStampBytes;
        }
        std::memcpy(g_received, p, static_cast<size_t>(n));
        long next = static_cast<long>(p + n - x->s_ring);
        if (next >= x->s_ringsize)
            next = 0;
        x->s_readpos.store(next, std::memory_order_release);
    }
    if (!stamped)
        clock_getftime(&stamp);
    if (g_zov_debug)
        post("got data %ld bytes port %ld", static_cast<long>(n), static_cast<long>(reinterpret_cast<intptr_t>(held)));
    if (port)
        *port = held;
    if (data)
        *data = g_received;
    if (time)
        *time = stamp;
    if (count)
        *count = static_cast<long>(n);
    return 0;
}

} // extern "C"

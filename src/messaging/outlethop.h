/* The hop: an integer, a float or a bang sent out of an outlet typed with that message, in a
   send nested inside another, with nothing watching (no overflow, no trace, the stack far from
   its limit). outlet_int, outlet_float and outlet_bang are inlined into their callers on this
   path, so that a hop down a chain is one call, the sender's handler calling the receiver's
   method: a deep chain then returns through one return address per object instead of
   alternating between two, which the processor's return prediction cannot follow once the
   nesting outgrows it. Everything else (the outermost send, the checked frame, untyped
   outlets) is the out-of-line send of outletsend.cpp, which the same names reach from code
   that does not inline (C callers, loaded externals).

   The exported definitions in outletsend.cpp jump to the full sends (bangOutOfLine,
   intOutOfLine, floatOutOfLine), which decide with one reading of the send record (sendWay)
   between the hop's walk, the walk of an untyped outlet nested in another send (a receive's
   outlet called by name by its hub), each a frame of its own reached by a jump, the thread's
   outermost send (an untyped outlet's walks by name inside the outermost frame itself), and the
   whole frame for everything else. The hop's walk keeps only the connection, the value and the
   outlet across its calls (the message's name is read again on the cold path) and reads nothing
   after its last delivery. A handler whose last act is its send calls these instead: it then
   jumps into the one shared call site, so a deep chain of mixed classes still returns to one
   address per hop. A handler whose last send is most often a hop (operators, select's matches)
   calls lastBang, lastInt or lastFloat: the hop's test in the handler, then a jump straight to
   the hop's walk (hopBangWalk, hopIntWalk, hopFloatWalk), skipping the full send's entry;
   anything else goes to the full send. An int sent last out of an untyped outlet (select's
   unmatched outlet) calls lastUntypedInt, which jumps the same way to the untyped nested walk
   (untypedIntNested).

   The send record, the overflow counter and CONNECTION_REMOVED live here because the hop reads
   them. A removed connection carries CONNECTION_REMOVED in its flags beside the monitor and
   breakpoint bits, so one flag test per delivery finds the connections that need more care. A
   list sent inside another send with nothing watching (outlet_list's listWalk) skips the frame
   the same way and calls each receiver's "list" from the thread's method cache, leaving the
   rest to stdlist; it keeps the answers for the last two classes it delivered to (ListMemo, by
   class and dispatch generation), which it compares before hashing into the cache. */
#ifndef ZOV_MESSAGING_OUTLETHOP_H
#define ZOV_MESSAGING_OUTLETHOP_H

#include <atomic>
#include <cstdint>

#include "kernel/dll.h"
#include "kernel/traceswitch.h"
#include "messaging/inlets.h"
#include "messaging/outletnames.h"
#include "messaging/outlets.h"

namespace zov::outlets {

/* One per thread, inside the thread's own storage: a send reaches it at a fixed offset from
   the thread pointer, with nothing to look up or make. Only its own thread touches it. */
struct SendRecord {
    t_atom_long depth = 0;       /* 0 when no send is active on this thread (see sendFrame) */
    /* Lowest frame address at which a send nested in another may still start: the stack
       limit while a send is active on the thread, the highest address otherwise. One compare
       of the stack pointer with it then tells a nested send far from the limit from every
       other (the outermost send, a deep one), and each change of the depth between 0 and 1
       moves it (enterSend, giveBackDepth). */
    std::uintptr_t limit = UINTPTR_MAX;
    /* Lowest frame address at which a send may still start. Until the thread's first send it
       is the highest address, so that the first send takes the checked path and sets it. */
    std::uintptr_t stackLimit = UINTPTR_MAX;
    t_object *overflowOwner = nullptr;
    bool overflowing = false;    /* unwinding from an overflow */
    t_dll *pendingFree = nullptr; /* connections removed during a send, chained through d_prev */
};

/* Initial-exec: the library is linked into programs, never opened at run time, so the
   record sits at a fixed offset from the thread pointer instead of behind the dynamic TLS
   resolver. Constant-initialised and trivially destroyed, so no wrapper guards it. */
extern constinit thread_local SendRecord t_send __attribute__((tls_model("initial-exec")));
/* The calling thread's record, as a plain address in a register: the compiler otherwise
   folds it into segment-relative accesses, which the null-pointer sanitizer misreads. */
inline SendRecord *sendRecord()
{
    SendRecord *r = &t_send;
    asm("" : "+r"(r));
    return r;
}

/* Threads unwinding from an overflow plus top patchers with disabled outlets. */
extern std::atomic<int32_t> g_overflowCount;

/* A removed connection, waiting for the outermost send of its thread to free it. It shares
   the flags word with the monitor and breakpoint bits, so that one test per delivery tells
   an ordinary connection from one that needs more care. Never seen outside this library: a
   removed connection is unlinked from every chain. */
constexpr t_atom_long CONNECTION_REMOVED = t_atom_long{1} << 30;

/* While the overflow counter is nonzero: whether a send of this outlet may not start, and
   whether a send must stop after its current delivery. */
bool sendRefused(const SendRecord *r, const t_outlet *x);

/* After a delivery: whether the send must stop (an overflow on this thread, or the owner's
   patcher disabled). */
inline bool stopAfterDelivery(const t_outlet *x)
{
    return g_overflowCount.load(std::memory_order_relaxed) != 0 && sendRefused(sendRecord(), x);
}

/* Where the calling send's frame ends. The stack pointer rather than the frame address: asking
   for the frame address makes every send set up a frame pointer, two instructions and a stack
   word per hop. */
inline std::uintptr_t stackAddress()
{
#if defined(__x86_64__)
    std::uintptr_t sp;
    asm("mov %%rsp, %0" : "=r"(sp));
    return sp;
#elif defined(__aarch64__)
    std::uintptr_t sp;
    asm("mov %0, sp" : "=r"(sp));
    return sp;
#else
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
}

/* Whether a send starting now is not nested in another send of this thread with nothing
   watching: the thread outside every send, the watch word raised (an overflow anywhere, the
   trace on), or the stack near its limit. One test of two loads, no branch between them. */
[[gnu::always_inline]] inline bool sendWatched(const SendRecord *r)
{
    return zov::trace::sendWatched() | (stackAddress() <= r->limit);
}

/* Whether a send starting now is nested in another send of this thread with nothing watching
   (no overflow, the trace off, the stack far from its limit). Tested one condition after the
   other: each is a load and a branch never taken inside a chain. */
[[gnu::always_inline]] inline bool unwatched(const SendRecord *r)
{
    if (zov::trace::sendWatched() || stackAddress() <= r->limit) [[unlikely]]
        return false;
    return true;
}

/* Whether a send starting now is the thread's outermost with nothing watching: asked only of a
   send that unwatched turned down. */
inline bool outermostUnwatched(const SendRecord *r)
{
    return r->depth == 0 && !zov::trace::sendWatched() && stackAddress() > r->stackLimit;
}

/* Whether a send of type out of x is a hop: nested, nothing watching, and x typed with that
   message. */
[[gnu::always_inline]] inline bool isHop(const t_outlet *x, t_symbol *type)
{
    return unwatched(sendRecord()) && x && __atomic_load_n(&x->o_type, __ATOMIC_ACQUIRE) == type;
}

/* What a bang hop shows: nothing to keep, the name being the value. */
struct BangShown {};

/* The message a hop of each value's kind sends, read when needed rather than kept across the
   hop's calls (a bang's shown as its name by the full sends is a bang too). */
inline t_symbol *hopName(BangShown) { return g_names.bang; }
inline t_symbol *hopName(t_symbol *) { return g_names.bang; }
inline t_symbol *hopName(t_atom_long) { return g_names.int_; }
inline t_symbol *hopName(double) { return g_names.float_; }

/* A monitor told of a hop, out of line (outletsend.cpp). */
[[gnu::cold]] void tellHopMonitor(t_dll *c, BangShown shown);
[[gnu::cold]] void tellHopMonitor(t_dll *c, t_symbol *shown);
[[gnu::cold]] void tellHopMonitor(t_dll *c, t_atom_long shown);
[[gnu::cold]] void tellHopMonitor(t_dll *c, double shown);

/* The receiver's method named exactly s, or null after reporting, as an untyped outlet finds
   it (outletsend.cpp). */
[[gnu::cold]] method methodByName(void *receiver, t_symbol *s);

/* The connection walk of a typed send of the message of shown's kind. A connection with no
   flags set takes the short way: its receiver is there (removal sets a flag) and no monitor
   waits to be told; across the call only the connection, the value and the outlet stay live
   (the message's name is read again where it is needed). shown is the value a monitor is
   shown, call(function, receiver) makes the call. A connection of a typed outlet always
   caches a method (a do-nothing one when the receiver has none); one without belongs to an
   untyped outlet's chain, which grab swaps in while a send on another thread may already have
   read the outlet's type: it is served by name, so the message still arrives. After the last
   delivery there is nothing left to stop. */
/* The hop's walks, out of line (outletsend.cpp): what the full sends jump to once they find a
   hop, and what a handler's last send jumps to once it has found one itself. */
long hopBangWalk(t_outlet *x);
long hopIntWalk(t_outlet *x, t_atom_long n);
long hopFloatWalk(t_outlet *x, double v);

/* An inlet record's pass of a hop's message, and the hop's walk of the same kind as a method
   taking the outlet for its receiver. */
inline method inletPass(BangShown) { return zov::asMethod(&inlet_bang); }
inline method inletPass(t_symbol *) { return zov::asMethod(&inlet_bang); }
inline method inletPass(t_atom_long) { return zov::asMethod(&inlet_int); }
inline method inletPass(double) { return zov::asMethod(&inlet_float); }
inline method hopWalk(BangShown) { return zov::asMethod(&hopBangWalk); }
inline method hopWalk(t_symbol *) { return zov::asMethod(&hopBangWalk); }
inline method hopWalk(t_atom_long) { return zov::asMethod(&hopIntWalk); }
inline method hopWalk(double) { return zov::asMethod(&hopFloatWalk); }

/* The outlet an inlet record passes everything on to (a subpatcher's inlet and outlet boxes
   are such records), when a hop may go straight to its walk: nothing watching and the stack far
   from its limit, as for any hop. Else null: the record's own pass takes the message. */
[[gnu::always_inline]] inline t_outlet *forwardedTo(const t_outlet *x, void *receiver)
{
    const auto *in = static_cast<const t_inlet *>(receiver);
    const auto *to = reinterpret_cast<const t_outlet *>(in->i_target);
    if (in->i_accepted || !to || to->o_messlist != x->o_messlist || !unwatched(sendRecord()))
        return nullptr;
    return const_cast<t_outlet *>(to);
}

/* How many records in a row a walk passes through in its own loop before it calls the next
   walk instead: a cycle made of records alone (a subpatcher's inlet corded straight to its
   outlet, that box's outlet corded back to its inlet) then still grows the stack until the
   guard stops it, as any runaway recursion does. */
constexpr int kForwardsInLoop = 16;

template <typename Value, typename Call>
[[gnu::always_inline]] inline void walkTyped(t_outlet *x, Value shown, Call call)
{
    t_dll *c = __atomic_load_n(&x->o_connections, __ATOMIC_ACQUIRE);
    int forwards = 0;
    while (c) {
        if (c->d_flags != 0) [[unlikely]] {
            if (c->d_flags & CONNECTION_REMOVED) {
                c = c->d_next;
                continue;
            }
            if (c->d_flags & DLL_FLAG_MONITORED)
                tellHopMonitor(c, shown);
        }
        method f = c->d_x2;
        if (!f) [[unlikely]] {
            f = methodByName(c->d_x1, hopName(shown));
            if (!f) {
                c = c->d_next;
                continue;
            }
        }
        /* A record passing the message on to an outlet: that outlet's walk, entered here
           rather than through the record's pass and the outlet's full send, so that a chain
           through subpatchers returns to this one call site at every hop. */
        void *receiver = c->d_x1;
        if (f == inletPass(shown)) [[unlikely]] {
            if (t_outlet *to = forwardedTo(x, receiver)) {
                /* The last cord into a record: its outlet's walk is this loop's rest, taken
                   here without a call of its own (what that call would do, in the same
                   order), so a chain through subpatchers nests one frame per object. */
                if (!c->d_next && ++forwards < kForwardsInLoop) {
                    x = to;
                    c = __atomic_load_n(&x->o_connections, __ATOMIC_ACQUIRE);
                    continue;
                }
                f = hopWalk(shown);
                receiver = to;
            }
        }
        call(f, receiver);
        c = c->d_next;
        if (c && stopAfterDelivery(x)) [[unlikely]]
            return;
    }
}

/* The sends in full, out of line (outletsend.cpp): what a send that is not a hop takes, and
   what a handler whose last act is its send should call instead of the inlined one. The
   handler then jumps into it, and every receiver down a chain of such handlers returns to
   the one call site inside it, which the return prediction follows at any depth; inlined, each
   class would return to a call site of its own. */
long bangOutOfLine(t_outlet *x);
long intOutOfLine(t_outlet *x, t_atom_long n);
long floatOutOfLine(t_outlet *x, double v);


/* A handler's last send out of an outlet typed with its message, the hop being the common
   case (an operator's result, a select's match): the hop's test in the handler, which keeps
   nothing across it, then a jump to the hop's walk, so that a hop down a chain skips the full
   send's entry; anything else goes to the full send, which asks again. */
[[gnu::always_inline]] inline long lastBang(t_outlet *x)
{
    if (isHop(x, g_names.bang)) [[likely]]
        return hopBangWalk(x);
    return bangOutOfLine(x);
}

[[gnu::always_inline]] inline long lastInt(t_outlet *x, t_atom_long n)
{
    if (isHop(x, g_names.int_)) [[likely]]
        return hopIntWalk(x, n);
    return intOutOfLine(x, n);
}

[[gnu::always_inline]] inline long lastFloat(t_outlet *x, double v)
{
    if (isHop(x, g_names.float_)) [[likely]]
        return hopFloatWalk(x, v);
    return floatOutOfLine(x, v);
}

/* The walk of an int sent out of an outlet not typed "int" inside another send with nothing
   watching (outletsend.cpp): what the full send jumps to once it finds that way. */
long untypedIntNested(t_outlet *x, t_atom_long n);

/* A handler's last send of an int out of an untyped outlet (select's unmatched outlet): the
   same test as the full send's in the handler, then a jump straight to the untyped walk;
   anything else goes to the full send, which asks again. */
[[gnu::always_inline]] inline long lastUntypedInt(t_outlet *x, t_atom_long n)
{
    if (unwatched(sendRecord()) && x && __atomic_load_n(&x->o_type, __ATOMIC_ACQUIRE) != g_names.int_) [[likely]]
        return untypedIntNested(x, n);
    return intOutOfLine(x, n);
}

[[gnu::always_inline]] inline long hopBang(t_outlet *x)
{
    if (!isHop(x, g_names.bang)) [[unlikely]]
        return bangOutOfLine(x);
    walkTyped(x, BangShown{}, [](method f, void *receiver) {
        reinterpret_cast<void (*)(void *)>(reinterpret_cast<void (*)()>(f))(receiver);
    });
    return 1;
}

[[gnu::always_inline]] inline long hopInt(t_outlet *x, t_atom_long n)
{
    if (!isHop(x, g_names.int_)) [[unlikely]]
        return intOutOfLine(x, n);
    walkTyped(x, n, [n](method f, void *receiver) {
        reinterpret_cast<void (*)(void *, t_atom_long)>(reinterpret_cast<void (*)()>(f))(receiver, n);
    });
    return 1;
}

[[gnu::always_inline]] inline long hopFloat(t_outlet *x, double v)
{
    if (!isHop(x, g_names.float_)) [[unlikely]]
        return floatOutOfLine(x, v);
    walkTyped(x, v, [v](method f, void *receiver) {
        reinterpret_cast<void (*)(void *, double)>(reinterpret_cast<void (*)()>(f))(receiver, v);
    });
    return 1;
}

} // namespace zov::outlets

/* Inline copies for inlining only (never emitted); the exported definitions in outletsend.cpp
   are the same hop. That file leaves the copies out: clang, unlike GCC, does not let a C++
   definition follow a gnu_inline one. */
#ifndef ZOV_OUTLETS_DEFINES_SENDS
extern "C" inline __attribute__((gnu_inline, always_inline)) long outlet_bang(t_outlet *x)
{
    return zov::outlets::hopBang(x);
}

extern "C" inline __attribute__((gnu_inline, always_inline)) long outlet_int(t_outlet *x, t_atom_long n)
{
    return zov::outlets::hopInt(x, n);
}

extern "C" inline __attribute__((gnu_inline, always_inline)) long outlet_float(t_outlet *x, double f)
{
    return zov::outlets::hopFloat(x, f);
}
#endif

#endif

/* Sending out of outlets: the delivery of each message kind, the default distribution of a
   list over a receiver's inlets, and output substitution for grabbing. Every send runs in the
   shared frame of outletsinternal.h.

   The send record lives in each thread's own storage (initial-exec, no pointer to follow); a
   send's common case is one test of the senders' watch word (zov::trace::sendWatch: the trace
   switch plus every overflow counted, kept in step by trace_enable and the stack guard) and of
   the stack pointer against the record's nested limit, which is the stack limit only while a
   send is active on the thread and the highest address otherwise, so that the same compare
   tells a nested send from the outermost (each change of the depth between 0 and 1 moves it:
   enterSend, giveBackDepth). The outermost send with nothing watching takes its own frame;
   everything else (the thread's first send, overflow, trace, the limit) runs in the out-of-line
   checked frame. Only the thread's outermost send and the checked frames count in the depth (0
   exactly when no send is active); a nested send in the common case jumps to nestedSendFrame,
   whose frame keeps only the connection, the value and the outlet across its calls.

   The nested untyped walk keeps its last method-cache answer for the rest of the walk on the
   same terms as the method cache (WalkMemo, which knows a receiver of that class by its
   message-list pointer), and sends through a receiving outlet (a receive's, under its hub)
   itself, deciding as that outlet's send would (the watch, then its type); its usual single
   plain cord is served without the walk's loop. Each walk starts from the memos the thread's
   last walk of the same message kind left (KeptMemos, copied in and back, so that a walk nested
   in a delivery cannot take them from the walk around it), so that a hub sending again to the
   same classes looks nothing up. The outermost untyped send walks the same way, with a memo of
   its own per message kind used in place (one outermost send at a time per thread). Both serve
   a first cord without flags whose receiver the kept memo answers (for the nested walk, no
   relay) straight from the memo where it is kept (keptAnswer), copying no memo, and leave the
   rest of the walk, or all of it, to a frame of their own. */
#define ZOV_OUTLETS_DEFINES_SENDS
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "messaging/inlets.h"
#include "messaging/methodcache.h"
#include "messaging/outletnames.h"
#include "messaging/outletsinternal.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

/* Each send's delivery is inlined into the send itself, not left as one shared copy that the
   send and its checked frame both call: a chain of sends then nests one call fewer per hop,
   which deep chains feel in their returns. */
#define ZOV_INLINE_DELIVERY __attribute__((always_inline))

namespace {

using zov::outlets::g_names;
using zov::outlets::names;
using zov::outlets::SendRecord;
using zov::outlets::sendFrame;
using zov::outlets::ShownAtoms;
using zov::outlets::stopAfterTracedDelivery;
using zov::outlets::traceBefore;

using BangMethod = void (*)(void *);
using IntMethod = void (*)(void *, t_atom_long);
using FloatMethod = void (*)(void *, double);
using ListMethod = void (*)(void *, t_symbol *, long, t_atom *);

void tellMonitor(t_dll *c, t_symbol *s, long argc, t_atom *argv)
{
    if (c->d_flags & DLL_FLAG_MONITORED)
        dll_notify(c, names().monitor, s, argc, argv);
}

/* The one atom a bang, an integer or a float shows, made only off the common path. */
t_atom atomShown(t_symbol *s) { return zov::symbolAtom(s); }
t_atom atomShown(t_atom_long n) { return zov::longAtom(n); }
t_atom atomShown(double v) { return zov::floatAtom(v); }

template <typename Value>
[[gnu::noinline, gnu::cold]] void tellScalarMonitor(t_dll *c, t_symbol *s, Value value)
{
    t_atom shown = atomShown(value);
    dll_notify(c, g_names.monitor, s, 1, &shown);
}

/* What the trace is shown of an integer or a float: its one atom, made in room when the
   trace looks. */
template <typename Value>
struct ShownValue {
    Value value;
    static constexpr long argc = 1;
    t_atom *atoms(t_atom *room) const
    {
        *room = atomShown(value);
        return room;
    }
};

/* The function of the receiver's method named exactly s, or null after reporting. An untyped
   outlet asks this on every delivery: a class without per-object methods is answered from
   the thread's method cache, then the dispatch cache, without a call (s is never "free",
   which object_mess answers itself). */
[[gnu::noinline]] method lookUpExactMethod(t_object *receiver, t_class *c, t_symbol *s)
{
    if (zov::methodcache::sharedMethods(c)) {
        const uint64_t before = zov::methodcache::generation();
        t_messlist *m = zov::classRecord(c, s);
        if (m && m->m_sym == s && m->m_fun) {
            zov::methodcache::remember(c, s, before, m->m_fun);
            return m->m_fun;
        }
    } else if (t_messlist *m = object_mess(receiver, s); m && m->m_sym == s && m->m_fun) {
        return m->m_fun;
    }
    nomess(receiver, s);
    return nullptr;
}

[[gnu::always_inline]] inline method exactMethod(t_object *receiver, t_symbol *s)
{
    t_class *c = zov::classOfObject(receiver);
    if (zov::methodcache::sharedMethods(c)) {
        if (method f = zov::methodcache::peek(c, s))
            return f;
    }
    return lookUpExactMethod(receiver, c, s);
}

/* Delivery of a bang, an integer or a float, the general way: the cached method when the
   outlet's type is that message, otherwise the receiver's method of that exact name.
   call(function, receiver) makes the call; shown is the value a monitor is shown. */
template <typename Traced, typename Value, typename Call>
[[gnu::noinline]] void deliverScalarChecked(Traced traced, t_outlet *x, t_symbol *s, Value shown, Call call)
{
    const bool cached = __atomic_load_n(&x->o_type, __ATOMIC_ACQUIRE) == s;
    for (t_dll *c = __atomic_load_n(&x->o_connections, __ATOMIC_ACQUIRE); c; c = c->d_next) {
        void *receiver = c->d_x1;
        method f = c->d_x2;
        /* No cached method on a typed outlet: an untyped chain swapped in by grab (see
           walkTyped), served by name too. */
        if (!cached || !f || c->d_flags != 0) [[unlikely]] {
            if (c->d_flags & zov::outlets::CONNECTION_REMOVED)
                continue;
            if (!cached || !f)
                f = exactMethod(static_cast<t_object *>(receiver), s);
            if (!f)
                continue;
            if (c->d_flags & DLL_FLAG_MONITORED)
                tellScalarMonitor(c, s, shown);
        }
        if (!traceBefore(traced, c))
            return;
        call(f, receiver);
        if (stopAfterTracedDelivery(traced, x))
            return;
    }
}

/* Which way a send of s out of x goes: the hop (nested, nothing watching, x typed with s),
   the untyped nested walk (the same, x not typed with s), the outermost send of the thread
   with nothing watching out of an outlet typed with s or not (straight to its frame, without
   sendFrame asking again what was just asked), or the full send. One reading of the send
   record and the watch for all five. */
enum class SendWay { Hop, UntypedNested, Outermost, OutermostUntyped, Full };

[[gnu::always_inline]] inline SendWay sendWay(const t_outlet *x, t_symbol *s)
{
    /* The watch and the stack pointer read once for both questions: the outermost send, which
       every message from outside a send takes, would otherwise read them twice. */
    const SendRecord *r = zov::outlets::sendRecord();
    const bool watched = zov::trace::sendWatched();
    const std::uintptr_t sp = zov::outlets::stackAddress();
    if (!x || watched) [[unlikely]]
        return SendWay::Full;
    const bool typed = __atomic_load_n(&x->o_type, __ATOMIC_ACQUIRE) == s;
    if (sp > r->limit) [[likely]]
        return typed ? SendWay::Hop : SendWay::UntypedNested;
    if (r->depth != 0 || sp <= r->stackLimit)
        return SendWay::Full;
    return typed ? SendWay::Outermost : SendWay::OutermostUntyped;
}

} // namespace

namespace zov::outlets {

/* The hop's walk, reached by a jump from the sends below and from the handlers' last sends
   (outlethop.h): every hop of a chain whose handlers end in these sends returns to the one
   call site in it. Each starts a cache line: a deep chain spends most of its time in this
   loop, and where the default alignment happened to leave it made a chain of a hundred boxes
   up to a fifth slower, changing with unrelated code. */
[[gnu::noinline, gnu::aligned(64)]] long hopBangWalk(t_outlet *x)
{
    walkTyped(x, BangShown{}, [](method f, void *receiver) {
        methodAs<BangMethod>(f)(receiver);
    });
    return 1;
}

[[gnu::noinline, gnu::aligned(64)]] long hopIntWalk(t_outlet *x, t_atom_long n)
{
    walkTyped(x, n, [n](method f, void *receiver) {
        methodAs<IntMethod>(f)(receiver, n);
    });
    return 1;
}

[[gnu::noinline, gnu::aligned(64)]] long hopFloatWalk(t_outlet *x, double v)
{
    walkTyped(x, v, [v](method f, void *receiver) {
        methodAs<FloatMethod>(f)(receiver, v);
    });
    return 1;
}

} // namespace zov::outlets

namespace {

using zov::outlets::hopBangWalk;
using zov::outlets::hopFloatWalk;
using zov::outlets::hopIntWalk;

/* What a memo that holds nothing reads as its class's flags: methods of their own, so that it
   never answers. */
constexpr t_atom_long NOTHING_KEPT = CLASS_FLAG_OBJECT_METHOD;

/* The method an untyped walk finds by name for its receivers, kept for the rest of the walk:
   a hub's receives, or a fan of boxes of one class, ask the same class in turn. It counts on
   the thread's method cache's terms: only in the dispatch generation it was found in (read
   before the look-up, so a change meanwhile voids it), and only while the class shares its
   methods among its objects (tested each time). */
struct WalkMemo {
    const t_messlist *list = nullptr; /* the class's message list, which its objects point to */
    const t_atom_long *flags = &NOTHING_KEPT; /* the class's flags */
    uint64_t generation = 0;
    method fn = nullptr;

    /* The dispatch generation, read before each receiver is answered. */
    static uint64_t now() { return zov::methodcache::generation(); }

    /* Whether fn answers receiver in generation now. A receiver pointing to the list found
       last is of that class: its flags are read through the pointer kept here, not through the
       receiver, which leaves one load between a receiver and its call. The generation is
       compared first: a memo kept from an earlier walk may name a class freed since, and
       freeing a class steps the generation. */
    [[gnu::always_inline]] bool holds(const t_object *receiver, uint64_t now) const
    {
        return receiver->o_messlist == list && generation == now && !(*flags & CLASS_FLAG_OBJECT_METHOD);
    }

    /* The look-up when it does not hold, kept when it may be; now was read before it. */
    [[gnu::always_inline]] method lookUp(t_object *receiver, t_symbol *s, uint64_t now)
    {
        t_class *c = zov::classOfObject(receiver);
        method f = exactMethod(receiver, s);
        if (f && zov::methodcache::sharedMethods(c))
            *this = {receiver->o_messlist, &c->c_flags, now, f};
        return f;
    }

    /* The same out of line, for a walk nested in another, which then keeps nothing for it. */
    [[gnu::noinline]] method lookUpOutOfLine(t_object *receiver, t_symbol *s, uint64_t now)
    {
        return lookUp(receiver, s, now);
    }
};

/* What the untyped walk needs of each message kind: its name, the value a monitor is shown,
   the call of a receiver's method, the outlet class's own method for it (a receive's outlet,
   called by its hub) and the hop's walk. */
struct BangKind {
    using Value = t_symbol *;
    static t_symbol *name() { return g_names.bang; }
    static void call(method f, void *receiver, Value) { zov::outlets::methodAs<BangMethod>(f)(receiver); }
    static method relay() { return zov::asMethod(&outlet_bang); }
    static long hop(t_outlet *x, Value) { return hopBangWalk(x); }
};

template <typename V, long (*Send)(t_outlet *, V), long (*Hop)(t_outlet *, V)>
struct ValueKind {
    using Value = V;
    static void call(method f, void *receiver, V v) { zov::outlets::methodAs<void (*)(void *, V)>(f)(receiver, v); }
    static method relay() { return zov::asMethod(Send); }
    static long hop(t_outlet *x, V v) { return Hop(x, v); }
};

struct IntKind : ValueKind<t_atom_long, &outlet_int, &hopIntWalk> {
    static t_symbol *name() { return g_names.int_; }
};

struct FloatKind : ValueKind<double, &outlet_float, &hopFloatWalk> {
    static t_symbol *name() { return g_names.float_; }
};

/* The method that answers receiver for s in generation now (memo.now(), read before): the
   memo's, or looked up (in line at the top level, out of line below it, where the walk around
   keeps its values in registers). */
template <bool InLine, typename Memo>
[[gnu::always_inline]] inline method answer(Memo &memo, t_object *receiver, t_symbol *s, uint64_t now)
{
    if (receiver && memo.holds(receiver, now)) [[likely]] {
        /* A memo keeps only methods found, so the caller need not test this one. */
        if (!memo.fn)
            __builtin_unreachable();
        return memo.fn;
    }
    return InLine ? memo.lookUp(receiver, s, now) : memo.lookUpOutOfLine(receiver, s, now);
}

template <typename Kind, bool Relays, typename Memo>
[[gnu::always_inline]] inline void walkUntyped(t_outlet *x, t_dll *first, typename Kind::Value v, Memo &memo,
                                               WalkMemo &relayed);

/* A relay's walk. Its usual single plain cord is served without the loop, so that only the
   cord stays live across the call; a cord found after it once the call returns is walked
   as usual. now is the generation the relay was answered in: no delivery came between, so
   its receiver is answered in it too. */
template <typename Kind>
[[gnu::always_inline]] inline void walkRelay(t_outlet *relay, typename Kind::Value v, WalkMemo &memo, uint64_t now)
{
    t_dll *c = __atomic_load_n(&relay->o_connections, __ATOMIC_ACQUIRE);
    if (!c || c->d_flags != 0) [[unlikely]] {
        walkUntyped<Kind, false>(relay, c, v, memo, memo);
        return;
    }
    auto *receiver = static_cast<t_object *>(c->d_x1);
    if (method f = answer<false>(memo, receiver, Kind::name(), now))
        Kind::call(f, receiver, v);
    if (t_dll *next = c->d_next) [[unlikely]] {
        if (!zov::outlets::stopAfterDelivery(relay))
            walkUntyped<Kind, false>(relay, next, v, memo, memo);
    }
}

/* One outlet's walk out of an outlet not typed with its message (an untyped outlet, most
   often: a receive's, a hub's), for a send nested in another in the common case or for the
   thread's outermost send (then without relays). It walks as deliverScalarChecked does untraced,
   with two shortcuts: the method found by name is kept for the next receiver of the same class
   (memo), and, at the outer level (Relays), a receiver that is an outlet answering with the
   outlet's own send (a receive's outlet under its hub) is sent through here directly, decided
   as that send would decide it, rather than through the send's entry and frames. Such outlets
   are walked by walkRelay, inlined, which leaves any outlet it reaches to that outlet's own
   send; their receivers share one memo (relayed), so that a hub's receives, each with one
   receiver, still find theirs kept. */
template <typename Kind, bool Relays, typename Memo>
[[gnu::always_inline]] inline void walkUntyped(t_outlet *x, t_dll *first, typename Kind::Value v, Memo &memo,
                                               WalkMemo &relayed)
{
    t_symbol *const s = Kind::name();
    /* This frame stays where it is while the walk runs, and a thread's stack limit is set at
       its first send, so whether the stack has room for a relay's send is asked once; the
       watch (an overflow, the trace), which a delivery may change, is asked before each
       relay. */
    const bool roomy = Relays && zov::outlets::stackAddress() > zov::outlets::sendRecord()->stackLimit;
    for (t_dll *c = first; c; c = c->d_next) {
        auto *receiver = static_cast<t_object *>(c->d_x1);
        const t_atom_long flags = c->d_flags;
        if (flags & zov::outlets::CONNECTION_REMOVED) [[unlikely]]
            continue;
        const uint64_t now = memo.now();
        method f = answer<Relays>(memo, receiver, s, now);
        if (!f)
            continue;
        if (flags & DLL_FLAG_MONITORED) [[unlikely]]
            tellScalarMonitor(c, s, v);
        if (!Relays || f != Kind::relay()) {
            Kind::call(f, receiver, v);
        } else {
            /* Decided as the relay's own send would decide: this walk runs inside a send, so
               only the watch can have changed since it began. */
            auto *relay = reinterpret_cast<t_outlet *>(receiver);
            if (!roomy || zov::trace::sendWatched()) [[unlikely]]
                Kind::call(f, receiver, v);
            else if (__atomic_load_n(&relay->o_type, __ATOMIC_ACQUIRE) == s)
                Kind::hop(relay, v);
            else
                walkRelay<Kind>(relay, v, relayed, now);
        }
        /* After the last delivery there is nothing left to stop. */
        if (c->d_next && zov::outlets::stopAfterDelivery(x)) [[unlikely]]
            return;
    }
}

/* The memos the thread's last nested untyped walk of a message kind ended with: the next walk
   starts from them, so that a hub sending the same kind again, to receivers of the same
   classes, looks nothing up. A walk works on its own copies (a walk nested in one of its
   deliveries then cannot take them away from it) and leaves them here when it returns. */
struct KeptMemos {
    WalkMemo outer;
    WalkMemo relayed;
};

template <typename Kind>
constinit thread_local KeptMemos t_keptMemos __attribute__((tls_model("initial-exec"))) = {};

/* The memo of the thread's outermost untyped walks of a message kind, used in place: only one
   outermost send runs on a thread at a time, so nothing else walks with it. */
template <typename Kind>
constinit thread_local WalkMemo t_outermostMemo __attribute__((tls_model("initial-exec"))) = {};

/* This thread's instance of a thread-local as a plain pointer, as sendRecord answers its
   record: the null-pointer sanitizer misreads segment-relative accesses. */
template <typename T>
[[gnu::always_inline]] inline T *threadOwn(T &own)
{
    T *at = &own;
    asm("" : "+r"(at));
    return at;
}

/* The walk above from connection first, working on copies of the memos the thread kept. */
template <typename Kind>
[[gnu::noinline]] long untypedNestedFrom(t_outlet *x, t_dll *first, typename Kind::Value v)
{
    KeptMemos *kept = threadOwn(t_keptMemos<Kind>);
    KeptMemos memos = *kept;
    walkUntyped<Kind, true>(x, first, v, memos.outer, memos.relayed);
    *kept = memos;
    return 1;
}

/* The method memo answers for the receiver of an untyped outlet's first cord c when the cord
   needs nothing but its call (no flags, a receiver), read where the memo is kept; else null.
   The walks serve their usual first cord this way: the delivery changes no memo, so none is
   copied in and back, and only the cord, the value and the outlet stay live across the call. */
[[gnu::always_inline]] inline method keptAnswer(const t_dll *c, const WalkMemo &memo)
{
    if (!c || c->d_flags != 0) [[unlikely]]
        return nullptr;
    const auto *receiver = static_cast<const t_object *>(c->d_x1);
    if (!receiver || !memo.holds(receiver, WalkMemo::now())) [[unlikely]]
        return nullptr;
    /* A memo keeps only methods found, so the callers' test of the answer is decided here. */
    if (!memo.fn)
        __builtin_unreachable();
    return memo.fn;
}

/* The walk above in a frame of its own (one per message kind, below), reached by a jump from
   the send once sendWay has found nothing watching, or from a handler's last send. Its first
   cord is served from the kept memo when it answers a receiver that is no relay; the walk
   goes on as usual from a cord found after it once the call returns. */
template <typename Kind>
[[gnu::always_inline]] inline long untypedNested(t_outlet *x, typename Kind::Value v)
{
    t_dll *c = __atomic_load_n(&x->o_connections, __ATOMIC_ACQUIRE);
    method f = keptAnswer(c, threadOwn(t_keptMemos<Kind>)->outer);
    if (!f || f == Kind::relay()) [[unlikely]]
        return untypedNestedFrom<Kind>(x, c, v);
    Kind::call(f, c->d_x1, v);
    if (t_dll *next = c->d_next) [[unlikely]] {
        if (!zov::outlets::stopAfterDelivery(x))
            return untypedNestedFrom<Kind>(x, next, v);
    }
    return 1;
}

[[gnu::noinline]] long untypedBangNested(t_outlet *x) { return untypedNested<BangKind>(x, g_names.bang); }

[[gnu::noinline]] long untypedFloatNested(t_outlet *x, double v) { return untypedNested<FloatKind>(x, v); }

} // namespace

namespace zov::outlets {

[[gnu::noinline]] long untypedIntNested(t_outlet *x, t_atom_long n) { return untypedNested<IntKind>(x, n); }

} // namespace zov::outlets

namespace {

using zov::outlets::untypedIntNested;

/* The untyped walk of the thread's outermost send from connection first, with the memo of
   those sends. */
template <typename Kind>
[[gnu::noinline]] void untypedOutermostFrom(t_outlet *x, t_dll *first, typename Kind::Value v)
{
    WalkMemo *memo = threadOwn(t_outermostMemo<Kind>);
    walkUntyped<Kind, false>(x, first, v, *memo, *memo);
}

/* The thread's outermost send out of an untyped outlet with nothing watching (a cord from
   another box or a driver, most often to one receiver), in the outermost send's frame. Its
   memo lasts from one outermost send to the next, so that a driver sending again to the same
   receiver compares rather than looks up; a receiving outlet is sent through its own send,
   which finds itself nested. The first cord is served from the memo when it answers (a relay's
   send is called as any other method here), inline, so that the send takes one frame rather
   than two; the rest of the walk, or all of it, goes to a frame of its own, so that the
   outermost frame keeps little across the first call. */
template <typename Kind>
long untypedOutermost(t_outlet *x, typename Kind::Value v)
{
    return zov::outlets::outermostSendFrame(zov::outlets::sendRecord(), [x, v](auto) ZOV_INLINE_DELIVERY {
        t_dll *c = __atomic_load_n(&x->o_connections, __ATOMIC_ACQUIRE);
        method f = keptAnswer(c, *threadOwn(t_outermostMemo<Kind>));
        if (!f) [[unlikely]] {
            untypedOutermostFrom<Kind>(x, c, v);
            return;
        }
        Kind::call(f, c->d_x1, v);
        if (t_dll *next = c->d_next) [[unlikely]] {
            if (!zov::outlets::stopAfterDelivery(x))
                untypedOutermostFrom<Kind>(x, next, v);
        }
    });
}

/* An untraced send out of an outlet typed with its own message walks as the hop does; any
   other goes the general way. */
template <typename Traced, typename Value, typename Call>
[[gnu::always_inline]] inline void deliverScalar(Traced traced, t_outlet *x, t_symbol *s, Value shown, Call call)
{
    if (traced || __atomic_load_n(&x->o_type, __ATOMIC_ACQUIRE) != s) [[unlikely]] {
        deliverScalarChecked(traced, x, s, shown, call);
        return;
    }
    zov::outlets::walkTyped(x, shown, call);
}

/* A message by name to every connection, looked up as typed dispatch does (exact or with its
   fallbacks). */
template <typename Traced>
void deliverMessage(Traced traced, t_outlet *x, t_symbol *s, short argc, t_atom *argv, long exact)
{
    for (t_dll *c = __atomic_load_n(&x->o_connections, __ATOMIC_ACQUIRE); c; c = c->d_next) {
        auto *receiver = static_cast<t_object *>(c->d_x1);
        if (!receiver)
            continue;
        t_messlist *m = typedmess_lookup(receiver, s, exact);
        if (!m)
            continue;
        tellMonitor(c, s, argc, argv);
        if (!traceBefore(traced, c))
            return;
        typedmess_fun(receiver, m, s, argc, argv);
        if (stopAfterTracedDelivery(traced, x))
            return;
    }
}

t_object *grabTarget(t_object *receiver)
{
    if (!zov::inlets::isInlet(receiver))
        return receiver;
    t_object *owner = reinterpret_cast<t_inlet *>(receiver)->i_owner;
    if (!owner || owner->o_magic != OBJECT_VALIDITY) {
        error("grab: can only connect to leftmost inlet");
        return nullptr;
    }
    return owner;
}

struct SavedOutlet {
    t_dll *connections;
    t_symbol *type;
};

void distributeRest(t_object *x, short argc, t_atom *argv)
{
    t_inlet *in = zov::inlets::firstInlet(x);
    for (short i = 1; i < argc && in; ++i, in = in->i_next) {
        if (argv[i].a_type == ATOM_LONG)
            inlet_int(in, argv[i].a_w.w_long);
        else if (argv[i].a_type == ATOM_FLOAT)
            inlet_float(in, argv[i].a_w.w_float);
    }
}

/* The receiver's "list" method or null, as zgetfn answers: every list sent asks, so a class
   without per-object methods is answered from the thread's method cache. */
method listMethod(t_object *x, const t_class *c)
{
    t_symbol *list = names().list;
    if (x->o_magic == OBJECT_VALIDITY && zov::methodcache::sharedMethods(c))
        return zov::methodcache::find(c, list, [x, list] { return getfn_shared(x, list); });
    return zgetfn(x, list);
}

/* Whether a list send out of x is nested in another send of this thread with nothing
   watching: then it needs no frame (the depth, the trace and the guard are the outer send's),
   and it walks in listWalk. */
[[gnu::always_inline]] inline bool listIsHop(const t_outlet *x)
{
    return zov::outlets::unwatched(zov::outlets::sendRecord()) && x;
}

/* The "list" methods of the last two classes listWalk delivered to on this thread, each with
   the dispatch generation it was found in: a chain of lists meets few classes, and comparing
   two classes costs less than hashing into the method cache. Filled from the method cache
   only, so it answers for classes that share their methods (the caller tests the flag). */
struct ListMemo {
    const t_class *cls;
    uint64_t generation;
    method fn;
};
constinit thread_local ListMemo t_listMemo[2] __attribute__((tls_model("initial-exec"))) = {};

/* c's "list" from the memo, or the method cache's answer remembered first (null: none). */
[[gnu::always_inline]] inline method listMethodRemembered(const t_class *c, t_symbol *list)
{
    ListMemo *m = *threadOwn(t_listMemo);
    const uint64_t now = zov::methodcache::generation();
    if (m[0].cls == c && m[0].generation == now)
        return m[0].fn;
    if (m[1].cls == c && m[1].generation == now)
        return m[1].fn;
    method f = zov::methodcache::peek(c, list);
    if (f) {
        m[1] = m[0];
        m[0] = {c, now, f};
    }
    return f;
}

/* A list to one receiver as stdlist gives it, with the common case inline: a full object whose
   class shares its methods and whose "list" listWalk's memo or the thread's method cache holds
   (an answer of the current dispatch generation, so a class whose methods changed is asked
   afresh). Anything else is stdlist's. */
[[gnu::always_inline]] inline void deliverList(t_object *receiver, short argc, t_atom *argv)
{
    t_symbol *list = g_names.list;
    const t_class *c = zov::classOfObject(receiver);
    if (argc > 0 && c && !c->c_tiny && receiver->o_magic == OBJECT_VALIDITY && zov::methodcache::sharedMethods(c)) {
        if (method f = listMethodRemembered(c, list)) {
            zov::outlets::methodAs<ListMethod>(f)(receiver, list, argc, argv);
            return;
        }
    }
    stdlist(receiver, list, argc, argv);
}

/* The delivery of outlet_list's frame, untraced, in a frame of its own reached by a jump. */
[[gnu::noinline]] long listWalk(t_outlet *x, short argc, t_atom *argv)
{
    for (t_dll *c = x->o_connections; c; c = c->d_next) {
        auto *receiver = static_cast<t_object *>(c->d_x1);
        if (!receiver)
            continue;
        if (c->d_flags != 0) [[unlikely]]
            tellMonitor(c, g_names.list, argc, argv);
        deliverList(receiver, argc, argv);
        if (zov::outlets::stopAfterDelivery(x)) [[unlikely]]
            return 1;
    }
    return 1;
}

} // namespace

namespace zov::outlets {

method methodByName(void *receiver, t_symbol *s)
{
    return exactMethod(static_cast<t_object *>(receiver), s);
}

/* The monitor of a hop, told with the message named from the value's kind: the hop then keeps
   no name across its calls. */
void tellHopMonitor(t_dll *c, BangShown)
{
    tellScalarMonitor(c, g_names.bang, g_names.bang);
}

void tellHopMonitor(t_dll *c, t_symbol *shown)
{
    tellScalarMonitor(c, g_names.bang, shown);
}

void tellHopMonitor(t_dll *c, t_atom_long shown)
{
    tellScalarMonitor(c, g_names.int_, shown);
}

void tellHopMonitor(t_dll *c, double shown)
{
    tellScalarMonitor(c, g_names.float_, shown);
}

/* The full sends, which the exported sends are too: a nested send with nothing watching jumps
   to its walk (the hop's, or the untyped one); everything else takes the whole frame. */
long bangOutOfLine(t_outlet *x)
{
    auto deliver = [x](auto traced) ZOV_INLINE_DELIVERY {
        deliverScalar(traced, x, g_names.bang, g_names.bang, [](method f, void *receiver) {
            zov::outlets::methodAs<BangMethod>(f)(receiver);
        });
    };
    switch (sendWay(x, g_names.bang)) {
    case SendWay::Hop: return hopBangWalk(x);
    case SendWay::UntypedNested: return untypedBangNested(x);
    case SendWay::Outermost: return zov::outlets::outermostSendFrame(sendRecord(), deliver);
    case SendWay::OutermostUntyped: return untypedOutermost<BangKind>(x, g_names.bang);
    case SendWay::Full: break;
    }
    /* The trace shows a bang without atoms, a monitor with the one symbol "bang". */
    return sendFrame(x, g_names.bang, ShownAtoms{0, nullptr}, deliver);
}

long intOutOfLine(t_outlet *x, t_atom_long n)
{
    auto deliver = [x, n](auto traced) ZOV_INLINE_DELIVERY {
        deliverScalar(traced, x, g_names.int_, n, [n](method f, void *receiver) {
            zov::outlets::methodAs<IntMethod>(f)(receiver, n);
        });
    };
    switch (sendWay(x, g_names.int_)) {
    case SendWay::Hop: return hopIntWalk(x, n);
    case SendWay::UntypedNested: return untypedIntNested(x, n);
    case SendWay::Outermost: return zov::outlets::outermostSendFrame(sendRecord(), deliver);
    case SendWay::OutermostUntyped: return untypedOutermost<IntKind>(x, n);
    case SendWay::Full: break;
    }
    return sendFrame(x, g_names.int_, ShownValue<t_atom_long>{n}, deliver);
}

long floatOutOfLine(t_outlet *x, double v)
{
    auto deliver = [x, v](auto traced) ZOV_INLINE_DELIVERY {
        deliverScalar(traced, x, g_names.float_, v, [v](method f, void *receiver) {
            zov::outlets::methodAs<FloatMethod>(f)(receiver, v);
        });
    };
    switch (sendWay(x, g_names.float_)) {
    case SendWay::Hop: return hopFloatWalk(x, v);
    case SendWay::UntypedNested: return untypedFloatNested(x, v);
    case SendWay::Outermost: return zov::outlets::outermostSendFrame(sendRecord(), deliver);
    case SendWay::OutermostUntyped: return untypedOutermost<FloatKind>(x, v);
    case SendWay::Full: break;
    }
    return sendFrame(x, g_names.float_, ShownValue<double>{v}, deliver);
}

} // namespace zov::outlets

long outlet_bang(t_outlet *x)
{
    return zov::outlets::bangOutOfLine(x);
}

long outlet_int(t_outlet *x, t_atom_long n)
{
    return zov::outlets::intOutOfLine(x, n);
}

long outlet_float(t_outlet *x, double f)
{
    return zov::outlets::floatOutOfLine(x, f);
}

namespace {

/* outlet_list's send when it is not a hop, in a function of its own so that the hop's jump
   saves no registers for it. */
[[gnu::noinline]] long listFrame(t_outlet *x, t_symbol *s, short argc, t_atom *argv)
{
    return sendFrame(x, s ? s : names().list, ShownAtoms{argc, argv}, [=](auto traced) ZOV_INLINE_DELIVERY {
        for (t_dll *c = x->o_connections; c; c = c->d_next) {
            auto *receiver = static_cast<t_object *>(c->d_x1);
            if (!receiver)
                continue;
            tellMonitor(c, names().list, argc, argv);
            if (!traceBefore(traced, c))
                return;
            stdlist(receiver, names().list, argc, argv);
            if (stopAfterTracedDelivery(traced, x))
                return;
        }
    });
}

} // namespace

long outlet_list(t_outlet *x, t_symbol *s, short argc, t_atom *argv)
{
    if (listIsHop(x)) [[likely]]
        return listWalk(x, argc, argv);
    return listFrame(x, s, argc, argv);
}

long outlet_anything(t_outlet *x, t_symbol *s, short argc, t_atom *argv)
{
    return sendFrame(x, s, ShownAtoms{argc, argv},
                     [=](auto traced) ZOV_INLINE_DELIVERY { deliverMessage(traced, x, s, argc, argv, 0); });
}

long outlet_anything_exact(t_outlet *x, t_symbol *s, short argc, t_atom *argv)
{
    return sendFrame(x, s, ShownAtoms{argc, argv},
                     [=](auto traced) ZOV_INLINE_DELIVERY { deliverMessage(traced, x, s, argc, argv, 1); });
}

long outlet_substmess(t_outlet *x, t_outlet *first, t_symbol *s, short argc, t_atom *argv)
{
    return sendFrame(x, s, ShownAtoms{argc, argv}, [=](auto traced) ZOV_INLINE_DELIVERY {
        for (t_dll *c = x->o_connections; c; c = c->d_next) {
            auto *receiver = static_cast<t_object *>(c->d_x1);
            if (!receiver)
                continue;
            t_object *target = grabTarget(receiver);
            if (target && !traceBefore(traced, c))
                return;
            if (target)
                substmess(target, x, first, s, argc, argv);
            if (stopAfterTracedDelivery(traced, x))
                return;
        }
    });
}

long outlet_fanmess(t_outlet *x, t_outlet *first, t_symbol *s, short argc, t_atom *argv)
{
    return sendFrame(x, s, ShownAtoms{argc, argv}, [=](auto traced) {
        for (t_dll *c = x->o_connections; c; c = c->d_next) {
            if (c->d_x1)
                outlet_substmess(static_cast<t_outlet *>(c->d_x1), first, s, argc, argv);
            if (traced && zov::outlets::traceAborted())
                return;
        }
    });
}

void *substmess(t_object *target, t_outlet *grab, t_outlet *first, t_symbol *s, short argc, t_atom *argv)
{
    if (!target || target->o_magic != OBJECT_VALIDITY)
        return nullptr;
    SavedOutlet saved[OUTLET_SUBST_ROOM];
    long count = 0;
    t_outlet *own = target->o_outlet;
    for (t_outlet *sub = first; own && sub && sub != grab; own = own->o_next, sub = sub->o_next) {
        if (count == OUTLET_SUBST_ROOM) {
            object_error(target, "grab: only the first %d outlets are substituted", OUTLET_SUBST_ROOM);
            break;
        }
        saved[count++] = {own->o_connections, own->o_type};
        // A send through the target on another thread reads these without a lock: each field
        // changes in one atomic store, so it walks the whole old chain or the whole new one.
        __atomic_store_n(&own->o_type, sub->o_type, __ATOMIC_RELEASE);
        __atomic_store_n(&own->o_connections, sub->o_connections, __ATOMIC_RELEASE);
    }
    void *result = typedmess(target, s, argc, argv);
    own = target->o_outlet;
    for (long i = 0; i < count && own; ++i, own = own->o_next) {
        __atomic_store_n(&own->o_connections, saved[i].connections, __ATOMIC_RELEASE);
        __atomic_store_n(&own->o_type, saved[i].type, __ATOMIC_RELEASE);
    }
    return result;
}

void outlet_msg(t_outlet *x, t_symbol *classname, t_symbol *msg, void *a1, void *a2)
{
    if (!x)
        return;
    // Counted as a send, so that a receiver removing connections cannot free the walk's records.
    SendRecord *r = zov::outlets::sendRecord();
    zov::outlets::enterSend(r);
    for (t_dll *c = x->o_connections; c; c = c->d_next) {
        auto *receiver = static_cast<t_object *>(c->d_x1);
        if (!zov::inlets::isInlet(receiver))
            continue;
        t_object *owner = reinterpret_cast<t_inlet *>(receiver)->i_owner;
        if (owner && object_classname(owner) == classname)
            object_method_imp(owner, msg, a1, a2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    zov::outlets::leaveSend(r);
}

void stdlist(t_object *x, t_symbol *s, short argc, t_atom *argv)
{
    if (argc <= 0 || !x)
        return;
    t_class *c = zov::classOfObject(x);
    if (c && c->c_tiny) {
        zov::outlets::methodAs<ListMethod>(getfn(x, names().list))(x, s, argc, argv);
        return;
    }
    if (method list = listMethod(x, c)) {
        zov::outlets::methodAs<ListMethod>(list)(x, s, argc, argv);
        return;
    }
    if (argc > 1)
        distributeRest(x, argc, argv);
    if (argv[0].a_type == ATOM_FLOAT)
        zov::outlets::methodAs<FloatMethod>(getfn(x, names().float_))(x, argv[0].a_w.w_float);
    else if (argv[0].a_type == ATOM_LONG)
        zov::outlets::methodAs<IntMethod>(getfn(x, names().int_))(x, argv[0].a_w.w_long);
}

void stdfloat(t_object *x, double f)
{
    // Saturating, NaN giving 0: a plain cast of an out-of-range float is undefined.
    t_atom a;
    atom_setfloat(&a, f);
    zov::outlets::methodAs<IntMethod>(getfn(x, names().int_))(x, atom_toint(&a));
}

void nomess(t_object *x, t_symbol *s)
{
    if (!x || x->o_magic != OBJECT_VALIDITY) {
        error("bad receiver");
        return;
    }
    if (s)
        object_error(x, "doesn't understand \"%s\"", s->s_name);
    else
        object_error(x, "bad message");
}

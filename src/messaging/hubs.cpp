/* Named hubs. Lifetimes: a main hub lives while references taken by through_new remain; a peer
   lives while receivers, sends to peers in progress and pending copies hold references to it,
   and holds one on its main hub. A send through a hub pins it on its own thread instead of
   taking a reference, and every release made there meanwhile waits for it (SendPin). Every
   release to zero of a peer happens under the main hub's peer lock (write side), where peers
   are also found and made, so a dying peer is never handed out; a main hub's find-or-make and
   last release share the name lock. Deliveries run with no hub lock held, so receivers may
   disconnect or release inside them.

   One peer is kept per scheduler with receivers; copies are carried across unchained schedulers
   by the peer's clock at the sender's logical time. A send lists its peers in a run its thread
   reuses (PeerSnapshot), so that a steady send allocates nothing. Because a send pins its hub
   in a list of its thread's sends rather than taking a reference, every release made on that
   thread meanwhile (a receive freeing itself or the send object) is paid when the outermost
   send through the hub returns, so that another thread's release cannot be the last under the
   send. */
#include "messaging/hubs.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/outletnames.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"

namespace {

t_class *g_throughClass = nullptr;
t_symbol *g_handlesend = nullptr;
t_symbol *g_poundS = nullptr;

/* Guards the binding of names to main hubs, their find-or-make and their last release. */
std::mutex g_nameLock;
/* Guards the making of a hub's peer lock and peer list on first use. */
std::mutex g_peerMakeLock;
/* Guards every hub's pending list. A leaf lock: nothing is called while it is held. */
std::mutex g_pendingLock;

std::atomic_ref<int32_t> refs(t_through *x) { return std::atomic_ref<int32_t>(x->t_refcount); }

/* The hubs this thread is sending through, innermost first, each in its send's frame. A send
   pins its hub here rather than taking a reference: its caller holds one for the length of the
   call (a send object its own, an external the one it was given), and only the deliveries the
   send makes, all on this thread, can give that back before the call returns. So every
   release this thread makes of a hub it has pinned waits for the send to return (owed), the
   last or not: were a delivery's release given back at once, another thread's release (a
   peer's last receiver leaving) could then be the last and free the hub under the send. */
struct SendPin {
    t_through *hub;
    SendPin *outer;
    int owed; /* releases made during the send, given back when it returns */
};

constinit thread_local SendPin *t_pins __attribute__((tls_model("initial-exec"))) = nullptr;

/* Called first by every release: when this thread is sending through x, the send takes the
   release over and answers true. Releases on other threads are not looked for here. */
bool releaseOwedToSend(t_through *x)
{
    for (SendPin *p = t_pins; p; p = p->outer) {
        if (p->hub == x) {
            ++p->owed;
            return true;
        }
    }
    return false;
}

/* Gives back a reference that is not the last without any lock; answers false when it may
   be the last, which the caller then gives back under its lock. */
bool releaseNotLast(t_through *x)
{
    int32_t n = refs(x).load(std::memory_order_relaxed);
    while (n > 1) {
        if (refs(x).compare_exchange_weak(n, n - 1, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

/* A message copy waiting in pending lists. */
struct SendCopy {
    t_object ob;
    t_symbol *s;
    long argc;
    t_atom *argv;
    t_through_completion fn;
    void *arg;
};

void sendcopy_free(SendCopy *x)
{
    sysmem_freeptr(x->argv);
    x->argv = nullptr;
    if (x->fn)
        x->fn(x->arg);
}

t_class *sendCopyClass()
{
    static t_class *c = class_new("through_sendit_data", nullptr, zov::asMethod(&sendcopy_free),
                                  sizeof(SendCopy), nullptr, 0, 0);
    return c;
}

struct SendDescriptor {
    t_scheduler *senderScheduler;
    long flags;
    t_symbol *s;
    long argc;
    t_atom *argv;
    t_through_completion fn;
    void *arg;
    SendCopy *copy = nullptr;
};

SendCopy *makeCopy(SendDescriptor &d)
{
    if (d.copy)
        return d.copy;
    auto *c = static_cast<SendCopy *>(object_alloc(sendCopyClass()));
    if (!c)
        return nullptr;
    c->s = d.s;
    c->argc = d.argc;
    c->argv = nullptr;
    if (d.argc > 0) {
        c->argv = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * d.argc));
        if (!c->argv) {
            freeobject(&c->ob);
            return nullptr;
        }
        for (long i = 0; i < d.argc; ++i)
            c->argv[i] = d.argv[i];
    }
    c->fn = d.fn;
    c->arg = d.arg;
    d.copy = c;
    return c;
}

bool isChained(t_scheduler *s)
{
    t_atom a;
    t_atom *av = &a;
    long ac = 1;
    return scheduler_attrgetchaintoglobal(s, nullptr, &ac, &av) == ZOV_ERR_NONE && atom_getlong(&a) != 0;
}

t_through *makeHub(t_symbol *name, t_scheduler *scheduler)
{
    auto *x = static_cast<t_through *>(object_alloc(g_throughClass));
    if (!x)
        return nullptr;
    x->t_name = name;
    x->t_refcount = 0;
    x->t_atoms = nullptr;
    x->t_count = 0;
    x->t_scheduler = scheduler;
    x->t_peers = nullptr;
    x->t_pending = nullptr;
    x->t_peerlock = nullptr;
    x->t_main = nullptr;
    c_outlet_new(&x->t_ob, nullptr);
    if (scheduler) {
        object_obex_storeflags(x, g_poundS, reinterpret_cast<t_object *>(scheduler), 2);
        x->t_clock = clock_new_withscheduler(x, zov::asMethod(&through_sendpending), scheduler);
    } else {
        x->t_clock = clock_new(x, zov::asMethod(&through_sendpending));
    }
    return x;
}

/* The peer lock, or null before the first peer: senders read it without a lock. */
t_systhread_rwlock peerLock(t_through *x)
{
    return std::atomic_ref<t_systhread_rwlock>(x->t_peerlock).load(std::memory_order_acquire);
}

void ensurePeerList(t_through *x)
{
    std::lock_guard<std::mutex> guard(g_peerMakeLock);
    if (peerLock(x))
        return;
    t_systhread_rwlock lock = nullptr;
    systhread_rwlock_new(&lock, 0);
    t_linklist *list = linklist_new();
    linklist_flags(list, OBJ_FLAG_REF);
    x->t_peers = list;
    std::atomic_ref<t_systhread_rwlock>(x->t_peerlock).store(lock, std::memory_order_release);
}


/* Calls f on each peer in list order. The caller holds the peer lock, under whose write side
   alone the list changes, so its elements are read in place (by index, each would walk the
   list from its head again). */
template <typename F>
void forEachPeerLocked(t_through *x, F f)
{
    for (t_llelem *e = x->t_peers ? x->t_peers->head : nullptr; e; e = e->next) {
        if (e->thing && !f(static_cast<t_through *>(e->thing)))
            return;
    }
}

t_through *findPeerLocked(t_through *x, t_scheduler *scheduler)
{
    t_through *found = nullptr;
    forEachPeerLocked(x, [&](t_through *peer) {
        if (peer->t_scheduler == scheduler)
            found = peer;
        return !found;
    });
    return found;
}

/* Finds or makes the peer for scheduler and takes a reference to it. */
t_through *retainPeer(t_through *x, t_scheduler *scheduler)
{
    ensurePeerList(x);
    systhread_rwlock_wrlock(x->t_peerlock);
    t_through *peer = findPeerLocked(x, scheduler);
    if (!peer && (peer = makeHub(x->t_name, scheduler))) {
        peer->t_main = x;
        refs(x).fetch_add(1); /* released when the peer is freed */
        linklist_append(x->t_peers, peer);
    }
    if (peer)
        refs(peer).fetch_add(1);
    systhread_rwlock_wrunlock(x->t_peerlock);
    return peer;
}

/* Gives back one reference to a peer; the last one takes it out of the list and frees it
   inside its scheduler's timer critical region, so that its clock is not running meanwhile. */
void releasePeer(t_through *peer)
{
    if (releaseOwedToSend(peer) || releaseNotLast(peer))
        return;
    t_through *main = peer->t_main;
    systhread_rwlock_wrlock(main->t_peerlock);
    bool last = refs(peer).fetch_sub(1) == 1;
    if (last)
        linklist_chuckobject(main->t_peers, peer);
    systhread_rwlock_wrunlock(main->t_peerlock);
    if (!last)
        return;
    t_critical region = scheduler_get_timer_critical(peer->t_scheduler);
    critical_enter(region);
    freeobject(&peer->t_ob);
    critical_exit(region);
}

/* The peers of one send, each with a reference taken for the send, in list order. The sends in
   progress on a thread keep theirs in one thread-wide run, a nested send's above those of the
   send it is nested in, given back as it returns: so once the thread has sent through its
   deepest nesting and most peers, a send allocates nothing. The run may move while a nested
   send grows it, so a send reads its own part by position. */
class PeerSnapshot {
public:
    /* lock is x's peer lock. */
    PeerSnapshot(t_through *x, t_systhread_rwlock lock) : first_(run().size())
    {
        std::vector<t_through *> &peers = run();
        systhread_rwlock_rdlock(lock);
        forEachPeerLocked(x, [&peers](t_through *peer) {
            refs(peer).fetch_add(1);
            peers.push_back(peer);
            return true;
        });
        systhread_rwlock_rdunlock(lock);
        end_ = peers.size();
    }
    ~PeerSnapshot() { run().resize(first_); }
    PeerSnapshot(const PeerSnapshot &) = delete;
    PeerSnapshot &operator=(const PeerSnapshot &) = delete;

    template <typename F>
    void forEach(F f) const
    {
        for (std::size_t i = first_; i < end_; ++i)
            f(run()[i]);
    }

private:
    static std::vector<t_through *> &run()
    {
        thread_local std::vector<t_through *> peers;
        return peers;
    }

    std::size_t first_;
    std::size_t end_;
};

double logicalTime(t_scheduler *s)
{
    double t = 0;
    scheduler_gettime(s, &t);
    return t;
}

/* Offers the message to one hub or peer: now, or as a copy through its clock. */
void through_scheduler_senditfun(t_through *target, SendDescriptor &d)
{
    t_scheduler *ts = target->t_scheduler;
    t_scheduler *ss = d.senderScheduler;
    if (!ts || !ss || ts == ss || (isChained(ts) && isChained(ss))) {
        through_sendit(target, d.s, d.argc, d.argv);
        return;
    }
    if (d.flags & THROUGH_FLAG_SAME_SCHEDULER_ONLY)
        return;
    if (SendCopy *copy = makeCopy(d)) {
        object_retain(&copy->ob);
        refs(target).fetch_add(1); /* the pending copy keeps the peer */
        std::lock_guard<std::mutex> guard(g_pendingLock);
        if (!target->t_pending)
            target->t_pending = linklist_new();
        linklist_append(target->t_pending, copy);
    }
    clock_fdelay(target->t_clock, logicalTime(ss) - logicalTime(ts));
}

/* The scheduler a send is made in, as its peers compare it; null on the main thread, whose
   sends every scheduler's receivers take at once. */
t_scheduler *sendersScheduler(t_scheduler *scheduler)
{
    return scheduler && !systhread_ismainthread() ? scheduler : nullptr;
}

bool validCount(long argc, t_atom *argv) { return argc >= 0 && argc <= 32767 && (argc == 0 || argv); }

} // namespace

void through_initclass(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_handlesend = gensym("handlesend");
        g_poundS = gensym("#S");
        t_class *c = class_new("through", nullptr, zov::asMethod(&through_free), sizeof(t_through), nullptr, 0, 0);
        class_addmethod(c, zov::asMethod(&through_bang), "bang", 0);
        class_addmethod(c, zov::asMethod(&through_int), "int", ATOM_LONG, 0);
        class_addmethod(c, zov::asMethod(&through_float), "float", ATOM_FLOAT, 0);
        class_addmethod(c, zov::asMethod(&through_list), "list", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&through_anything), "anything", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), c);
        g_throughClass = c;
        sendCopyClass();
    });
}

t_through *through_new(t_symbol *name)
{
    if (!name)
        return nullptr;
    through_initclass();
    std::lock_guard<std::mutex> guard(g_nameLock);
    void *thing = name->s_thing;
    if (thing) {
        if (zov::live_object_contains(thing) && object_class(thing) == g_throughClass) {
            auto *x = static_cast<t_through *>(thing);
            refs(x).fetch_add(1);
            return x;
        }
        error("%s: already exists", name->s_name);
        return nullptr;
    }
    t_through *x = makeHub(name, nullptr);
    if (!x)
        return nullptr;
    x->t_refcount = 1;
    name->s_thing = x;
    return x;
}

void through_detach(t_through *x)
{
    if (!x)
        return;
    if (x->t_main) {
        releasePeer(x);
        return;
    }
    if (releaseOwedToSend(x) || releaseNotLast(x))
        return;
    {
        std::lock_guard<std::mutex> guard(g_nameLock);
        if (refs(x).fetch_sub(1) != 1)
            return;
        if (x->t_name && x->t_name->s_thing == x)
            x->t_name->s_thing = nullptr;
    }
    freeobject(&x->t_ob);
}

void through_free(t_through *x)
{
    if (!x)
        return;
    clock_free(x->t_clock);
    x->t_clock = nullptr;
    sysmem_freeptr(x->t_atoms);
    x->t_atoms = nullptr;
    x->t_count = 0;
    if (!x->t_main) {
        std::lock_guard<std::mutex> guard(g_nameLock);
        if (x->t_name && x->t_name->s_thing == x)
            x->t_name->s_thing = nullptr;
    }
    if (x->t_peerlock) {
        systhread_rwlock_wrlock(x->t_peerlock);
        t_linklist *peers = x->t_peers;
        x->t_peers = nullptr;
        systhread_rwlock_wrunlock(x->t_peerlock);
        object_free(peers);
        systhread_rwlock_free(x->t_peerlock);
        x->t_peerlock = nullptr;
    }
    t_linklist *pending = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_pendingLock);
        pending = x->t_pending;
        x->t_pending = nullptr;
    }
    object_free(pending);
    if (t_outlet *o = x->t_ob.o_outlet)
        object_free(o);
    if (t_through *main = x->t_main) {
        x->t_main = nullptr;
        through_detach(main);
    }
}

void through_add(t_through *x, t_scheduler *scheduler, t_object *receiver)
{
    if (!x && !scheduler) {
        bug("through_add: peer is NULL!");
        return;
    }
    if (!scheduler) {
        outlet_add(x->t_ob.o_outlet, receiver);
        return;
    }
    t_through *peer = x ? retainPeer(x, scheduler) : nullptr;
    if (!peer) {
        bug("through_add: peer is NULL!");
        return;
    }
    outlet_add(peer->t_ob.o_outlet, receiver);
}

void through_rm(t_through *x, t_scheduler *scheduler, t_object *receiver)
{
    if (!x)
        return;
    if (!scheduler) {
        outlet_rm(x->t_ob.o_outlet, receiver);
        return;
    }
    t_systhread_rwlock lock = peerLock(x);
    if (!lock)
        return;
    systhread_rwlock_rdlock(lock);
    t_through *peer = findPeerLocked(x, scheduler);
    systhread_rwlock_rdunlock(lock);
    if (!peer)
        return;
    outlet_rm(peer->t_ob.o_outlet, receiver);
    releasePeer(peer);
}

t_through *through_findpeer(t_through *x, t_scheduler *scheduler)
{
    if (!x || !scheduler)
        return nullptr;
    t_systhread_rwlock lock = peerLock(x);
    if (!lock)
        return nullptr;
    systhread_rwlock_rdlock(lock);
    t_through *peer = findPeerLocked(x, scheduler);
    systhread_rwlock_rdunlock(lock);
    return peer;
}

t_atom *through_newdata(t_through *x, long count)
{
    if (!x || count < 0 || count > 32767)
        return nullptr;
    t_atom *block = nullptr;
    if (count > 0 && !(block = reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom) * count))))
        return nullptr;
    sysmem_freeptr(x->t_atoms);
    x->t_atoms = block;
    x->t_count = static_cast<short>(count);
    return block;
}

namespace {

/* Pins a hub for the length of a send (see SendPin); gives back, once the send returns, the
   releases made during it. */
class PinnedSend {
public:
    explicit PinnedSend(t_through *x) : pin_{x, t_pins, 0} { t_pins = &pin_; }
    ~PinnedSend()
    {
        t_pins = pin_.outer;
        for (; pin_.owed > 0; --pin_.owed)
            through_detach(pin_.hub);
    }
    PinnedSend(const PinnedSend &) = delete;
    PinnedSend &operator=(const PinnedSend &) = delete;

private:
    SendPin pin_;
};

/* What a send through x does after the main hub's own receivers (or, x a peer, in their
   place): offers the message to x itself when it is a peer, then to each peer, tells the
   sender, and finishes the copy or calls the completion. Out of line: a name served by the
   main hub alone, from a send object, needs none of it. */
[[gnu::noinline]] void sendBeyondMainHub(t_through *x, t_scheduler *scheduler, t_object *sender, long flags,
                                         t_symbol *s, long argc, t_atom *argv, t_through_completion fn, void *arg)
{
    /* Only a hub of a scheduler (a peer) asks the sender's: the main hub's own receivers are
       served without asking which thread this is. */
    SendDescriptor d{x->t_scheduler ? sendersScheduler(scheduler) : nullptr, flags, s, argc, argv, fn, arg};
    if (x->t_scheduler)
        through_scheduler_senditfun(x, d);
    if (t_systhread_rwlock lock = peerLock(x)) {
        d.senderScheduler = sendersScheduler(scheduler);
        PeerSnapshot peers(x, lock);
        peers.forEach([&d](t_through *peer) { through_scheduler_senditfun(peer, d); });
        peers.forEach([](t_through *peer) { releasePeer(peer); });
    }
    if (sender)
        object_method_imp(sender, g_handlesend, x->t_name, s, reinterpret_cast<void *>(argc), argv, nullptr,
                          nullptr, nullptr, nullptr);
    if (d.copy)
        freeobject(&d.copy->ob);
    else if (fn)
        fn(arg);
}

/* A send through a hub, inlined into the sends of one number or a bang, so that a named send
   of the common messages runs in one frame. deliver(outlet) sends the message out of the
   main hub's outlet, as through_sendit would, when that outlet has connections: the sends
   of one number or a bang pass the full send of their kind (what the exported outlet_int and
   the others are): the hub's outlet is untyped, so the inlined hop test would only fail. */
template <typename Deliver>
[[gnu::always_inline]] inline void sendThrough(t_through *x, t_scheduler *scheduler, t_object *sender, long flags,
                                               t_symbol *s, long argc, t_atom *argv, t_through_completion fn,
                                               void *arg, Deliver deliver)
{
    if (!x || !s || !validCount(argc, argv)) {
        if (fn)
            fn(arg);
        return;
    }
    PinnedSend pinned(x); /* a receiver may give back the last reference meanwhile */
    if (!x->t_scheduler) {
        if (t_outlet *o = x->t_ob.o_outlet; o && o->o_connections)
            deliver(o);
        if (!peerLock(x) && !sender && !fn) [[likely]]
            return;
    }
    sendBeyondMainHub(x, scheduler, sender, flags, s, argc, argv, fn, arg);
}

} // namespace

void through_scheduler_sendit_extended(t_through *x, t_scheduler *scheduler, t_object *sender, long flags,
                                       t_symbol *s, long argc, t_atom *argv, t_through_completion fn,
                                       void *arg)
{
    sendThrough(x, scheduler, sender, flags, s, argc, argv, fn, arg,
                [x, s, argc, argv](t_outlet *) { through_sendit(x, s, argc, argv); });
}

void through_scheduler_sendit(t_through *x, t_scheduler *scheduler, t_object *sender, long flags, t_symbol *s,
                              long argc, t_atom *argv)
{
    through_scheduler_sendit_extended(x, scheduler, sender, flags, s, argc, argv, nullptr, nullptr);
}

void through_scheduler_bang(t_through *x, t_scheduler *scheduler, t_object *sender, long flags)
{
    static t_symbol *const bang = gensym("bang");
    sendThrough(x, scheduler, sender, flags, bang, 0, nullptr, nullptr, nullptr,
                [](t_outlet *o) { zov::outlets::bangOutOfLine(o); });
}

void through_scheduler_int(t_through *x, t_scheduler *scheduler, t_object *sender, long flags, t_atom_long v)
{
    t_atom a = zov::longAtom(v);
    static t_symbol *const int_ = gensym("int");
    sendThrough(x, scheduler, sender, flags, int_, 1, &a, nullptr, nullptr, [v](t_outlet *o) { zov::outlets::intOutOfLine(o, v); });
}

void through_scheduler_float(t_through *x, t_scheduler *scheduler, t_object *sender, long flags, double v)
{
    t_atom a = zov::floatAtom(v);
    static t_symbol *const float_ = gensym("float");
    sendThrough(x, scheduler, sender, flags, float_, 1, &a, nullptr, nullptr,
                [v](t_outlet *o) { zov::outlets::floatOutOfLine(o, v); });
}

void through_scheduler_list(t_through *x, t_scheduler *scheduler, t_object *sender, long flags, t_symbol *s,
                            long argc, t_atom *argv)
{
    through_scheduler_sendit(x, scheduler, sender, flags, s, argc, argv);
}

void through_scheduler_anything(t_through *x, t_scheduler *scheduler, t_object *sender, long flags,
                                t_symbol *s, long argc, t_atom *argv)
{
    through_scheduler_sendit(x, scheduler, sender, flags, s, argc, argv);
}

void through_bang(t_through *x) { through_scheduler_bang(x, scheduler_get(), nullptr, 0); }
void through_int(t_through *x, t_atom_long v) { through_scheduler_int(x, scheduler_get(), nullptr, 0, v); }
void through_float(t_through *x, double v) { through_scheduler_float(x, scheduler_get(), nullptr, 0, v); }
void through_list(t_through *x, t_symbol *s, long argc, t_atom *argv)
{
    through_scheduler_list(x, scheduler_get(), nullptr, 0, s, argc, argv);
}
void through_anything(t_through *x, t_symbol *s, long argc, t_atom *argv)
{
    through_scheduler_anything(x, scheduler_get(), nullptr, 0, s, argc, argv);
}

void through_sendit(t_through *x, t_symbol *s, long argc, t_atom *argv)
{
    t_outlet *o = x ? x->t_ob.o_outlet : nullptr;
    if (!o || !o->o_connections || !s)
        return;
    /* The hub's outlet exists, so the outlet class has filled the names. A number of the
       message's own kind is read without a conversion call. */
    const zov::outlets::Names &names = zov::outlets::g_names;
    auto n = static_cast<short>(argc);
    if (s == names.bang)
        outlet_bang(o);
    else if (s == names.int_)
        outlet_int(o, argc <= 0 ? 0 : argv->a_type == ATOM_LONG ? argv->a_w.w_long : atom_getlong(argv));
    else if (s == names.float_)
        outlet_float(o, argc <= 0 ? 0.0 : argv->a_type == ATOM_FLOAT ? argv->a_w.w_float : atom_getfloat(argv));
    else if (s == names.list)
        outlet_list(o, s, n, argv);
    else
        outlet_anything(o, s, n, argv);
}

void through_sendpending(t_through *x)
{
    t_linklist *taken = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_pendingLock);
        taken = x->t_pending;
        x->t_pending = nullptr;
    }
    if (!taken)
        return;
    linklist_readonly(taken, 1);
    t_atom_long n = linklist_getsize(taken);
    /* The list is this call's alone now: its elements are read in place, in order. */
    for (t_llelem *e = taken->head; e; e = e->next) {
        auto *copy = static_cast<SendCopy *>(e->thing);
        through_sendit(x, copy->s, copy->argc, copy->argv);
    }
    object_free(taken);
    if (x->t_main) {
        for (t_atom_long i = 0; i < n; ++i)
            releasePeer(x);
    }
}

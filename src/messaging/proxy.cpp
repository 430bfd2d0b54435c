/* Proxies. The active proxy and inlet number are kept per thread, so that an owner receiving
   on several threads at once still sees the number of its own message; each call restores what
   it found, so a message passing through another proxy while one is handled leaves the outer
   number intact.

   A proxy is on the path of every message to a second or further inlet, so its call stays
   off the live-object registry (a lock per question) whenever it can: while its inlet record
   is alive, belongs to the owner and aims at it, the owner is alive too, because freeing an
   owner frees the records of its chain first, and a record's free tells its proxy.

   The active proxy and its inlet number are kept in a record in the proxy call's own frame,
   linked to the record of the call it is nested in, and an initial-exec thread-local points at
   the innermost (a call swaps one pointer instead of copying a record out and back). The record
   holds the inlet record the call came through and the count of freed records at its start:
   while no record has been freed since and that record is still the owner's and aimed at the
   proxy, proxy_getinlet answers from it without walking the owner's chain. The record and its
   test are in proxy.h (zov::proxies::t_active, inletOf, and quickInletOf for an owner that
   leaves the walk out of line), so that owners asking on every message (pack, select, route)
   inline the test. The record also keeps what the call puts back in the owner's field, rather
   than saved registers. Freeing an inlet record tells its proxy (zov::proxies::forgetRecord)
   and counts in zov::inlets::freeCount().

   An owner may give a proxy a direct "int" (zov::proxies::setDirectInt): the proxy then passes
   an integer to it unmarked, in place of marking the call and calling its p_int, while p_int is
   still the method the direct "int" stands for and the record vouches for the owner (intVia,
   inline in proxy.h, so that the inlet jumps straight to it). The direct "int" finishes only
   what makes no call (pack storing an integer element) and hands the rest to
   zov::proxies::intMarked. The proxy record is allocated with these two fields after the
   exported ones (zov::proxies::Body). */
#include "messaging/proxy.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace {

using ProxyBangMethod = void *(*)(t_object *);
using ProxyIntMethod = void *(*)(t_object *, t_atom_long);
using ProxyFloatMethod = void *(*)(t_object *, double);
using ProxyListMethod = void *(*)(t_object *, t_symbol *, long, t_atom *);

template <typename To>
To methodAs(method m)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(m));
}

/* Made once by proxy_initclass, read-only afterwards. */
std::once_flag g_classOnce;
t_class *&g_proxyClass = zov::proxies::g_class;

using zov::proxies::ActiveProxy;
using zov::proxies::DirectInt;
using zov::proxies::t_active;
using ProxyBody = zov::proxies::Body;

void makeProxyClass()
{
    t_class *c = class_new("proxy", nullptr, zov::asMethod(&proxy_free), sizeof(ProxyBody), nullptr, 0, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&proxy_bang), "bang", 0);
    class_addmethod(c, zov::asMethod(&proxy_int), "int", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&proxy_float), "float", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&proxy_list), "list", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&proxy_anything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&proxy_anythingmap), "anythingmap", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_proxyClass = c;
}

bool isLiveObject(const void *x)
{
    return x && zov::live_object_contains(x) && static_cast<const t_object *>(x)->o_magic == OBJECT_VALIDITY;
}

bool isProxy(const void *x)
{
    return g_proxyClass && isLiveObject(x) && object_class(const_cast<void *>(x)) == g_proxyClass;
}

bool isLiveInlet(const t_inlet *inlet)
{
    return isLiveObject(inlet) && zov::inlets::isInlet(inlet);
}

/* Whether the owner is alive without asking the registry: the proxy's record still exists
   (its free clears p_inlet), belongs to the owner and aims at this proxy. */
bool ownerKnownLive(const t_proxy *x)
{
    const t_inlet *record = x->p_inlet;
    return record && record->i_owner == x->p_owner && record->i_target == &x->p_ob;
}

const char *classNameOf(t_object *x)
{
    t_symbol *name = object_classname(x);
    return name && name->s_name ? name->s_name : "(null)";
}


/* Whether the owner can still be called; a freed owner never gets the message. knownLive is
   ownerKnownLive(x). */
bool deliverable(t_proxy *x, bool knownLive, const char *message)
{
    if (knownLive || isLiveObject(x->p_owner))
        return true;
    bug("proxy: \"%s\" not delivered, the owner is gone", message);
    return false;
}

/* Puts back the owner's field after a call in which a record was freed, or whose owner was not
   vouched for by its record: only if the owner still stands. Out of line, so that the common
   pass keeps fewer registers across its call. */
[[gnu::noinline]] void restoreFieldIfOwnerLive(const ActiveProxy &active)
{
    if (isLiveObject(active.owner))
        *active.field = active.savedField;
}

/* One call of the owner through x: marks this thread (and the owner's field) with the proxy's
   inlet for the length of call(owner), and puts back what was there when it returns. Keeps
   its own copies in its frame record rather than reading x again: the call may free the
   proxy. The record is not const, so what follows the call reads it back from memory instead
   of holding it in saved registers. knownLive is ownerKnownLive(x). */
template <typename Call>
[[gnu::always_inline]] inline void passThrough(t_proxy *x, bool knownLive, const char *message, Call call)
{
    if (!deliverable(x, knownLive, message))
        return;
    /* Field by field: an initializer list would have the compiler clear the record first. */
    ActiveProxy active;
    active.proxy = x;
    active.number = x->p_inletnum;
    active.record = knownLive ? x->p_inlet : nullptr;
    active.frees = zov::inlets::freeCount();
    active.outer = t_active;
    active.field = x->p_inletfield;
    active.owner = x->p_owner;
    if (active.field) {
        active.savedField = *active.field;
        *active.field = active.number;
    }
    t_active = &active;
    call(active.owner);
    t_active = active.outer;
    /* The field lies inside the owner, which the call may have freed. Freeing it would have
       freed the record that vouched for it, so while no record was freed the owner stands. */
    if (active.field) {
        if (knownLive && zov::inlets::freeCount() == active.frees)
            *active.field = active.savedField;
        else
            restoreFieldIfOwnerLive(active);
    }
}

void notUnderstood(t_object *owner, const char *message)
{
    error("%s doesn't understand \"%s\"", classNameOf(owner), message);
}

/* The three messages an inlet record may pass to a proxy without a lookup (see
   zov::proxies::bangVia), each whichever way the owner was found alive. */
[[gnu::always_inline]] inline void passBang(t_proxy *x, bool knownLive)
{
    passThrough(x, knownLive, "bang", [x](t_object *owner) {
        if (x->p_bang)
            methodAs<ProxyBangMethod>(x->p_bang)(owner);
        else
            notUnderstood(owner, "bang");
    });
}

[[gnu::always_inline]] inline void passInt(t_proxy *x, bool knownLive, t_atom_long value)
{
    passThrough(x, knownLive, "int", [x, value](t_object *owner) {
        if (x->p_int)
            methodAs<ProxyIntMethod>(x->p_int)(owner, value);
        else
            notUnderstood(owner, "int");
    });
}

[[gnu::always_inline]] inline void passFloat(t_proxy *x, bool knownLive, double value)
{
    passThrough(x, knownLive, "float", [x, value](t_object *owner) {
        if (x->p_float)
            methodAs<ProxyFloatMethod>(x->p_float)(owner, value);
        else
            notUnderstood(owner, "float");
    });
}

/* ownerKnownLive for a message that came through via, a record aimed at x: x's record is
   via itself, which is then known to aim at x. */
bool ownerKnownLiveVia(const t_proxy *x, const t_inlet *via)
{
    return x->p_inlet == via && via->i_owner == x->p_owner;
}

/* The passes whose owner was not vouched for by its record: they ask the registry, and stay
   out of line so that the vouched pass, inlined where it is taken, is as short as it can be. */
[[gnu::noinline]] void passBangAsking(t_proxy *x)
{
    passBang(x, false);
}

[[gnu::noinline]] void passIntAsking(t_proxy *x, t_atom_long value)
{
    passInt(x, false, value);
}

/* The marked pass of an owner vouched for, out of line, so that the pass to a direct "int"
   before it makes no frame. */
[[gnu::noinline]] void passIntVouched(t_proxy *x, t_atom_long value)
{
    passInt(x, true, value);
}

[[gnu::noinline]] void passFloatAsking(t_proxy *x, double value)
{
    passFloat(x, false, value);
}

short shortCount(long argc)
{
    return static_cast<short>(argc > SHRT_MAX ? SHRT_MAX : (argc < 0 ? 0 : argc));
}

t_proxy *newProxy(void *owner, long id, long *stuffloc)
{
    proxy_initclass();
    auto *o = static_cast<t_object *>(owner);
    if (!g_proxyClass || !isLiveObject(o)) {
        if (g_proxyClass)
            bug("proxy_new: the owner is not an object");
        return nullptr;
    }
    auto *x = static_cast<t_proxy *>(object_alloc(g_proxyClass));
    if (!x)
        return nullptr;
    x->p_inletfield = stuffloc;
    x->p_owner = o;
    x->p_inletnum = id;
    x->p_int = zgetfn(o, gensym("int"));
    x->p_bang = zgetfn(o, gensym("bang"));
    x->p_float = zgetfn(o, gensym("float"));
    x->p_list = zgetfn(o, gensym("list"));
    x->p_mapped = nullptr;
    x->p_inlet = nullptr;
    reinterpret_cast<ProxyBody *>(x)->directInt = nullptr;
    reinterpret_cast<ProxyBody *>(x)->directFor = nullptr;
    if (stuffloc)
        *stuffloc = 0;
    return x;
}

/* The proxy with the record add made for it, or null (the proxy freed) when it made none. */
void *withInlet(t_proxy *x, t_inlet *(*add)(t_object *, t_object *, t_symbol *, t_symbol *))
{
    if (!x)
        return nullptr;
    x->p_inlet = add(x->p_owner, &x->p_ob, nullptr, nullptr);
    if (!x->p_inlet) {
        object_free(x);
        return nullptr;
    }
    return x;
}

} // namespace

extern "C" {

void proxy_initclass(void)
{
    std::call_once(g_classOnce, makeProxyClass);
}

void *proxy_new(void *owner, long id, long *stuffloc)
{
    return withInlet(newProxy(owner, id, stuffloc), &c_inlet_new);
}

void *proxy_append(void *owner, long id, long *stuffloc)
{
    return withInlet(newProxy(owner, id, stuffloc), &inlet_append);
}

void *proxy_new_forinlet(void *owner, long id, long *stuffloc, t_inlet *inlet)
{
    t_proxy *x = newProxy(owner, id, stuffloc);
    if (x && isLiveInlet(inlet)) {
        x->p_inlet = inlet;
        inlet_to(inlet, &x->p_ob);
    }
    return x;
}

t_inlet *proxy_setinletptr(void *proxy, t_inlet *inlet)
{
    if (!isProxy(proxy))
        return nullptr;
    auto *x = static_cast<t_proxy *>(proxy);
    t_inlet *old = x->p_inlet;
    if (isLiveInlet(old))
        inlet_to(old, x->p_owner);
    /* Only a live record is kept: the proxy reads its record on every message. */
    const bool live = isLiveInlet(inlet);
    if (live)
        inlet_to(inlet, &x->p_ob);
    x->p_inlet = live ? inlet : nullptr;
    return old;
}

t_inlet *proxy_getinletptr(void *proxy)
{
    return isProxy(proxy) ? static_cast<t_proxy *>(proxy)->p_inlet : nullptr;
}

long proxy_getinlet(t_object *owner)
{
    return zov::proxies::inletOf(owner);
}

void proxy_delete(void *proxy)
{
    if (!isProxy(proxy))
        return;
    auto *x = static_cast<t_proxy *>(proxy);
    if (isLiveInlet(x->p_inlet))
        inlet_delete(x->p_inlet);
    x->p_inlet = nullptr;
    object_free(x);
}

void proxy_bang(t_proxy *x)
{
    if (ownerKnownLive(x))
        passBang(x, true);
    else
        passBangAsking(x);
}

void proxy_int(t_proxy *x, t_atom_long value)
{
    if (!ownerKnownLive(x)) {
        passIntAsking(x, value);
        return;
    }
    if (DirectInt direct = zov::proxies::directIntOf(x))
        direct(x, value);
    else
        passIntVouched(x, value);
}

void proxy_float(t_proxy *x, double value)
{
    if (ownerKnownLive(x))
        passFloat(x, true, value);
    else
        passFloatAsking(x, value);
}

void proxy_list(t_proxy *x, t_symbol *s, long argc, t_atom *argv)
{
    passThrough(x, ownerKnownLive(x), "list", [=](t_object *owner) {
        if (x->p_list)
            methodAs<ProxyListMethod>(x->p_list)(owner, s, argc, argv);
        else
            typedmess(owner, s, shortCount(argc), argv);
    });
}

void proxy_anything(t_proxy *x, t_symbol *s, long argc, t_atom *argv)
{
    passThrough(x, ownerKnownLive(x), s && s->s_name ? s->s_name : "anything", [=](t_object *owner) {
        if (x->p_mapped)
            object_method_imp(owner, x->p_mapped, s, reinterpret_cast<void *>(argc), argv, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
        else
            typedmess(owner, s, shortCount(argc), argv);
    });
}

void proxy_anythingmap(t_proxy *x, t_symbol *s)
{
    if (x)
        x->p_mapped = s;
}

void proxy_free(t_proxy *x)
{
    /* An owner that frees its proxies before its inlet records must not leave a record aimed
       at freed memory. */
    if (x && isLiveInlet(x->p_inlet) && x->p_inlet->i_target == &x->p_ob)
        x->p_inlet->i_target = nullptr;
}

} // extern "C"

namespace zov::proxies {

t_class *g_class = nullptr;
std::atomic<uint64_t> g_ownMethodsSeen{0};
/* No proxy has run on this thread before the class exists. */
constinit thread_local const ActiveProxy *t_active __attribute__((tls_model("initial-exec"))) = nullptr;

long inletByWalk(const t_object *owner, const ActiveProxy &active)
{
    for (t_inlet *inlet = zov::inlets::firstInlet(owner); inlet; inlet = inlet->i_next) {
        if (inlet->i_target == active.proxy)
            return active.number;
    }
    return 0;
}

bool answersOwnMessagesIn(const t_object *target, uint64_t now)
{
    auto *t = const_cast<t_object *>(target);
    if (getfn_shared(t, gensym("bang")) != zov::asMethod(&proxy_bang) ||
        getfn_shared(t, gensym("int")) != zov::asMethod(&proxy_int) ||
        getfn_shared(t, gensym("float")) != zov::asMethod(&proxy_float))
        return false;
    g_ownMethodsSeen.store(now, std::memory_order_release);
    return true;
}

void bangVia(t_proxy *x, const t_inlet *via)
{
    if (ownerKnownLiveVia(x, via))
        passBang(x, true);
    else
        passBangAsking(x);
}

void intMarked(t_proxy *x, t_atom_long value)
{
    if (ownerKnownLive(x))
        passInt(x, true, value);
    else
        passIntAsking(x, value);
}

void setDirectInt(void *x, method intMethod, DirectInt direct)
{
    if (!isProxy(x))
        return;
    auto *body = static_cast<ProxyBody *>(x);
    body->directFor = direct ? intMethod : nullptr;
    body->directInt = direct;
}

void floatVia(t_proxy *x, const t_inlet *via, double value)
{
    if (ownerKnownLiveVia(x, via))
        passFloat(x, true, value);
    else
        passFloatAsking(x, value);
}

void forgetRecord(t_inlet *record)
{
    if (!record || !isProxy(record->i_target))
        return;
    auto *x = reinterpret_cast<t_proxy *>(record->i_target);
    if (x->p_inlet == record)
        x->p_inlet = nullptr;
}

} // namespace zov::proxies

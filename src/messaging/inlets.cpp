/* An inlet record that passes any message on calls proxy_bang, proxy_int or proxy_float
   directly when its target is a proxy whose class still answers with them
   (zov::proxies::g_ownMethodsSeen: checked once a dispatch generation, never for a class whose
   objects carry methods of their own). An inlet record passing a number to a proxy hands itself
   over (bangVia, intVia, floatVia), so that the test of the owner reads the record at hand; a
   pass whose proxy is not yet known plain, or whose owner its record does not vouch for, goes
   out of line, so that the common pass makes no call but its last. */

#include "messaging/inlets.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/dll.h"
#include "messaging/methodcache.h"
#include "messaging/outlets.h"
#include "messaging/outletnames.h"
#include "messaging/proxy.h"
#include "kernel/symbols.h"
#include "kernel/sysres.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"

namespace {

using BangMethod = void *(*)(t_object *);
using IntMethod = void *(*)(t_object *, t_atom_long);
using FloatMethod = void *(*)(t_object *, double);
using FixfixMethod = void *(*)(t_object *, t_atom_long, t_atom_long);
using ListMethod = void *(*)(t_object *, t_symbol *, long, t_atom *);

template <typename To>
To methodAs(method m)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(m));
}

struct Names {
    t_symbol *bang = gensym("bang");
    t_symbol *intName = gensym("int");
    t_symbol *floatName = gensym("float");
    t_symbol *fixfix = gensym("fixfix");
    t_symbol *list = gensym("list");
    t_symbol *outlet = gensym("outlet");
    t_symbol *container = gensym("obex_container");
    t_symbol *poundP = gensym("#P");
    t_symbol *poundB = gensym("#B");
    t_symbol *freelines = gensym("freelinesconnectedto");
};

const Names &names()
{
    static const Names n;
    return n;
}

t_class *makeInletClass()
{
    t_class *c = class_new("inlet", nullptr, zov::asMethod(&inlet_free), sizeof(t_inlet), nullptr, ATOM_NOTCALLABLE, 0);
    if (!c)
        return nullptr;
    c->c_tiny = 1;
    class_addmethod(c, zov::asMethod(&inlet_bang), "bang", 0);
    class_addmethod(c, zov::asMethod(&inlet_int), "int", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&inlet_float), "float", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&inlet_fixfix), "fixfix", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&inlet_list), "list", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&inlet_anything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&inlet_checkin), "checkin", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    zov::store::setInletStoreSlotFinder(&zov::inlets::storeSlotInFirstInlet);
    return c;
}

bool isValid(const void *x) { return x && static_cast<const t_object *>(x)->o_magic == OBJECT_VALIDITY; }

bool isContainer(const t_object *x) { return isValid(x) && object_classname(const_cast<t_object *>(x)) == names().container; }

bool isOutlet(const t_object *x) { return isValid(x) && object_classname(const_cast<t_object *>(x)) == names().outlet; }

const char *classNameOf(t_object *x) { return isValid(x) ? object_classname(x)->s_name : ""; }

/* The translation a record applies, and its target, before the record is linked. */
t_inlet *newRecord(t_object *owner, t_object *target, t_symbol *accepted, t_symbol *translated)
{
    t_class *c = zov::inlets::inletClass();
    if (!c)
        return nullptr;
    auto *x = static_cast<t_inlet *>(object_alloc(c));
    if (!x)
        return nullptr;
    x->i_target = target;
    x->i_owner = owner;
    x->i_accepted = accepted;
    x->i_translated = translated && target ? getfn(target, translated) : zov::asMethod(&nullfn);
    x->i_next = nullptr;
    x->i_connected = nullptr;
    x->i_obex = nullptr;
    return x;
}

/* Takes the store out of the placeholder container in the owner's inlet word and frees the
   container; the word is left empty. */
t_hashtab *takeStoreFromContainer(t_object *owner)
{
    auto *container = reinterpret_cast<t_obex_container *>(owner->o_inlet);
    t_hashtab *store = container->obex;
    container->obex = nullptr;
    owner->o_inlet = nullptr;
    object_free(container);
    return store;
}

t_dll *entryFor(t_inlet *x, void *outlet)
{
    for (t_dll *entry = x->i_connected; entry; entry = entry->d_next) {
        if (reinterpret_cast<void *>(entry->d_x2) == outlet)
            return entry;
    }
    return nullptr;
}

void unlinkEntry(t_inlet *x, t_dll *entry)
{
    if (x->i_connected == entry)
        x->i_connected = entry->d_next;
    object_free(entry);
}

/* Cords still ending at a record would keep its address in their outlets' chains: remove
   them before the record goes. */
void disconnectEveryOutlet(t_inlet *x)
{
    while (t_dll *entry = x->i_connected) {
        auto *outlet = reinterpret_cast<t_outlet *>(entry->d_x2);
        outlet_rm(outlet, reinterpret_cast<t_object *>(x));
        if (x->i_connected == entry)
            unlinkEntry(x, entry);
    }
}

void unlinkFromOwner(t_inlet *x)
{
    t_object *owner = x->i_owner;
    if (!isValid(owner))
        return;
    auto **link = reinterpret_cast<t_inlet **>(&owner->o_inlet);
    while (*link && zov::inlets::isInlet(*link)) {
        if (*link == x) {
            *link = x->i_next;
            x->i_next = nullptr;
            return;
        }
        link = &(*link)->i_next;
    }
    bug("inlet: %s: didn't find it", classNameOf(owner));
}

/* An integer from a float, truncated toward zero and held within the integer range. */
t_atom_long truncated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<t_atom_long>(value);
}

/* The target's own method for a message (getfn, which reports a missing one). An inlet that
   passes any message on asks on every message: the answer comes from the thread's method
   cache while the target's class allows it. */
method targetMethod(t_object *target, t_symbol *s)
{
    const t_class *c = target->o_magic == OBJECT_VALIDITY ? zov::classOfObject(target) : nullptr;
    if (zov::methodcache::sharedMethods(c)) {
        if (method f = zov::methodcache::find(c, s, [target, s] { return getfn_shared(target, s); }))
            return f;
    }
    return getfn(target, s);
}

/* Whether target is a valid proxy whose class still answers "bang", "int" and "float" with the
   proxy's own functions, so that the inlet may call them without a lookup. Looked into once a
   dispatch generation (a change of any class's methods starts a new one); never for a class
   that lets objects carry methods of their own. */
[[gnu::always_inline]] inline bool isProxyTarget(const t_object *target)
{
    const t_class *c = zov::proxies::g_class;
    /* The class by the target's message list, compared with the proxy class's own (whose
       first record names the class), rather than read through it: one load fewer to wait for
       on every message to a proxy. */
    return c && target->o_messlist == c->c_messlist + 1 && reinterpret_cast<const t_class *>(c->c_messlist[0].m_sym) == c &&
           target->o_magic == OBJECT_VALIDITY && zov::methodcache::sharedMethods(c);
}

[[gnu::always_inline]] inline bool isPlainProxy(const t_object *target)
{
    if (!isProxyTarget(target))
        return false;
    const uint64_t now = zov::methodcache::generation();
    return zov::proxies::g_ownMethodsSeen.load(std::memory_order_acquire) == now ||
           zov::proxies::answersOwnMessagesIn(target, now);
}

/* isPlainProxy when the proxy class's methods were already found its own in this dispatch
   generation: no call, so that a pass taking it saves no registers. False also when only a
   look at the class can tell. */
[[gnu::always_inline]] inline bool isKnownPlainProxy(const t_object *target)
{
    return isProxyTarget(target) &&
           zov::proxies::g_ownMethodsSeen.load(std::memory_order_acquire) == zov::methodcache::generation();
}

short shortCount(long argc) { return static_cast<short>(argc > SHRT_MAX ? SHRT_MAX : (argc < 0 ? 0 : argc)); }

} // namespace

namespace zov::inlets {

std::atomic<uint64_t> g_recordsFreed{0};

t_class *inletClass()
{
    static t_class *const c = makeInletClass();
    return c;
}

/* Asked for every record a proxy or a list distribution walks: the class is read inline. */
bool isInlet(const void *x)
{
    return isValid(x) && zov::classOfObject(static_cast<const t_object *>(x)) == inletClass();
}

t_inlet *firstInlet(const t_object *owner)
{
    if (!isValid(owner) || !isInlet(owner->o_inlet))
        return nullptr;
    return reinterpret_cast<t_inlet *>(owner->o_inlet);
}

t_hashtab **storeSlotInFirstInlet(t_object *owner)
{
    t_inlet *first = firstInlet(owner);
    return first ? &first->i_obex : nullptr;
}

} // namespace zov::inlets

extern "C" {

t_inlet *c_inlet_new(t_object *owner, t_object *target, t_symbol *accepted, t_symbol *translated)
{
    t_inlet *x = newRecord(owner, target, accepted, translated);
    if (!x || !isValid(owner))
        return x;
    if (isContainer(reinterpret_cast<t_object *>(owner->o_inlet))) {
        x->i_obex = takeStoreFromContainer(owner);
    } else if (t_inlet *first = zov::inlets::firstInlet(owner)) {
        x->i_obex = first->i_obex;
        first->i_obex = nullptr;
    }
    x->i_next = zov::inlets::firstInlet(owner);
    owner->o_inlet = x;
    return x;
}

t_inlet *inlet_append(t_object *owner, t_object *target, t_symbol *accepted, t_symbol *translated)
{
    t_inlet *x = newRecord(owner, target, accepted, translated);
    if (!x || !isValid(owner))
        return x;
    if (isContainer(reinterpret_cast<t_object *>(owner->o_inlet)))
        x->i_obex = takeStoreFromContainer(owner);
    t_inlet *last = zov::inlets::firstInlet(owner);
    if (!last) {
        owner->o_inlet = x;
        return x;
    }
    while (last->i_next)
        last = last->i_next;
    last->i_next = x;
    return x;
}

void inlet_free(t_inlet *x)
{
    if (!zov::inlets::isInlet(x))
        return;
    zov::inlets::g_recordsFreed.fetch_add(1, std::memory_order_acq_rel);
    zov::proxies::forgetRecord(x);
    if (x->i_obex) {
        obex_free(x->i_obex);
        x->i_obex = nullptr;
    }
    disconnectEveryOutlet(x);
    unlinkFromOwner(x);
}

void inlet_delete(t_inlet *x)
{
    if (!zov::inlets::isInlet(x))
        return;
    t_object *owner = x->i_owner;
    t_object *patcher = nullptr;
    t_object *box = nullptr;
    if (isValid(owner) && object_obex_lookup(owner, names().poundP, &patcher) == ZOV_ERR_NONE &&
        object_obex_lookup(owner, names().poundB, &box) == ZOV_ERR_NONE && patcher && box)
        object_method(patcher, names().freelines, box, nullptr, x);

    t_obex_container *placeholder = nullptr;
    if (t_hashtab *store = x->i_obex) {
        if (x->i_next) {
            x->i_next->i_obex = store;
            x->i_obex = nullptr;
        } else if ((placeholder = obex_container_new(owner))) {
            placeholder->obex = store;
            x->i_obex = nullptr;
        }
    }
    object_free(x);
    if (placeholder && isValid(owner) && !owner->o_inlet)
        owner->o_inlet = reinterpret_cast<t_inlet *>(placeholder);
}

void inlet_to(t_inlet *x, t_object *target)
{
    if (!zov::inlets::isInlet(x))
        return;
    /* A proxy trusts the record that aims at it to tell it of its free: one aimed elsewhere
       is no longer its record. */
    if (x->i_target != target)
        zov::proxies::forgetRecord(x);
    x->i_target = target;
}

void inlet_chain(t_inlet *x)
{
    if (!zov::inlets::isInlet(x) || !isOutlet(x->i_target))
        return;
    reinterpret_cast<t_outlet *>(x->i_target)->o_feeder = x;
}

long inlet_count(t_object *x)
{
    if (!isValid(x))
        return 0;
    t_class *c = object_class(x);
    long leftmost = c && c->c_noinlet ? 0 : 1;
    if (!c || c->c_tiny)
        return leftmost;
    if (x->o_inlet && !zov::inlets::isInlet(x->o_inlet))
        return 0;
    long count = leftmost;
    for (t_inlet *i = zov::inlets::firstInlet(x); i; i = i->i_next)
        ++count;
    return count;
}

t_object *inlet_nth(t_object *x, long index)
{
    if (!isValid(x) || index < 0)
        return nullptr;
    t_class *c = object_class(x);
    bool hasInletWord = c && !c->c_tiny;
    if (hasInletWord && x->o_inlet && !zov::inlets::isInlet(x->o_inlet))
        return nullptr;
    if (index == 0)
        return x;
    if (!hasInletWord)
        return nullptr;
    t_inlet *i = zov::inlets::firstInlet(x);
    for (long n = 1; i && n < index; ++n)
        i = i->i_next;
    return reinterpret_cast<t_object *>(i);
}

} // extern "C"

namespace {

/* The passes of a record that passes any message on, to a target that is no proxy known
   plain yet (a proxy, or any other target by its own method found by name), and of a record that translates its message, while the message names are not
   yet filled or the message is not the record's own: out of line, so that the common passes
   below make no call but their last and save no registers. */
[[gnu::noinline]] void bangAsking(t_inlet *x)
{
    if (isPlainProxy(x->i_target))
        zov::proxies::bangVia(reinterpret_cast<t_proxy *>(x->i_target), x);
    else
        methodAs<BangMethod>(targetMethod(x->i_target, zov::outlets::names().bang))(x->i_target);
}

[[gnu::noinline]] void intAsking(t_inlet *x, t_atom_long value)
{
    if (isPlainProxy(x->i_target))
        zov::proxies::intVia(reinterpret_cast<t_proxy *>(x->i_target), x, value);
    else
        methodAs<IntMethod>(targetMethod(x->i_target, zov::outlets::names().int_))(x->i_target, value);
}

[[gnu::noinline]] void floatAsking(t_inlet *x, double value)
{
    if (isPlainProxy(x->i_target))
        zov::proxies::floatVia(reinterpret_cast<t_proxy *>(x->i_target), x, value);
    else
        methodAs<FloatMethod>(targetMethod(x->i_target, zov::outlets::names().float_))(x->i_target, value);
}

[[gnu::noinline]] void bangTranslated(t_inlet *x)
{
    const zov::outlets::Names &n = zov::outlets::names();
    if (x->i_accepted == n.bang)
        methodAs<BangMethod>(x->i_translated)(x->i_target);
    else
        object_error(x->i_owner, "inlet: bang: wrong message %s", x->i_accepted->s_name);
}

[[gnu::noinline]] void intTranslated(t_inlet *x, t_atom_long value)
{
    const zov::outlets::Names &n = zov::outlets::names();
    if (x->i_accepted == n.int_)
        methodAs<IntMethod>(x->i_translated)(x->i_target, value);
    else if (x->i_accepted == n.float_)
        methodAs<FloatMethod>(x->i_translated)(x->i_target, static_cast<double>(value));
    else
        object_error(x->i_owner, "inlet: int: wrong message or type %s", x->i_accepted->s_name);
}

[[gnu::noinline]] void floatTranslated(t_inlet *x, double value)
{
    const zov::outlets::Names &n = zov::outlets::names();
    if (x->i_accepted == n.float_)
        methodAs<FloatMethod>(x->i_translated)(x->i_target, value);
    else if (x->i_accepted == n.int_)
        methodAs<IntMethod>(x->i_translated)(x->i_target, truncated(value));
    else
        object_error(x->i_owner, "inlet: float: wrong message or type %s", x->i_accepted->s_name);
}

/* Whether x accepts exactly name, its accepted name read again rather than kept from the
   test for a null one: kept, it would cost every pass to a proxy a register move. */
[[gnu::always_inline]] inline bool accepts(const t_inlet *x, const t_symbol *name)
{
    return __atomic_load_n(&x->i_accepted, __ATOMIC_RELAXED) == name;
}

} // namespace

extern "C" {

/* The three passes every message to a second inlet takes. A record passing any message on
   (a proxy's, most often) is told apart first, needing no name; the others compare their
   accepted name with the outlets' table directly, as the sends read it, rather than with
   this file's names, whose guard is a call. The table is filled when the outlet class is
   made; before that it holds nulls, which no accepted name equals (a null one was told apart
   first), so such a pass goes the translated way, whose names() fills it. */
void inlet_bang(t_inlet *x)
{
    if (!x || !x->i_target)
        return;
    if (!x->i_accepted) {
        if (isKnownPlainProxy(x->i_target))
            zov::proxies::bangVia(reinterpret_cast<t_proxy *>(x->i_target), x);
        else
            bangAsking(x);
        return;
    }
    if (accepts(x, zov::outlets::g_names.bang))
        methodAs<BangMethod>(x->i_translated)(x->i_target);
    else
        bangTranslated(x);
}

void inlet_int(t_inlet *x, t_atom_long value)
{
    if (!x || !x->i_target)
        return;
    if (!x->i_accepted) {
        /* The target as tested: the tests' ordered loads would have it read again. */
        t_object *target = x->i_target;
        if (isKnownPlainProxy(target))
            zov::proxies::intVia(reinterpret_cast<t_proxy *>(target), x, value);
        else
            intAsking(x, value);
        return;
    }
    if (accepts(x, zov::outlets::g_names.int_))
        methodAs<IntMethod>(x->i_translated)(x->i_target, value);
    else
        intTranslated(x, value);
}

void inlet_float(t_inlet *x, double value)
{
    if (!x || !x->i_target)
        return;
    if (!x->i_accepted) {
        if (isKnownPlainProxy(x->i_target))
            zov::proxies::floatVia(reinterpret_cast<t_proxy *>(x->i_target), x, value);
        else
            floatAsking(x, value);
        return;
    }
    if (accepts(x, zov::outlets::g_names.float_))
        methodAs<FloatMethod>(x->i_translated)(x->i_target, value);
    else
        floatTranslated(x, value);
}

void inlet_fixfix(t_inlet *x, t_atom_long a, t_atom_long b)
{
    if (!x || !x->i_target)
        return;
    if (x->i_accepted == names().fixfix)
        methodAs<FixfixMethod>(x->i_translated)(x->i_target, a, b);
    else if (!x->i_accepted)
        methodAs<FixfixMethod>(getfn(x->i_target, names().fixfix))(x->i_target, a, b);
    else
        object_error(x->i_owner, "inlet: fixfix: wrong message or type %s", x->i_accepted->s_name);
}

void inlet_list(t_inlet *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x || !x->i_target)
        return;
    if (x->i_accepted == names().list)
        methodAs<ListMethod>(x->i_translated)(x->i_target, names().list, argc, argv);
    else if (!x->i_accepted)
        typedmess(x->i_target, names().list, shortCount(argc), argv);
    else
        object_error(x->i_owner, "inlet: list: wrong message or type");
}

void inlet_anything(t_inlet *x, t_symbol *s, long argc, t_atom *argv)
{
    if (!x || !x->i_target)
        return;
    if (!x->i_accepted)
        typedmess(x->i_target, s, shortCount(argc), argv);
    else if (x->i_accepted == s)
        methodAs<ListMethod>(x->i_translated)(x->i_target, s, argc, argv);
    else
        object_error(x->i_owner, "inlet: wrong message or type");
}

long inlet_checkin(t_inlet *x, t_symbol *type)
{
    t_symbol *accepted = x->i_accepted;
    if (!accepted || accepted == type)
        return 0;
    bool acceptsNumber = accepted == names().intName || accepted == names().floatName;
    if ((type == names().intName || type == names().floatName) && acceptsNumber)
        return 0;
    if (type == names().list && acceptsNumber)
        return 0;
    return 1;
}

void inlet_notify(t_inlet *x, void *outlet, void *connection)
{
    if (!zov::inlets::isInlet(x))
        return;
    if (!connection) {
        if (t_dll *entry = entryFor(x, outlet)) {
            unlinkEntry(x, entry);
        } else {
            bug("disconnect: not in inlet");
            inlet_print(x);
        }
        return;
    }
    if (!isOutlet(static_cast<t_object *>(outlet))) {
        error("inlet: can only be connected to outlets");
        return;
    }
    /* A second entry for one outlet would outlive its connection's removal. */
    if (entryFor(x, outlet)) {
        bug("inlet_notify: already in table");
        return;
    }
    t_dll *entry = dll_new(x->i_connected);
    if (!entry)
        return;
    entry->d_x1 = connection;
    entry->d_x2 = reinterpret_cast<method>(outlet);
    x->i_connected = entry;
}

void inlet_print(t_inlet *x)
{
    if (!zov::inlets::isInlet(x))
        return;
    post("inlet:");
    for (t_dll *entry = x->i_connected; entry; entry = entry->d_next) {
        post(" ");
        post("%s", classNameOf(reinterpret_cast<t_object *>(entry->d_x2)));
    }
}

void stdinletinfo(t_object *, void *, long index, char *cold)
{
    if (index != 0 && cold)
        *cold = 1;
}

void assist_string(short id, long msg, long arg, short firstin, short firstout, char *dst, ...)
{
    if (!dst)
        return;
    char key[16];
    std::snprintf(key, sizeof key, "%d", id);
    short base = msg == 1 ? firstin : firstout;
    char format[SYSRES_STRING_MAX];
    sysres_getstring(gensym(key), static_cast<short>(base + arg), format);
    va_list args;
    va_start(args, dst);
    std::vsnprintf(dst, ASSIST_STRING_MAX, format, args);
    va_end(args);
}

} // extern "C"

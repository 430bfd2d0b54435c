/* Outlet records: making and freeing them, their connections and monitors, and the
   queries on an owner's chain of outlets. */
#include "messaging/outlets.h"

#include <mutex>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "messaging/inlets.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "messaging/outletnames.h"
#include "messaging/outletsinternal.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"

namespace {

using zov::outlets::names;

// Stays null when class_new fails, and the once flag does not retry, so makeOutlet then answers
// null and isOutlet false for the rest of the run.
t_class *g_outletClass = nullptr;
std::once_flag g_outletClassOnce;

void makeOutletClass()
{
    // Sends read g_names without asking whether it is filled, so it has to be filled before the
    // first outlet can exist.
    names();
    t_class *c = class_new("outlet", nullptr, zov::asMethod(&outlet_free), sizeof(t_outlet), nullptr, 0);
    if (!c)
        return;
    // Marks the short header. stdlist also tests this flag: a tiny receiver gets the whole list
    // through its "list" method, and no inlets are looked for.
    c->c_tiny = 1;
    class_addmethod(c, zov::asMethod(&outlet_bang), "bang", 0);
    class_addmethod(c, zov::asMethod(&outlet_int), "int", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&outlet_float), "float", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&outlet_list), "list", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&outlet_anything), "anything", ATOM_VARLIST, 0);
    // Published last, so makeOutlet cannot allocate from a class that still lacks its methods.
    g_outletClass = c;
}

// Makes an outlet with no connections and records its owner without touching the owner's chain;
// each caller links it where it belongs. Null when the class or the memory is missing.
t_outlet *makeOutlet(t_object *owner, t_symbol *type)
{
    outlet_initclass();
    auto *x = g_outletClass ? static_cast<t_outlet *>(object_alloc(g_outletClass)) : nullptr;
    if (!x)
        return nullptr;
    x->o_connections = nullptr;
    x->o_owner = owner;
    x->o_type = type;
    x->o_feeder = nullptr;
    x->o_next = nullptr;
    return x;
}

// Compares the stored pointer itself, so an inlet record and the object owning it count as
// different receivers; outlet_connected is the looser test.
t_dll *connectionTo(t_outlet *x, const void *receiver)
{
    for (t_dll *c = x->o_connections; c; c = c->d_next) {
        if (c->d_x1 == receiver)
            return c;
    }
    return nullptr;
}

// Never answers null, so the result can go straight into a %s.
const char *classNameOf(void *x)
{
    t_symbol *name = x ? object_classname(x) : nullptr;
    return name ? name->s_name : "(null)";
}

/* The class name shown for a receiver: an inlet record shows its owner's. */
const char *receiverClassName(t_object *receiver)
{
    if (zov::inlets::isInlet(receiver)) {
        t_object *owner = reinterpret_cast<t_inlet *>(receiver)->i_owner;
        if (owner)
            return classNameOf(owner);
    }
    return classNameOf(receiver);
}

bool hasMethod(t_object *x, t_symbol *s)
{
    return zgetfn(x, s) != nullptr;
}

/* Whether outlet x may connect to receiver; reports why not when report is set. */
bool canConnect(t_outlet *x, t_object *receiver, bool report)
{
    if (!receiver)
        return false;
    // A second connection to the same receiver would deliver each message twice, and outlet_rm
    // takes out only one record per call.
    if (connectionTo(x, receiver)) {
        if (report)
            object_warn(receiver, "outlet_add: already in table");
        return false;
    }
    t_symbol *type = x->o_type;
    if (!type)
        return true;
    // A receiver with a checkin method decides alone: 0 accepts the type, anything else refuses,
    // and the method tests below are not tried.
    if (method checkin = zgetfn(receiver, names().checkin)) {
        if (zov::outlets::methodAs<long (*)(t_object *, t_symbol *)>(checkin)(receiver, type) == 0)
            return true;
        if (report) {
            object_error(x->o_owner, "can't connect (%s) to (%s)", classNameOf(x->o_owner),
                         receiverClassName(receiver));
            post("(doesn't match \"%s\")", type->s_name);
        }
        return false;
    }
    if (hasMethod(receiver, type) || hasMethod(receiver, names().anything))
        return true;
    // The three numeric types may stand in for each other: a "float" outlet may connect to a
    // receiver that has only an int method, while a "bang" outlet may not.
    bool numeric = type == names().int_ || type == names().float_ || type == names().list;
    return numeric && (hasMethod(receiver, names().int_) || hasMethod(receiver, names().float_));
}

/* Connections change inside the timer critical region of the owner's scheduler, so that its
   clocks never fire into a half-changed chain. */
class ConnectionRegion {
public:
    explicit ConnectionRegion(t_outlet *x) : region_(zov::timerCriticalOf(x->o_owner)) { critical_enter(region_); }
    ~ConnectionRegion() { critical_exit(region_); }
    // A copy would leave the region a second time when destroyed.
    ConnectionRegion(const ConnectionRegion &) = delete;
    ConnectionRegion &operator=(const ConnectionRegion &) = delete;

private:
    // Looked up once, so that the region left is the one that was entered.
    t_critical region_;
};

void callUserconnect(t_outlet *x)
{
    if (!x->o_owner)
        return;
    if (method f = zgetfn(x->o_owner, names().userconnect))
        zov::outlets::methodAs<void (*)(t_object *, t_outlet *)>(f)(x->o_owner, x);
}

/* Tells the outlets whose cords end at the inlet that feeds x; climbs out through nested
   subpatchers. */
void checkchain(t_outlet *x)
{
    auto *feeder = reinterpret_cast<t_inlet *>(x->o_feeder);
    if (!zov::inlets::isInlet(feeder))
        return;
    // On an inlet's side each entry holds the sending outlet in d_x2, whereas an outlet's own
    // records hold the cached method there.
    for (t_dll *e = feeder->i_connected; e; e = e->d_next) {
        auto *outlet = reinterpret_cast<t_outlet *>(e->d_x2);
        if (!zov::outlets::isOutlet(outlet))
            continue;
        // An outlet that is itself fed by an inlet has no box to tell at this level, so the climb
        // goes on; with two nested subpatchers it recurses once before userconnect is called.
        if (outlet->o_feeder)
            checkchain(outlet);
        else
            callUserconnect(outlet);
    }
}

} // namespace

namespace zov::outlets {

Names g_names{};
std::atomic<bool> g_namesReady{false};

// Threads arriving during the first fill wait in call_once, so each of them returns with the table
// complete.
const Names &fillNames()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The initializers are positional and must keep the order of the fields in Names.
        g_names = Names{gensym("bang"),    gensym("int"),         gensym("float"),
                        gensym("list"),    gensym("anything"),    gensym("checkin"),
                        gensym("monitor"), gensym("userconnect"), gensym("freelinesconnectedto"),
                        gensym("#P"),      gensym("#B")};
        // Stored after the table is written; the release pairs with the acquire load in names(),
        // so a thread that sees true also sees every symbol.
        g_namesReady.store(true, std::memory_order_release);
    });
    return g_names;
}

// The validity word is tested before the class is asked for, so object_class is reached only for
// something marked as a live object.
bool isOutlet(const void *x)
{
    auto *o = static_cast<const t_outlet *>(x);
    return o && g_outletClass && o->o_magic == OBJECT_VALIDITY && object_class(const_cast<void *>(x)) == g_outletClass;
}

} // namespace zov::outlets

void outlet_initclass(void)
{
    std::call_once(g_outletClassOnce, makeOutletClass);
}

// Puts the new outlet at the left end: making A, then B, then C leaves the chain C, B, A, so
// objects using this create their rightmost outlet first.
t_outlet *c_outlet_new(t_object *owner, t_symbol *type)
{
    t_outlet *x = makeOutlet(owner, type);
    if (x && owner) {
        x->o_next = owner->o_outlet;
        owner->o_outlet = x;
    }
    return x;
}

t_outlet *outlet_append(t_object *owner, t_symbol *, t_symbol *type)
{
    t_outlet *x = makeOutlet(owner, type);
    if (!x || !owner)
        return x;
    // Walks the links rather than the outlets, so an empty chain needs no case of its own.
    t_outlet **link = &owner->o_outlet;
    while (*link)
        link = &(*link)->o_next;
    *link = x;
    return x;
}

t_outlet *outlet_insert_after(t_object *owner, t_symbol *, t_symbol *type, t_outlet *previous)
{
    t_outlet *x = makeOutlet(owner, type);
    if (!x || !owner)
        return x;
    // previous must already be in this owner's chain, because the new outlet joins whichever chain
    // previous is in. Null means leftmost.
    if (previous) {
        x->o_next = previous->o_next;
        previous->o_next = x;
    } else {
        x->o_next = owner->o_outlet;
        owner->o_outlet = x;
    }
    return x;
}

void outlet_free(t_outlet *x)
{
    if (!x)
        return;
    // Each pass removes the head through outlet_rm, so inlets hear of every lost connection and
    // the records are released in the way a running send needs.
    while (t_dll *c = x->o_connections)
        outlet_rm(x, static_cast<t_object *>(c->d_x1));
    t_object *owner = x->o_owner;
    if (!owner)
        return;
    for (t_outlet **link = &owner->o_outlet; *link; link = &(*link)->o_next) {
        if (*link == x) {
            *link = x->o_next;
            return;
        }
    }
    bug("outlet: %s: didn't find it", classNameOf(owner));
}

// Has the patcher remove the cords first, while x is still a valid outlet to name, then frees it;
// freeobject reaches outlet_free through the class. An owner without a patcher or box skips the
// first step.
void outlet_delete(t_outlet *x)
{
    if (!x)
        return;
    t_object *owner = x->o_owner;
    t_object *patcher = nullptr;
    t_object *box = nullptr;
    if (owner && object_obex_lookup(owner, names().patcherKey, &patcher) == ZOV_ERR_NONE && patcher &&
        object_obex_lookup(owner, names().boxKey, &box) == ZOV_ERR_NONE && box)
        object_method(patcher, names().freelinesconnectedto, box, nullptr, x);
    freeobject(reinterpret_cast<t_object *>(x));
}

long outlet_add(t_outlet *x, t_object *receiver)
{
    if (!x)
        return 1;
    // Entered before the check, so that the duplicate test and the insertion happen in one stay in
    // the region.
    ConnectionRegion region(x);
    if (!canConnect(x, receiver, true))
        return 1;
    t_dll *c = dll_new(x->o_connections);
    if (!c)
        return 1;
    c->d_x1 = receiver;
    // Caches the method for typed sends, sparing them a look-up per message. An untyped outlet
    // keeps null here, and its sends find the method by name.
    c->d_x2 = x->o_type ? egetfn(receiver, x->o_type) : nullptr;
    x->o_connections = c;
    // The inlet gets the new record; outlet_rm passes null in its place, which is how the two
    // notices differ.
    if (zov::inlets::isInlet(receiver))
        inlet_notify(reinterpret_cast<t_inlet *>(receiver), reinterpret_cast<t_object *>(x),
                     reinterpret_cast<t_object *>(c));
    return 0;
}

void outlet_rm(t_outlet *x, t_object *receiver)
{
    if (!x)
        return;
    ConnectionRegion region(x);
    t_dll *c = receiver ? connectionTo(x, receiver) : nullptr;
    if (!c) {
        bug("outlet_rm: wasn't in table");
        return;
    }
    if (zov::inlets::isInlet(receiver))
        inlet_notify(reinterpret_cast<t_inlet *>(receiver), reinterpret_cast<t_object *>(x), nullptr);
    // No previous record means c is the head, so the outlet itself must move on to the next one.
    if (c->d_prev)
        c->d_prev->d_next = c->d_next;
    else
        x->o_connections = c->d_next;
    if (c->d_next)
        c->d_next->d_prev = c->d_prev;
    // d_next stays: a send on this thread may be standing on c and move on from it.
    zov::outlets::releaseConnection(c);
}

// Runs the receiver's checkin method like outlet_add does, but outside the region, so the answer
// holds only for the moment it is given.
long outlet_canadd(t_outlet *x, t_object *receiver)
{
    return x && canConnect(x, receiver, false) ? 1 : 0;
}

// Also finds cords to the other inlets of o: there the receiver is an inlet record, matched by its
// owner.
long outlet_connected(t_outlet *x, t_object *o)
{
    if (!x || !o)
        return 0;
    for (t_dll *c = x->o_connections; c; c = c->d_next) {
        auto *receiver = static_cast<t_object *>(c->d_x1);
        if (receiver == o)
            return 1;
        if (zov::inlets::isInlet(receiver) && reinterpret_cast<t_inlet *>(receiver)->i_owner == o)
            return 1;
    }
    return 0;
}

t_object *outlet_get(t_outlet *x)
{
    return x && x->o_connections ? static_cast<t_object *>(x->o_connections->d_x1) : nullptr;
}

void outlet_addmonitor(t_outlet *x, t_object *monitor, t_object *receiver, t_symbol *key, t_atom_long flags)
{
    if (!x)
        return;
    // Monitors hang on a connection record, not on the outlet, so without a connection to receiver
    // nothing is added.
    if (t_dll *c = connectionTo(x, receiver))
        dll_addentry(c, flags, key, monitor);
}

void outlet_removemonitor(t_outlet *x, t_object *receiver, t_symbol *key, t_atom_long flags)
{
    if (!x)
        return;
    if (t_dll *c = connectionTo(x, receiver))
        dll_removeentry(c, flags, key);
}

// With a feeder, the boxes to tell are those outside the subpatcher, found by checkchain;
// otherwise it is the outlet's own owner.
void outlet_notify(t_outlet *x)
{
    if (!x)
        return;
    if (x->o_feeder)
        checkchain(x);
    else
        callUserconnect(x);
}

long outlet_count(t_object *x)
{
    long n = 0;
    for (t_outlet *o = x ? x->o_outlet : nullptr; o; o = o->o_next)
        ++n;
    return n;
}

t_outlet *outlet_nth(t_object *x, long index)
{
    if (index < 0)
        return nullptr;
    t_outlet *o = x ? x->o_outlet : nullptr;
    // Counts from 0 at the left. With two outlets and index 2, the first step reaches the second
    // outlet and the next reaches null, so an index past the end answers null.
    while (o && index-- > 0)
        o = o->o_next;
    return o;
}

// The inverse of outlet_nth for an outlet in its owner's chain. 0 means leftmost but is also the
// answer for a null, ownerless or unlinked outlet, so it does not prove membership.
long outlet_ordinal(t_outlet *x)
{
    if (!x || !x->o_owner)
        return 0;
    long n = 0;
    for (t_outlet *o = x->o_owner->o_outlet; o; o = o->o_next, ++n) {
        if (o == x)
            return n;
    }
    return 0;
}

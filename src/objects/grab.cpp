/* grab: a message sent to another object while grab's own outlets stand in for that
   object's, so that the reply comes out of grab.

   grab makes at most 60 result outlets (the substitution room of substmess; further outlets
   could never carry anything). */
#include <algorithm>

#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/hubs.h"
#include "messaging/outletnames.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"
#include "time/scheduler.h"

namespace {

using namespace zov::objects;

// Turns each incoming message into a selector with atoms and passes it to grabSend, which chooses
// one of three routes: the connection outlet, the outlet of a "through" object found by name, or a
// named object directly. Each route hands over grab's first outlet as the start of the substitutes
// that receive the reply. The choice between connection and name is made once, in grab_new, and a
// later "set" changes only the name.
struct t_grab {
    t_object ob;
    t_hashtab *obex;
    t_symbol *name;         /* sent to when there is no connection outlet */
    t_outlet *connection;   /* rightmost, or null */
    long results;
    t_scheduler *scheduler;
};

t_class *g_grabClass = nullptr;

void grabSend(t_grab *x, t_symbol *s, long argc, t_atom *argv)
{
    t_outlet *first = x->ob.o_outlet;
    short n = shortCount(argc);
    // The connection outlet takes precedence: when it exists, the name is not looked at.
    if (x->connection) {
        outlet_substmess(x->connection, first, s, n, argv);
        return;
    }
    // The name is looked up at each send, so an object bound to it after grab was made is still
    // found. With nothing bound, the message is dropped silently.
    t_object *target = zov::symbol_bound_object(x->name);
    if (!target)
        return;
    // For a "through" object the message goes to whatever its outlet is connected to, not to the
    // object itself. The peer found for grab's scheduler is preferred, with the bound object as
    // fallback.
    if (object_classname(target) == gensym("through")) {
        auto *hub = reinterpret_cast<t_through *>(target);
        if (t_through *peer = through_findpeer(hub, x->scheduler))
            hub = peer;
        if (hub->t_ob.o_outlet)
            outlet_fanmess(hub->t_ob.o_outlet, first, s, n, argv);
        return;
    }
    substmess(target, nullptr, first, s, n, argv);
}

void grabBang(t_grab *x) { grabSend(x, zov::outlets::names().bang, 0, nullptr); }

void grabInt(t_grab *x, t_atom_long v)
{
    // The atom lives on the stack, so it is valid only until grabSend returns.
    t_atom a = zov::longAtom(v);
    grabSend(x, zov::outlets::names().int_, 1, &a);
}

void grabFloat(t_grab *x, double v)
{
    t_atom a = zov::floatAtom(v);
    grabSend(x, zov::outlets::names().float_, 1, &a);
}

// The selector is passed on as received, so the target sees the same message name.
void grabList(t_grab *x, t_symbol *s, long argc, t_atom *argv) { grabSend(x, s, argc, argv); }

void grabAnything(t_grab *x, t_symbol *s, long argc, t_atom *argv) { grabSend(x, s, argc, argv); }

// A null name is replaced, so x->name is never null when it is looked up.
void grabSet(t_grab *x, t_symbol *name) { x->name = name ? name : gensym(""); }

// Outlet indexes count from the left: with 2 results, 0 and 1 are results and 2 is the connection.
void grabAssist(t_grab *x, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET)
        assistText(s, "Message to Send to Object");
    else if (a >= 0 && a < x->results)
        assistText(s, "Result of Remote Message");
    else if (x->connection && a == x->results)
        assistText(s, "Connect to Object That Will Receive Message");
}

} // namespace

extern "C" void *grab_new(long outlets, t_symbol *name)
{
    if (!g_grabClass)
        return nullptr;
    auto *x = static_cast<t_grab *>(object_alloc(g_grabClass));
    if (!x)
        return nullptr;
    /* Past the substitution room a result outlet could never carry anything. */
    x->results = outlets == 0 ? 1 : std::clamp<long>(outlets, 0, OUTLET_SUBST_ROOM);
    x->name = name ? name : gensym("");
    // Made before the result outlets so that it ends up rightmost, leaving a result outlet at the
    // head of the list that grabSend reads.
    if (x->name == gensym(""))
        x->connection = outlet_new(x, nullptr);
    // An argument of 0 has become one result outlet, 3 stays 3, and a number above the
    // substitution room is cut to it.
    for (long i = 0; i < x->results; ++i)
        outlet_new(x, nullptr);
    // Taken once, at creation; grabSend uses it to choose among "through" peers.
    x->scheduler = scheduler_fromobject(&x->ob);
    return x;
}

extern "C" void grab_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("grab", asMethod(&grab_new), nullptr, sizeof(t_grab), nullptr, ATOM_LONG_OPT,
                           ATOM_SYMBOL_OPT, 0);
    class_obexoffset_set(c, offsetof(t_grab, obex));
    class_addmethod(c, asMethod(&grabBang), "bang", 0);
    class_addmethod(c, asMethod(&grabInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&grabFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&grabList), "list", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&grabAnything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&grabSet), "set", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, asMethod(&grabAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_grabClass = registerBoxClass(c);
}

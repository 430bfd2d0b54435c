/* send ("s") and receive ("r"): messages carried by name, through the name's hub.

   A receive of the global scheduler joins the main hub itself (no peer), which serves that
   scheduler; receives of other schedulers join that scheduler's peer. */
#include <vector>

#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/hubs.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"
#include "objects/objectsseams.h"
#include "objects/presetbuffer.h"
#include "time/deferred.h"
#include "time/scheduler.h"

namespace {

using namespace zov::objects;

// Passes messages from senders to receivers that share a name. A sender takes a hub at creation,
// and its handlers hand each message to that hub with the sender's scheduler and device. A
// receiver adds its outlet, not itself, to the hub, so the receive class has no handler for the
// messages it carries. Every hub taken with through_new must be given back with through_detach,
// and a receiver's outlet has to leave the hub before that. Renaming a receiver is deferred, while
// sending is done directly in the handlers.
struct t_send {
    t_object ob;
    t_hashtab *obex;
    t_through *hub;
    t_scheduler *scheduler;
    t_object *device;  /* the device of the patcher, or null */
};

// The hub and the name change together: a hub is held only while the name is not the empty symbol.
struct t_receive {
    t_object ob;
    t_hashtab *obex;
    t_through *hub;          /* null without a name */
    t_scheduler *scheduler;  /* recorded when made with a name */
    t_symbol *name;
    char unnamed;
};

t_class *g_sendClass = nullptr;
t_class *g_receiveClass = nullptr;

void sendBang(t_send *x) { through_scheduler_bang(x->hub, x->scheduler, x->device, 0); }

void sendInt(t_send *x, t_atom_long v) { through_scheduler_int(x->hub, x->scheduler, x->device, 0, v); }

void sendFloat(t_send *x, double v) { through_scheduler_float(x->hub, x->scheduler, x->device, 0, v); }

void sendList(t_send *x, t_symbol *s, long argc, t_atom *argv)
{
    through_scheduler_list(x->hub, x->scheduler, x->device, 0, s, argc, argv);
}

void sendAnything(t_send *x, t_symbol *s, long argc, t_atom *argv)
{
    through_scheduler_anything(x->hub, x->scheduler, x->device, 0, s, argc, argv);
}

/* Each message of the receivers' own buffer goes into the stored preset with this send as
   its target, so that recalling the preset replays it through here. */
void copyPresetMessages(t_send *x, t_binbuf *from, t_binbuf *into)
{
    // These two are the read position, which binbuf_getatom moves on; a nonzero result from it
    // means the buffer is used up.
    long typeIndex = 0, valueOffset = 0;
    std::vector<t_atom> message;
    t_atom a;
    for (;;) {
        bool more = binbuf_getatom(from, &typeIndex, &valueOffset, &a) == 0;
        // The end of the buffer closes a message just as a semicolon does, so a last message
        // without one is still copied.
        if (!more || a.a_type == ATOM_SEMICOLON) {
            // The first two atoms are overwritten below, so anything shorter is skipped; this also
            // covers the empty message after a final semicolon.
            if (message.size() >= 2) {
                // Only the first two atoms change: a message of four atoms ending in 5 7 becomes
                // this object, "send", 5, 7.
                message[0] = zov::objectAtom(x);
                message[1] = zov::symbolAtom(gensym("send"));
                // The separator was never put into the message; binbuf_insert ends it with a
                // semicolon itself.
                binbuf_insert(into, nullptr, static_cast<long>(message.size()), message.data());
            }
            message.clear();
            if (!more)
                return;
            continue;
        }
        message.push_back(a);
    }
}

void sendPreset(t_send *x)
{
    // Without a preset buffer to store into, there is nothing to do.
    t_binbuf *stored = presetBuffer();
    if (!stored)
        return;
    t_binbuf *own = binbuf_new();
    if (!own)
        return;
    t_symbol *preset = gensym("_preset");
    // For the length of the hub call, "_preset" points to a temporary buffer, so what receivers
    // store through that symbol can be rewritten before it joins the real preset.
    preset->s_thing = reinterpret_cast<t_object *>(own);
    through_scheduler_anything(x->hub, x->scheduler, x->device, THROUGH_FLAG_SAME_SCHEDULER_ONLY, gensym("preset"),
                               0, nullptr);
    // Must be put back before the temporary buffer is freed, or the symbol would go on pointing to
    // freed memory.
    preset->s_thing = reinterpret_cast<t_object *>(stored);
    copyPresetMessages(x, own, stored);
    object_free(own);
}

long sendCheckin(t_send *) { return 0; }

void noEffect(t_object *) {}

void sendAssist(t_send *x, void *, long, long, char *s)
{
    // The hub needs no null test, because send_new makes no object without one.
    assistText(s, "Message to Send to receive %s", x->hub->t_name->s_name);
}

// A sender was never added to the hub as a receiver, so giving back its hold is enough.
void sendFree(t_send *x) { through_detach(x->hub); }

/* The scheduler whose peer a receiver joins: the main hub itself serves the global
   scheduler, so a receiver there needs no peer. */
t_scheduler *hubScheduler(t_object *x)
{
    t_scheduler *s = scheduler_fromobject(x);
    return s == scheduler_getglobal() ? nullptr : s;
}

// receive_new makes exactly one outlet, so the head of the object's outlet list is that outlet.
t_outlet *receiverOutlet(t_receive *x) { return x->ob.o_outlet; }

void disconnect(t_receive *x)
{
    if (!x->hub)
        return;
    // The outlet leaves while the hub is still held, and under the same scheduler it was added
    // with. Clearing the pointer afterwards lets disconnect be called again without effect, as
    // when a receiver is freed after its name was cleared.
    through_rm(x->hub, x->scheduler, reinterpret_cast<t_object *>(receiverOutlet(x)));
    through_detach(x->hub);
    x->hub = nullptr;
}

/* On the main thread: the hub of the new name is taken before the old one is let go, so a
   name that cannot be had keeps the old connection. */
void receiveRename(t_receive *x, t_symbol *name, short, t_atom *)
{
    if (!name)
        name = gensym("");
    // Setting the current name again leaves the connection untouched.
    if (name == x->name)
        return;
    // The empty name means no source: the old hub is let go and none is taken.
    if (name == gensym("")) {
        disconnect(x);
        x->name = name;
        return;
    }
    t_through *hub = through_new(name);
    if (!hub)
        return;
    disconnect(x);
    through_add(hub, x->scheduler, reinterpret_cast<t_object *>(receiverOutlet(x)));
    x->hub = hub;
    x->name = name;
}

void receiveSet(t_receive *x, t_symbol *name)
{
    // The hub change is passed to the main thread by defer. A missing name becomes the empty
    // symbol, which disconnects the receiver.
    defer(x, zov::asMethod(&receiveRename), name ? name : gensym(""), 0, nullptr);
}

void receiveAssist(t_receive *x, void *, long m, long, char *s)
{
    bool named = x->name && x->name != gensym("");
    if (m == ASSIST_INLET)
        assistText(s, "set Changes Receive Source (currently %s)", named ? x->name->s_name : "not assigned");
    else
        assistText(s, "Message Received from send %s", named ? x->name->s_name : "");
}

void receiveFree(t_receive *x) { disconnect(x); }

t_atom showOthers() { return zov::symbolAtom(gensym("\"Show Others\"")); }

} // namespace

extern "C" void *send_new(t_symbol *name)
{
    if (!g_sendClass || !name)
        return nullptr;
    t_through *hub = through_new(name);
    if (!hub)
        return nullptr;
    auto *x = static_cast<t_send *>(object_alloc(g_sendClass));
    if (!x) {
        // No object exists yet to give the hub back through sendFree, so it is released here.
        through_detach(hub);
        return nullptr;
    }
    x->hub = hub;
    // The device and the scheduler are both looked up from the object, so they can only be set
    // once it exists.
    x->device = objectsSeams().plugDevice(&x->ob);
    x->scheduler = scheduler_fromobject(&x->ob);
    return x;
}

extern "C" void *receive_new(t_symbol *name)
{
    if (!g_receiveClass)
        return nullptr;
    if (!name)
        name = gensym("");
    bool named = name != gensym("");
    t_through *hub = nullptr;
    // A named receiver is not made without its hub; an unnamed one goes on with none.
    if (named && !(hub = through_new(name)))
        return nullptr;
    // This flag belongs to the class, which all receivers share, so it is set again just before
    // each allocation. A receiver made without a name gets an inlet, by which "set" can reach it;
    // one made with a name has none.
    g_receiveClass->c_noinlet = named ? 1 : 0;
    auto *x = static_cast<t_receive *>(object_alloc(g_receiveClass));
    if (!x) {
        through_detach(hub);
        return nullptr;
    }
    x->name = name;
    x->unnamed = !named;
    // Must come before through_add, which is given this outlet.
    outlet_new(x, nullptr);
    // An unnamed receiver skips this, so disconnect depends on object_alloc having left its hub
    // null.
    if (named) {
        x->hub = hub;
        x->scheduler = hubScheduler(&x->ob);
        through_add(hub, x->scheduler, reinterpret_cast<t_object *>(receiverOutlet(x)));
    }
    return x;
}

extern "C" void send_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("send", asMethod(&send_new), asMethod(&sendFree), sizeof(t_send), nullptr, ATOM_SYMBOL, 0);
    class_obexoffset_set(c, offsetof(t_send, obex));
    class_addmethod(c, asMethod(&sendBang), "bang", 0);
    class_addmethod(c, asMethod(&sendInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&sendFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&sendList), "list", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&sendAnything), "anything", ATOM_VARLIST, 0);
    // With its own method, "preset" runs sendPreset instead of being sent to the receivers as an
    // ordinary message by sendAnything.
    class_addmethod(c, asMethod(&sendPreset), "preset", 0);
    class_addmethod(c, asMethod(&noEffect), "dblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&sendCheckin), "checkin", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&sendAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_sendClass = registerBoxClass(c, {"s"});
    markMethod(c, "dblclick", "label", gensym("symbol"), showOthers());
}

extern "C" void receive_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("receive", asMethod(&receive_new), asMethod(&receiveFree), sizeof(t_receive), nullptr,
                           ATOM_SYMBOL_OPT, 0);
    class_obexoffset_set(c, offsetof(t_receive, obex));
    // The only message here that changes a receiver; what it receives goes from the hub straight
    // to its outlet.
    class_addmethod(c, asMethod(&receiveSet), "set", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, asMethod(&noEffect), "dblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&receiveAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_receiveClass = registerBoxClass(c, {"r"});
    markMethod(c, "dblclick", "label", gensym("symbol"), showOthers());
}

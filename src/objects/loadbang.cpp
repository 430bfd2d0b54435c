/* The patcher event objects: loadbang (its patcher has loaded), closebang (its window closes),
   freebang (its patcher is about to be freed) and active (its window became active or not).
   Each holds only its outlet; the patcher model and the patcher view send the events. */
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"
#include "objects/objectsseams.h"
#include "time/inputstate.h"

namespace {

using namespace zov::objects;

struct t_event {
    t_object ob;
};

t_class *g_loadbang = nullptr;
t_class *g_closebang = nullptr;
t_class *g_freebang = nullptr;
t_class *g_active = nullptr;

void *newEvent(t_class *c, const char *outletType)
{
    if (!c)
        return nullptr;
    auto *x = static_cast<t_event *>(object_alloc(c));
    if (x)
        outlet_new(x, outletType);
    return x;
}

void sendBang(t_event *x) { outlet_bang(x->ob.o_outlet); }

/* Holding Command and Shift while a patcher loads keeps its loadbangs silent, unless the
   application says otherwise. */
void loadbangLoadbang(t_event *x)
{
    if (CmdKeyDown() && ShiftKeyDown() && !objectsSeams().noLoadbangDisable())
        return;
    sendBang(x);
}

void closebangClosebang(t_event *x, t_symbol *) { sendBang(x); }

void activeInt(t_event *x, t_atom_long n) { outlet_int(x->ob.o_outlet, n != 0 ? 1 : 0); }

/* One description for the inlet and the outlet alike. */
template <const char *Text>
void assistSame(t_event *, void *, long, long, char *s)
{
    assistText(s, "%s", Text);
}

constexpr char kLoadbangAssist[] = " Outputs bang When Patcher Window is Loaded";
constexpr char kClosebangAssist[] = " Sends bang When Patcher Window Is Closed";
constexpr char kFreebangAssist[] = " Sends bang When Patcher Is Freed";
constexpr char kActiveAssist[] = " 1 When Window Active, O When Window Inactive";

t_class *newEventClass(const char *name, method creator, method assist)
{
    t_class *c = class_new(name, creator, nullptr, sizeof(t_event), nullptr, 0);
    class_addmethod(c, assist, "assist", ATOM_NOTCALLABLE, 0);
    return c;
}

} // namespace

extern "C" {

void *loadbang_new(void) { return newEvent(g_loadbang, "bang"); }
void *closebang_new(void) { return newEvent(g_closebang, "bang"); }
void *freebang_new(void) { return newEvent(g_freebang, "bang"); }
void *active_new(void) { return newEvent(g_active, "int"); }

void loadbang_initclass(void)
{
    using zov::asMethod;
    t_class *c = newEventClass("loadbang", asMethod(&loadbang_new), asMethod(&assistSame<kLoadbangAssist>));
    class_addmethod(c, asMethod(&loadbangLoadbang), "loadbang", 0);
    class_addmethod(c, asMethod(&sendBang), "bang", 0);
    class_addmethod(c, asMethod(&sendBang), "dblclick", 0);
    g_loadbang = registerBoxClass(c);
    markMethod(c, "dblclick", "label", gensym("symbol"), zov::symbolAtom(gensym("Retrigger")));
}

void closebang_initclass(void)
{
    using zov::asMethod;
    t_class *c = newEventClass("closebang", asMethod(&closebang_new), asMethod(&assistSame<kClosebangAssist>));
    class_addmethod(c, asMethod(&sendBang), "bang", 0);
    class_addmethod(c, asMethod(&closebangClosebang), "closebang", ATOM_NOTCALLABLE, 0);
    g_closebang = registerBoxClass(c);
}

void freebang_initclass(void)
{
    using zov::asMethod;
    t_class *c = newEventClass("freebang", asMethod(&freebang_new), asMethod(&assistSame<kFreebangAssist>));
    class_addmethod(c, asMethod(&sendBang), "freebang", ATOM_NOTCALLABLE, 0);
    g_freebang = registerBoxClass(c);
}

void active_initclass(void)
{
    using zov::asMethod;
    t_class *c = newEventClass("active", asMethod(&active_new), asMethod(&assistSame<kActiveAssist>));
    class_addmethod(c, asMethod(&activeInt), "int", ATOM_LONG, 0);
    g_active = registerBoxClass(c);
}

} // extern "C"

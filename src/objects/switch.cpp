/* switch: one of several data inlets connected straight to the outlet, chosen at the left. */
#include <algorithm>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::objects;

enum { SWITCH_MAX_INLETS = 100 };

// The struct owns the inlets array, which switchFree releases. Index 0 of that array is data inlet
// 1, because the control inlet at the far left is not stored.
struct t_switch {
    t_object ob;
    long count;        /* data inlets, 2 to SWITCH_MAX_INLETS */
    t_inlet **inlets;  /* data inlet k + 1 at index k */
    long open;         /* 0 closed, else 1 to count */
    t_outlet *out;
};

t_class *g_switchClass = nullptr;

void select(t_switch *x, t_atom_long which)
{
    // The sign is dropped and the size limited to count. With four data inlets, -2 opens inlet 2,
    // 9 opens inlet 4 and 0 closes the switch.
    long chosen = static_cast<long>(std::min<t_atom_long>(magnitude(which), x->count));
    if (chosen == x->open)
        return;
    // The old inlet is disconnected before the new one is connected, so two inlets never feed the
    // outlet at once.
    if (x->open)
        inlet_to(x->inlets[x->open - 1], nullptr);
    x->open = chosen;
    if (chosen)
        inlet_to(x->inlets[chosen - 1], reinterpret_cast<t_object *>(x->out));
}

void switchInt(t_switch *x, t_atom_long n) { select(x, n); }

// The fraction is cut off first, so 2.9 opens inlet 2 and 0.5 closes the switch.
void switchFloat(t_switch *x, double f) { select(x, truncated(f)); }

void switchBang(t_switch *x) { outlet_int(x->out, x->open); }

void switchAssist(t_switch *x, void *, long m, long a, char *s)
{
    if (m == ASSIST_OUTLET)
        assistText(s, "Output if Open Input Receives Anything");
    else if (a == 0)
        assistText(s, "0 Turns switch Off, Non-zero Selects Input");
    else if (a <= x->count)
        assistText(s, "Switch Input %d (Currently %s)", static_cast<int>(a), a == x->open ? "Open" : "Closed");
}

void switchFree(t_switch *x) { sysmem_freeptr(x->inlets); }

} // namespace

extern "C" void *switch_new(long count, long initial)
{
    if (!g_switchClass)
        return nullptr;
    // Counts below 3, zero and negatives included, give two data inlets; 250 gives 100.
    long n = count >= 3 ? std::min<long>(count, SWITCH_MAX_INLETS) : 2;
    auto **inlets = reinterpret_cast<t_inlet **>(sysmem_newptrclear(sizeof(t_inlet *) * n));
    if (!inlets)
        return nullptr;
    auto *x = static_cast<t_switch *>(object_alloc(g_switchClass));
    if (!x) {
        // No object exists yet to own the array, so switchFree will not release it.
        sysmem_freeptr(inlets);
        return nullptr;
    }
    x->count = n;
    x->inlets = inlets;
    // Inlets are made from right to left, so index 0, made last, ends up next to the control
    // inlet.
    for (long i = n - 1; i >= 0; --i)
        inlets[i] = inlet4(x, nullptr, nullptr, nullptr);
    x->out = outlet_new(x, nullptr);
    // select needs count, inlets and out in place, and open still at 0. A negative start value
    // means closed here, unlike a negative int message.
    select(x, initial < 0 ? 0 : std::min(initial, n));
    return x;
}

extern "C" void switch_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("switch", asMethod(&switch_new), asMethod(&switchFree), sizeof(t_switch), nullptr,
                           ATOM_LONG_OPT, ATOM_LONG_OPT, 0);
    class_addmethod(c, asMethod(&switchInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&switchFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&switchBang), "bang", 0);
    class_addmethod(c, asMethod(&switchAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&leftInletCold), "inletinfo", ATOM_NOTCALLABLE, 0);
    g_switchClass = registerBoxClass(c);
}

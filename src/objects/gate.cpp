/* gate: what reaches the right inlet passes out of the one open outlet, or nowhere. */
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

// Routes by aiming an inlet, with no handler here for the gated messages. A number at the left
// inlet goes through gateInt, which stores the open position and points the right inlet at that
// outlet, or at nothing when closed. Floats, and the initial state set in gate_new, take the same
// path, so the stored position and the inlet's target change together.
enum { GATE_MAX_OUTLETS = 100 };

struct t_gate {
    t_object ob;
    t_outlet **outs;  /* from the left */
    t_inlet *data;    /* the right inlet; aimed at the open outlet */
    int32_t count;    /* 1 to GATE_MAX_OUTLETS */
    int32_t open;     /* 0 closed, else 1 to count */
};

t_class *g_gateClass = nullptr;

void gateInt(t_gate *x, t_atom_long n)
{
    // Zero closes and a negative number opens outlet 1. With 3 outlets, 7 opens outlet 3. The
    // limit is applied before the cast, so a huge number cannot wrap.
    x->open = n == 0 ? 0 : n < 0 ? 1 : static_cast<int32_t>(std::min<t_atom_long>(n, x->count));
    inlet_to(x->data, x->open ? reinterpret_cast<t_object *>(x->outs[x->open - 1]) : nullptr);
}

void gateFloat(t_gate *x, double f) { gateInt(x, truncated(f)); }

// A closed gate reports 0, still through the leftmost outlet.
void gateBang(t_gate *x) { outlet_int(x->outs[0], x->open); }

void gateAssist(t_gate *x, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET)
        assistText(s, a == 0 ? " 0 Closes gate, Non-zero Opens Gate Outlet" : " Incoming Gated Messages");
    else if (a >= 0 && a < x->count)
        assistText(s, "Gate Output %d (Currently %s)", static_cast<int>(a + 1), a + 1 == x->open ? "Open" : "Closed");
}

} // namespace

extern "C" void gate_free(void *gate)
{
    auto *x = static_cast<t_gate *>(gate);
    if (x)
        sysmem_freeptr(x->outs);
}

extern "C" void *gate_new(long outlets, long open)
{
    if (!g_gateClass)
        return nullptr;
    // Anything below 2 gives one outlet, and 500 gives 100.
    int32_t count = outlets >= 2 ? static_cast<int32_t>(std::min<long>(outlets, GATE_MAX_OUTLETS)) : 1;
    auto **outs = reinterpret_cast<t_outlet **>(sysmem_newptrclear(sizeof(t_outlet *) * count));
    if (!outs)
        return nullptr;
    auto *x = static_cast<t_gate *>(object_alloc(g_gateClass));
    if (!x) {
        sysmem_freeptr(outs);
        return nullptr;
    }
    x->outs = outs;
    x->count = count;
    // Outlets are made from right to left, so outs[0] ends up leftmost.
    for (int32_t i = count - 1; i >= 0; --i)
        outs[i] = outlet_new(x, nullptr);
    x->data = inlet4(x, nullptr, nullptr, nullptr);
    // This needs x->data, outs and count already set. A negative argument starts the gate closed,
    // unlike a negative number sent later.
    gateInt(x, open >= 0 ? std::min<long>(open, count) : 0);
    return x;
}

extern "C" void gate_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("gate", asMethod(&gate_new), asMethod(&gate_free), sizeof(t_gate), nullptr, ATOM_LONG_OPT,
                           ATOM_LONG_OPT, 0);
    class_addmethod(c, asMethod(&gateInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&gateFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&gateBang), "bang", 0);
    class_addmethod(c, asMethod(&gateAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&leftInletCold), "inletinfo", ATOM_NOTCALLABLE, 0);
    g_gateClass = registerBoxClass(c);
}

/* int ("i"): an integer kept and sent on request. */
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/outletnames.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::objects;

// Keeps one integer per object and sends it when asked. A bang sends the kept value; an int or a
// float replaces it and then takes the same bang path, while a set message or the second inlet
// replaces it without output. A send message delivers the value to a target instead of the outlet.
// Objects can be made only after integer_initclass has stored the registered class.
struct t_int {
    t_object ob;
    t_atom_long value;
};

t_class *g_intClass = nullptr;

void intBang(t_int *x) { outlet_int(x->ob.o_outlet, x->value); }

void intInt(t_int *x, t_atom_long n)
{
    // Storing comes first, so a patch that feeds the outlet back into this object finds the new
    // value, not the old one.
    x->value = n;
    intBang(x);
}

void intFloat(t_int *x, double f) { intInt(x, truncated(f)); }

void intSet(t_int *x, t_atom_long n) { x->value = n; }

void intSend(t_int *x, t_symbol *, long argc, t_atom *argv)
{
    t_object *target = sendTarget(&x->ob, argc, argv);
    if (!target)
        return;
    // Reached only when a target was found, so a failed lookup leaves the value as it was. With 5
    // kept, a target followed by 9 stores and sends 9; a target alone, or one followed by a float,
    // sends 5.
    if (argc >= 2 && argv[1].a_type == ATOM_LONG)
        x->value = argv[1].a_w.w_long;
    t_atom value = zov::longAtom(x->value);
    typedmess(target, zov::outlets::names().int_, 1, &value);
}

void intAssist(t_int *, void *, long m, long a, char *s)
{
    if (m == ASSIST_OUTLET)
        assistText(s, " Value");
    else
        assistText(s, a == 0 ? " bang Outputs Value, int Sets and Outputs Value" : " Set Value Without Output");
}

} // namespace

extern "C" void *integer_new(long value)
{
    if (!g_intClass)
        return nullptr;
    auto *x = static_cast<t_int *>(object_alloc(g_intClass));
    if (!x)
        return nullptr;
    x->value = value;
    intin(x, 1);
    outlet_new(x, "int");
    return x;
}

extern "C" void integer_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("int", asMethod(&integer_new), nullptr, sizeof(t_int), nullptr, ATOM_LONG_OPT, 0);
    class_addmethod(c, asMethod(&intBang), "bang", 0);
    class_addmethod(c, asMethod(&intInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&intFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&intSet), "in1", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&intSet), "set", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&intSend), "send", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&intAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdinletinfo), "inletinfo", ATOM_NOTCALLABLE, 0);
    g_intClass = registerBoxClass(c, {"i"});
}

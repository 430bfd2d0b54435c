/* value ("v"): one value shared by every value object of a name, kept in the name's hub.
   Any scheduler may store or read it, so both take the hub's lock and copy; the value goes out
   after the lock is released.

   The lock is chosen by the hub's address (the hub record has none for the value). A value of
   more than 32,767 atoms is refused with an error line and the old value kept. A value is
   copied onto the stack up to 64 atoms. */
#include <algorithm>
#include <functional>
#include <mutex>

#include "kernel/console.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/hubs.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::objects;

struct t_value {
    t_object ob;
    t_hashtab *obex;
    t_through *hub;
};

t_class *g_valueClass = nullptr;

/* The hubs' locks for their shared atoms, picked by address: the hub record keeps none of its
   own for the value. Guards t_atoms and t_count of every hub. */
constexpr std::size_t LOCK_COUNT = 64;
std::mutex g_valueLocks[LOCK_COUNT];

std::mutex &lockOf(const t_through *hub)
{
    return g_valueLocks[std::hash<const void *>{}(hub) % LOCK_COUNT];
}

constexpr long VALUE_MAX_ATOMS = 32767;

/* Replaces the shared value with head (when given) followed by the atoms. */
void storeValue(t_value *x, const t_atom *head, long argc, const t_atom *argv)
{
    if (argc < 0 || (argc > 0 && !argv))
        argc = 0;
    long count = argc + (head ? 1 : 0);
    if (count > VALUE_MAX_ATOMS) {
        object_error(&x->ob, "value: %ld atoms are more than a value holds", count);
        return;
    }
    t_through *hub = x->hub;
    std::lock_guard<std::mutex> guard(lockOf(hub));
    if (count != hub->t_count && !through_newdata(hub, count) && count > 0) {
        object_error(&x->ob, "value: out of memory");
        return;
    }
    t_atom *into = hub->t_atoms;
    if (head)
        *into++ = *head;
    if (argc > 0)
        std::copy(argv, argv + argc, into);
}

void valueInt(t_value *x, t_atom_long n)
{
    t_atom a = zov::longAtom(n);
    storeValue(x, nullptr, 1, &a);
}

void valueFloat(t_value *x, double f)
{
    t_atom a = zov::floatAtom(f);
    storeValue(x, nullptr, 1, &a);
}

void valueSymbol(t_value *x, t_symbol *s)
{
    t_atom two[2] = {zov::symbolAtom(gensym("symbol")), zov::symbolAtom(s ? s : gensym(""))};
    storeValue(x, nullptr, 2, two);
}

void valueList(t_value *x, t_symbol *, long argc, t_atom *argv) { storeValue(x, nullptr, argc, argv); }

void valueAnything(t_value *x, t_symbol *s, long argc, t_atom *argv)
{
    t_atom head = zov::symbolAtom(s);
    storeValue(x, &head, argc, argv);
}

enum { VALUE_STACK_ATOMS = 64 };

void valueBang(t_value *x)
{
    t_atom onStack[VALUE_STACK_ATOMS];
    t_atom *copy = onStack;
    long count = 0;
    {
        std::lock_guard<std::mutex> guard(lockOf(x->hub));
        count = x->hub->t_count;
        if (count > VALUE_STACK_ATOMS)
            copy = atom_dynamic_start(onStack, VALUE_STACK_ATOMS, count);
        if (copy && count > 0)
            std::copy(x->hub->t_atoms, x->hub->t_atoms + count, copy);
    }
    if (copy && count > 0)
        sendArguments(x->ob.o_outlet, count, copy);
    atom_dynamic_end(onStack, copy);
}

void noEffect(t_value *) {}

void valueAssist(t_value *x, void *, long m, long, char *s)
{
    if (m == ASSIST_INLET)
        assistText(s, "int or float Sets Value, bang Causes Output");
    else
        assistText(s, "Value Shared by All value %s Objects", x->hub->t_name->s_name);
}

void valueFree(t_value *x) { through_detach(x->hub); }

} // namespace

extern "C" void *value_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_valueClass)
        return nullptr;
    if (argc < 1 || !argv || argv[0].a_type != ATOM_SYMBOL || !argv[0].a_w.w_sym) {
        object_error(zov::symbol_bound_object(gensym("#B")), "value: new: missing or bad arguments");
        return nullptr;
    }
    t_through *hub = through_new(argv[0].a_w.w_sym);
    if (!hub)
        return nullptr;
    auto *x = static_cast<t_value *>(object_alloc(g_valueClass));
    if (!x) {
        through_detach(hub);
        return nullptr;
    }
    x->hub = hub;
    outlet_new(x, nullptr);
    if (argc > 1)
        storeValue(x, nullptr, argc - 1, argv + 1);
    return x;
}

extern "C" void value_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("value", asMethod(&value_new), asMethod(&valueFree), sizeof(t_value), nullptr,
                           ATOM_VARLIST, 0);
    class_obexoffset_set(c, offsetof(t_value, obex));
    class_addmethod(c, asMethod(&valueBang), "bang", 0);
    class_addmethod(c, asMethod(&valueInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&valueFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&valueSymbol), "symbol", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, asMethod(&valueList), "list", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&valueAnything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&noEffect), "dblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&valueAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_valueClass = registerBoxClass(c, {"v"});
}

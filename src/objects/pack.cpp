/* pack ("list"): one value per inlet, sent together from the leftmost inlet.

   pack gives the proxies of its right inlets a direct "int" (zov::proxies::setDirectInt): an
   integer into an integer element is stored without a marked call; everything else goes through
   packInt, marked. */
#include <algorithm>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/outletnames.h"
#include "messaging/proxy.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"
#include "objects/presetbuffer.h"

namespace {

using namespace zov::objects;

struct t_pack {
    t_object ob;
    long count;       /* at least 2 */
    short listCount;  /* count as the outlet calls take it */
    t_atom *values;   /* one per inlet; each keeps the kind it was made with */
    long inletnum;    /* the proxies' field */
    void **proxies;   /* inlets 1 to count - 1 */
};

t_class *g_packClass = nullptr;

t_atom initialValue(const t_atom &a)
{
    if (a.a_type == ATOM_LONG || a.a_type == ATOM_FLOAT)
        return a;
    t_symbol *s = a.a_type == ATOM_SYMBOL && a.a_w.w_sym ? a.a_w.w_sym : gensym("");
    if (s == gensym("i"))
        return zov::longAtom(0);
    if (s == gensym("f"))
        return zov::floatAtom(0.0);
    return zov::symbolAtom(s);
}

/* Stores by the element's kind: numbers convert, a symbol into a number is 0, a number into a
   symbol is the empty symbol. */
[[gnu::always_inline]] inline void store(t_atom &element, const t_atom &in)
{
    bool number = in.a_type == ATOM_LONG || in.a_type == ATOM_FLOAT;
    switch (element.a_type) {
    case ATOM_LONG:
        /* An integer into an integer element is every message of a chain of ints: no call. */
        element.a_w.w_long = in.a_type == ATOM_LONG ? in.a_w.w_long : number ? atom_toint(&in) : 0;
        break;
    case ATOM_FLOAT: element.a_w.w_float = number ? atom_tofloat(&in) : 0.0; break;
    default:
        element.a_w.w_sym = in.a_type == ATOM_SYMBOL && in.a_w.w_sym ? in.a_w.w_sym : gensym("");
        break;
    }
}

void storeAtoms(t_pack *x, long from, long argc, const t_atom *argv)
{
    if (!argv || from < 0 || from >= x->count)
        return;
    long n = std::min(argc, x->count - from);
    for (long i = 0; i < n; ++i)
        store(x->values[from + i], argv[i]);
}

long inletOf(t_pack *x) { return zov::proxies::inletOf(&x->ob); }

/* The outlet's names were filled when pack made its outlet: read directly, so that the send
   is the only call and the output keeps no registers for a fill. */
void packOutput(t_pack *x)
{
    t_outlet *out = x->ob.o_outlet;
    if (x->values[0].a_type == ATOM_SYMBOL)
        outlet_anything(out, x->values[0].a_w.w_sym, shortCount(x->count - 1), x->values + 1);
    else
        outlet_list(out, zov::outlets::g_names.list, x->listCount, x->values);
}

/* The message's value into the element of the inlet it came through (put(element) stores
   it), sent on from the leftmost inlet. */
template <typename Put>
[[gnu::always_inline]] inline void storeOne(t_pack *x, Put put)
{
    long inlet = inletOf(x);
    if (inlet < 0 || inlet >= x->count)
        return;
    put(x->values[inlet]);
    if (inlet == 0)
        packOutput(x);
}

/* packInt's other cases: an inlet only the walk can tell, or an element of another kind. */
[[gnu::noinline]] void packIntOtherwise(t_pack *x, t_atom_long n)
{
    storeOne(x, [n](t_atom &element) { store(element, zov::longAtom(n)); });
}

/* An integer into an integer element, every message of a chain of ints, is stored without
   making an atom of it first, and with no call before the send: the other cases go out of
   line, so this path saves no registers. */
void packInt(t_pack *x, t_atom_long n)
{
    long inlet;
    if (!zov::proxies::quickInletOf(&x->ob, inlet) || inlet < 0 || inlet >= x->count ||
        x->values[inlet].a_type != ATOM_LONG) {
        packIntOtherwise(x, n);
        return;
    }
    x->values[inlet].a_w.w_long = n;
    if (inlet == 0)
        packOutput(x);
}

/* packInt through the proxy of a right inlet, which passes the integer here unmarked: an
   integer into an integer element calls nothing, so nothing could ask which inlet it came
   through. Every other case is packInt's, marked. */
void packIntDirect(t_proxy *p, t_atom_long n)
{
    auto *x = reinterpret_cast<t_pack *>(p->p_owner);
    const long inlet = p->p_inletnum;
    if (inlet <= 0 || inlet >= x->count || x->values[inlet].a_type != ATOM_LONG) {
        zov::proxies::intMarked(p, n);
        return;
    }
    x->values[inlet].a_w.w_long = n;
}

void packFloat(t_pack *x, double f) { storeOne(x, [f](t_atom &element) { store(element, zov::floatAtom(f)); }); }
void packSymbol(t_pack *x, t_symbol *s)
{
    storeOne(x, [s](t_atom &element) { store(element, zov::symbolAtom(s ? s : gensym(""))); });
}

void packBang(t_pack *x)
{
    if (inletOf(x) == 0)
        packOutput(x);
}

void packList(t_pack *x, t_symbol *, long argc, t_atom *argv)
{
    long inlet = inletOf(x);
    storeAtoms(x, inlet, argc, argv);
    if (inlet == 0)
        packOutput(x);
}

void packSet(t_pack *x, t_symbol *, long argc, t_atom *argv) { storeAtoms(x, inletOf(x), argc, argv); }

void packAnything(t_pack *x, t_symbol *s, long argc, t_atom *argv)
{
    if (s == zov::outlets::names().list) {
        packList(x, s, argc, argv);
        return;
    }
    long inlet = inletOf(x);
    if (inlet < 0 || inlet >= x->count)
        return;
    storeAtoms(x, inlet + 1, argc, argv);
    store(x->values[inlet], zov::symbolAtom(s));
    if (inlet == 0)
        packOutput(x);
}

void packNth(t_pack *x, t_atom_long k)
{
    if (k < 1 || k > x->count)
        return;
    const t_atom &a = x->values[k - 1];
    t_outlet *out = x->ob.o_outlet;
    if (a.a_type == ATOM_LONG)
        outlet_int(out, a.a_w.w_long);
    else if (a.a_type == ATOM_FLOAT)
        outlet_float(out, a.a_w.w_float);
    else
        outlet_anything(out, a.a_w.w_sym, 0, nullptr);
}

void packSend(t_pack *x, t_symbol *, long argc, t_atom *argv)
{
    if (inletOf(x) != 0)
        return;
    t_object *target = sendTarget(&x->ob, argc, argv);
    if (!target)
        return;
    if (x->values[0].a_type == ATOM_SYMBOL)
        typedmess(target, x->values[0].a_w.w_sym, shortCount(x->count - 1), x->values + 1);
    else
        typedmess(target, zov::outlets::names().list, shortCount(x->count), x->values);
}

void packPreset(t_pack *x)
{
    t_atom head[3] = {zov::objectAtom(x), zov::symbolAtom(object_classname(x)), zov::symbolAtom(zov::outlets::names().list)};
    appendPresetMessage(head, 3, x->values, x->count);
}

void packAssist(t_pack *x, void *, long m, long a, char *s)
{
    if (m == ASSIST_OUTLET) {
        assistText(s, "Combined list from Inputs");
        return;
    }
    if (a < 0 || a >= x->count)
        return;
    long type = x->values[a].a_type;
    const char *kind = type == ATOM_LONG ? "int" : type == ATOM_FLOAT ? "float" : type == ATOM_SYMBOL ? "symbol" : "???";
    if (a == 0)
        assistText(s, "%s to be Element 1 In List, Causes Output", kind);
    else
        assistText(s, "%s to be Element %ld In List", kind, a + 1);
}

void packFree(t_pack *x)
{
    freeProxies(x->proxies, x->count - 1);
    sysmem_freeptr(x->values);
}

} // namespace

extern "C" void *pack_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_packClass)
        return nullptr;
    t_atom defaults[2] = {zov::longAtom(0), zov::longAtom(0)};
    if (argc <= 0 || !argv) {
        argc = 2;
        argv = defaults;
    }
    long count = std::max(argc, 2L);
    auto *values = reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom) * count));
    if (!values)
        return nullptr;
    auto *x = static_cast<t_pack *>(object_alloc(g_packClass));
    if (!x) {
        sysmem_freeptr(values);
        return nullptr;
    }
    x->count = count;
    x->listCount = shortCount(count);
    x->values = values;
    for (long i = 0; i < count; ++i)
        values[i] = i < argc ? initialValue(argv[i]) : zov::longAtom(0);
    x->proxies = makeProxies(&x->ob, count - 1, &x->inletnum);
    outlet_new(x, nullptr);
    if (!x->proxies) {
        object_free(x);
        return nullptr;
    }
    for (long i = 0; i < count - 1; ++i)
        zov::proxies::setDirectInt(x->proxies[i], zov::asMethod(&packInt), &packIntDirect);
    return x;
}

extern "C" void pack_initclass(void)
{
    t_class *c = class_new("pack", zov::asMethod(&pack_new), zov::asMethod(&packFree), sizeof(t_pack), nullptr,
                           ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&packBang), "bang", 0);
    class_addmethod(c, zov::asMethod(&packInt), "int", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&packFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&packSymbol), "symbol", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, zov::asMethod(&packList), "list", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&packSet), "set", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&packAnything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&packNth), "nth", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&packSend), "send", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&packPreset), "preset", 0);
    class_addmethod(c, zov::asMethod(&packAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&stdinletinfo), "inletinfo", ATOM_NOTCALLABLE, 0);
    g_packClass = registerBoxClass(c, {"list"});
}

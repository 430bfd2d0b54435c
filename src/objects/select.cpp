/* select ("sel"): a bang out of the outlet of the first entry that matches, else the input
   out of the rightmost outlet. Made only by the object maker; its class is built on first use. */
#include <algorithm>

#include "kernel/classicclass.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/outletnames.h"
#include "messaging/outlets.h"
#include "messaging/proxy.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::objects;

struct t_select {
    t_object ob;
    long count;           /* entries, at least 1 */
    t_atom *entries;
    t_outlet **outs;      /* entry k's bang outlet is outlet k */
    t_outlet *unmatched;  /* rightmost */
    void **proxies;
    long proxyCount;
    long inletnum;
    char loose;           /* a float entry also matches by its truncated value */
};

t_class *g_selectClass = nullptr;

long inletOf(t_select *x) { return zov::proxies::inletOf(&x->ob); }

/* A right inlet sets entry inlet - 1; numbers there make matching loose. */
void storeEntry(t_select *x, long inlet, const t_atom &a)
{
    if (inlet < 1 || inlet > x->count)
        return;
    x->entries[inlet - 1] = a;
    if (a.a_type == ATOM_LONG || a.a_type == ATOM_FLOAT)
        x->loose = 1;
}

/* The sends are the handler's last act, so they are jumps (see outlethop.h) rather than an
   inlined walk: a match's bang to the hop's walk once the handler has found a hop, an int out
   of the unmatched outlet, which sends anything, to the untyped walk once the handler has
   found that way. */
[[gnu::noinline]] void matchIntFrom(t_select *x, long first, t_atom_long n)
{
    for (long i = first; i < x->count; ++i) {
        const t_atom &e = x->entries[i];
        if ((e.a_type == ATOM_LONG && e.a_w.w_long == n) ||
            (x->loose && e.a_type == ATOM_FLOAT && truncated(e.a_w.w_float) == n)) {
            zov::outlets::bangOutOfLine(x->outs[i]);
            return;
        }
    }
    zov::outlets::lastUntypedInt(x->unmatched, n);
}

/* Integer entries are compared in line; from the first float entry that may match loosely
   (its truncation is a call) the whole test goes out of line, so that the common match makes
   no call but its send and saves no registers. */
[[gnu::always_inline]] inline void matchInt(t_select *x, t_atom_long n)
{
    for (long i = 0; i < x->count; ++i) {
        const t_atom &e = x->entries[i];
        if (e.a_type == ATOM_LONG && e.a_w.w_long == n) {
            zov::outlets::lastBang(x->outs[i]);
            return;
        }
        if (x->loose && e.a_type == ATOM_FLOAT) [[unlikely]] {
            matchIntFrom(x, i, n);
            return;
        }
    }
    zov::outlets::lastUntypedInt(x->unmatched, n);
}

void matchFloat(t_select *x, double f)
{
    t_atom_long whole = truncated(f);
    for (long i = 0; i < x->count; ++i) {
        const t_atom &e = x->entries[i];
        if ((e.a_type == ATOM_LONG && e.a_w.w_long == whole) || (e.a_type == ATOM_FLOAT && e.a_w.w_float == f) ||
            (x->loose && e.a_type == ATOM_FLOAT && truncated(e.a_w.w_float) == whole)) {
            zov::outlets::bangOutOfLine(x->outs[i]);
            return;
        }
    }
    zov::outlets::floatOutOfLine(x->unmatched, f);
}

/* A symbol entry equal to s matches; else the message goes out unchanged. */
void matchSymbol(t_select *x, t_symbol *s, t_symbol *selector, long argc, t_atom *argv)
{
    for (long i = 0; i < x->count; ++i) {
        const t_atom &e = x->entries[i];
        if (e.a_type == ATOM_SYMBOL && e.a_w.w_sym == s) {
            outlet_bang(x->outs[i]);
            return;
        }
    }
    outlet_anything(x->unmatched, selector, shortCount(argc), argv);
}

[[gnu::always_inline]] inline void intArrived(t_select *x, long inlet, t_atom_long n)
{
    if (inlet)
        storeEntry(x, inlet, zov::longAtom(n));
    else
        matchInt(x, n);
}

[[gnu::noinline]] void selectIntWalked(t_select *x, t_atom_long n)
{
    intArrived(x, zov::proxies::inletByWalk(&x->ob, *zov::proxies::t_active), n);
}

/* The inlet number asked without a call when the proxy's record answers it; the walk of the
   owner's inlets, a call, is left out of line with the rest of the message's way. */
void selectInt(t_select *x, t_atom_long n)
{
    long inlet;
    if (zov::proxies::quickInletOf(&x->ob, inlet)) [[likely]]
        intArrived(x, inlet, n);
    else
        selectIntWalked(x, n);
}

void selectFloat(t_select *x, double f)
{
    if (long inlet = inletOf(x))
        storeEntry(x, inlet, zov::floatAtom(f));
    else
        matchFloat(x, f);
}

void selectSymbol(t_select *x, t_symbol *s)
{
    if (!s)
        s = gensym("");
    t_atom a = zov::symbolAtom(s);
    if (long inlet = inletOf(x))
        storeEntry(x, inlet, a);
    else
        matchSymbol(x, s, gensym("symbol"), 1, &a);
}

void selectBang(t_select *x) { selectSymbol(x, zov::outlets::names().bang); }

void selectIn1(t_select *x, t_atom_long n) { x->entries[0] = zov::longAtom(n); }

void selectAnything(t_select *x, t_symbol *s, long argc, t_atom *argv)
{
    if (long inlet = inletOf(x))
        storeEntry(x, inlet, zov::symbolAtom(s));
    else
        matchSymbol(x, s, s, argc, argv);
}

void selectList(t_select *x, t_symbol *, long argc, t_atom *argv)
{
    if (inletOf(x) || argc <= 0 || !argv)
        return;
    if (x->loose && argc >= 2)
        x->entries[0] = argv[1];
    if (argv[0].a_type == ATOM_LONG)
        matchInt(x, argv[0].a_w.w_long);
    else if (argv[0].a_type == ATOM_FLOAT)
        matchFloat(x, argv[0].a_w.w_float);
    else if (argv[0].a_type == ATOM_SYMBOL)
        matchSymbol(x, argv[0].a_w.w_sym, argv[0].a_w.w_sym, 0, nullptr);
}

void selectAssist(t_select *x, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET) {
        if (a == 0)
            assistText(s, "Value to be Tested");
        else if (a >= 1 && a <= x->count)
            assistText(s, "Set Value (%s) to Match", atomText(&x->entries[a - 1]));
    } else if (a >= 0 && a < x->count) {
        assistText(s, "bang if Input Matches %s", atomText(&x->entries[a]));
    } else if (a == x->count) {
        assistText(s, "Input if Input Doesn't Match");
    }
}

void selectFree(t_select *x)
{
    freeProxies(x->proxies, x->proxyCount);
    sysmem_freeptr(x->outs);
    sysmem_freeptr(x->entries);
}

} // namespace

extern "C" void c_sel(void)
{
    using zov::asMethod;
    c_new(gensym("select"), asMethod(&selectFree), sizeof(t_select), 0, 0);
    c_addmess(asMethod(&selectBang), gensym("bang"), 0);
    c_addmess(asMethod(&selectInt), gensym("int"), ATOM_LONG, 0);
    c_addmess(asMethod(&selectIn1), gensym("in1"), ATOM_LONG, 0);
    c_addmess(asMethod(&selectFloat), gensym("float"), ATOM_FLOAT, 0);
    c_addmess(asMethod(&selectList), gensym("list"), ATOM_VARLIST, 0);
    c_addmess(asMethod(&selectAnything), gensym("anything"), ATOM_VARLIST, 0);
    c_addmess(asMethod(&selectSymbol), gensym("symbol"), ATOM_SYMBOL_OPT, 0);
    c_addmess(asMethod(&selectAssist), gensym("assist"), ATOM_NOTCALLABLE, 0);
}

extern "C" void *select_new(t_symbol *, long argc, t_atom *argv)
{
    if (!argv)
        argc = 0;
    long count = std::max(argc, 1L);
    auto *entries = reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom) * count));
    auto **outs = reinterpret_cast<t_outlet **>(sysmem_newptrclear(sizeof(t_outlet *) * count));
    auto *x = entries && outs ? static_cast<t_select *>(box_obj_new(&g_selectClass, zov::asMethod(&c_sel))) : nullptr;
    if (!x) {
        sysmem_freeptr(entries);
        sysmem_freeptr(outs);
        return nullptr;
    }
    x->count = count;
    x->entries = entries;
    x->outs = outs;
    if (argc == 0) {
        entries[0] = zov::longAtom(0);
        x->loose = 1;
    } else {
        std::copy(argv, argv + argc, entries);
    }
    x->proxyCount = argc < 2 ? 1 : argc;
    x->proxies = makeProxies(&x->ob, x->proxyCount, &x->inletnum);
    x->unmatched = outlet_new(x, nullptr);
    for (long i = count - 1; i >= 0; --i)
        outs[i] = outlet_new(x, "bang");
    if (!x->proxies) {
        x->proxyCount = 0;
        object_free(x);
        return nullptr;
    }
    return x;
}

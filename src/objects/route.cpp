/* route ("routepass") and messfilt: each incoming message goes out of the outlet of every
   argument it matches, or unchanged out of the rightmost outlet when none does.

   messfilt's description of its unmatched outlet writes the apostrophe as U+2019 in UTF-8. */
#include <algorithm>
#include <cstring>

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

namespace {

using namespace zov::objects;

// Sorts messages to outlets by comparing them with stored arguments, in two box classes. In the
// first, each handler asks which inlet the message came by: a right inlet only rewrites one stored
// match, while the left inlet walks the table from the first entry to the last. A flag set from
// the creation name decides whether a match sends the whole message or only what follows the
// matched part. In the second, every message handler funnels into one filter over selectors fixed
// at creation. Class registration must come first, since both constructors return null until their
// class pointer is set.
struct RouteEntry {
    t_atom match;
    t_outlet *out;
};

struct t_route {
    t_object ob;
    long count;            /* at least 1 */
    RouteEntry *entries;   /* argument k's outlet is outlet k */
    t_outlet *unmatched;   /* rightmost */
    void **proxies;        /* inlets 1 to count */
    long inletnum;
    // Nonzero when made as "routepass": a match then sends the whole message instead of dropping
    // the matched part.
    char pass;
};

t_class *g_routeClass = nullptr;
t_class *g_messfiltClass = nullptr;

enum { MESSFILT_MAX = 10 };

/* The input as it came, for the unmatched outlet. */
void sendUnchanged(t_outlet *out, t_symbol *s, long argc, t_atom *argv)
{
    // A typed send is used only when the atoms fit the selector: "int" with the one integer atom 5
    // leaves as the integer 5, but "int" with two atoms falls to outlet_anything and keeps its
    // selector and arguments.
    if (s == zov::outlets::names().bang)
        outlet_bang(out);
    else if (s == zov::outlets::names().int_ && argc == 1 && argv[0].a_type == ATOM_LONG)
        outlet_int(out, argv[0].a_w.w_long);
    else if (s == zov::outlets::names().float_ && argc == 1 && argv[0].a_type == ATOM_FLOAT)
        outlet_float(out, argv[0].a_w.w_float);
    else if (s == zov::outlets::names().list)
        outlet_list(out, s, shortCount(argc), argv);
    else
        outlet_anything(out, s, shortCount(argc), argv);
}

long inletOf(t_route *x) { return zov::proxies::inletOf(&x->ob); }

/* A right inlet changes the match of argument inlet - 1. */
void storeMatch(t_route *x, long inlet, const t_atom &a)
{
    // With 3 entries, inlets 1 to 3 set entries 0 to 2 and other numbers are ignored. The whole
    // atom is replaced, so an entry may change type, while its outlet stays the same.
    if (inlet >= 1 && inlet <= x->count)
        x->entries[inlet - 1].match = a;
}

void routeInt(t_route *x, t_atom_long n)
{
    // The left inlet is 0 and so fails this test; a message to any other inlet stores its value
    // and sends nothing.
    if (long inlet = inletOf(x)) {
        storeMatch(x, inlet, zov::longAtom(n));
        return;
    }
    bool matched = false;
    for (long i = 0; i < x->count; ++i) {
        const t_atom &m = x->entries[i].match;
        // Both type and value must agree here: an entry of 5.0 does not match the int 5, though
        // route_matchatom lets it match a list that starts with 5.
        if (m.a_type == ATOM_LONG && m.a_w.w_long == n) {
            matched = true;
            // Dropping the matched number leaves nothing to send, hence the bang.
            if (x->pass)
                outlet_int(x->entries[i].out, n);
            else
                outlet_bang(x->entries[i].out);
        } else if (m.a_type == ATOM_SYMBOL && m.a_w.w_sym == zov::outlets::names().int_) {
            // An entry that is the symbol "int" accepts every integer. The number is not what was
            // matched, so it is sent on whatever the pass flag says.
            matched = true;
            outlet_int(x->entries[i].out, n);
        }
    }
    // The walk doesn't stop at a match, because several entries may hold the same value; the flag
    // tells afterwards whether one did.
    if (!matched)
        outlet_int(x->unmatched, n);
}

void routeFloat(t_route *x, double f)
{
    if (long inlet = inletOf(x)) {
        storeMatch(x, inlet, zov::floatAtom(f));
        return;
    }
    bool matched = false;
    for (long i = 0; i < x->count; ++i) {
        const t_atom &m = x->entries[i].match;
        // Equality is exact and an integer entry is not considered, so entry 3 does not catch the
        // float 3.0 here.
        if (m.a_type == ATOM_FLOAT && m.a_w.w_float == f) {
            matched = true;
            if (x->pass)
                outlet_float(x->entries[i].out, f);
            else
                outlet_bang(x->entries[i].out);
        } else if (m.a_type == ATOM_SYMBOL && m.a_w.w_sym == zov::outlets::names().float_) {
            matched = true;
            outlet_float(x->entries[i].out, f);
        }
    }
    if (!matched)
        outlet_float(x->unmatched, f);
}

void routeList(t_route *x, t_symbol *s, long argc, t_atom *argv)
{
    // An empty list has no first atom to store or compare, so it is dropped at every inlet,
    // without reaching the unmatched outlet.
    if (argc <= 0 || !argv)
        return;
    if (long inlet = inletOf(x)) {
        // Only the first element becomes the new match; the rest of the list is ignored.
        storeMatch(x, inlet, argv[0]);
        return;
    }
    bool matched = false;
    for (long i = 0; i < x->count; ++i) {
        long how = route_matchatom(&x->entries[i].match, argv);
        if (!how)
            continue;
        matched = true;
        t_outlet *out = x->entries[i].out;
        // A result of 2 means the entry was the symbol "list", so the first number is data and
        // must be kept. For the list 1 2 3, entry "list" sends 1 2 3, while entry 1 sends 2 3
        // unless the pass flag is set.
        if (x->pass || how == 2)
            outlet_list(out, s, shortCount(argc), argv);
        else
            sendArguments(out, argc - 1, argv + 1);
    }
    if (!matched)
        outlet_list(x->unmatched, s, shortCount(argc), argv);
}

void routeAnything(t_route *x, t_symbol *s, long argc, t_atom *argv)
{
    if (long inlet = inletOf(x)) {
        // The selector alone becomes the match; its arguments are dropped.
        storeMatch(x, inlet, zov::symbolAtom(s));
        return;
    }
    bool matched = false;
    for (long i = 0; i < x->count; ++i) {
        const t_atom &m = x->entries[i].match;
        // Symbols are interned, so comparing pointers compares names. Number entries cannot match
        // a selector.
        if (m.a_type != ATOM_SYMBOL || m.a_w.w_sym != s)
            continue;
        matched = true;
        if (x->pass)
            sendUnchanged(x->entries[i].out, s, argc, argv);
        else
            sendArguments(x->entries[i].out, argc, argv);
    }
    if (!matched)
        sendUnchanged(x->unmatched, s, argc, argv);
}

// A bang is handled as a selector without arguments, so the symbol "bang" can be an entry, and a
// bang in a right inlet stores that symbol as the match.
void routeBang(t_route *x) { routeAnything(x, zov::outlets::names().bang, 0, nullptr); }

void routeAssist(t_route *x, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET) {
        if (a == 0)
            assistText(s, "Number or list to be Routed");
        else if (a >= 1 && a <= x->count)
            assistText(s, "Change Selector for Match %s", atomText(&x->entries[a - 1].match));
    } else if (a >= 0 && a < x->count) {
        // Outlets count from the left: 0 to count - 1 belong to the entries, and number count is
        // the unmatched one.
        assistText(s, "Outputs if Input Matches %s", atomText(&x->entries[a].match));
    } else if (a == x->count) {
        assistText(s, "Input if Input Doesn't Match");
    }
}

void routeHelpname(t_route *x, char *dst)
{
    // The buffer must hold at least 10 bytes, the longer name and its terminator.
    if (dst)
        std::strcpy(dst, x->pass ? "routepass" : "route");
}

// Also runs when route_new gives up for want of proxies; count and entries are already set by
// then, but proxies is null.
void routeFree(t_route *x)
{
    freeProxies(x->proxies, x->count);
    sysmem_freeptr(x->entries);
}

struct MessfiltEntry {
    t_symbol *selector;
    t_outlet *out;
};

// The table lies inside the object, so there is no separate block to release and the class is
// registered without a free method.
struct t_messfilt {
    t_object ob;
    long count;                            /* at most MESSFILT_MAX */
    MessfiltEntry entries[MESSFILT_MAX];   /* argument k's outlet is outlet k */
    t_outlet *unmatched;                   /* rightmost */
};

/* Visits the arguments from the last to the first; every match sends. */
void messfiltFilter(t_messfilt *x, t_symbol *s, long argc, t_atom *argv)
{
    // For these four selectors a match sends the value as it came: entry "int" with 5 sends 5. Any
    // other selector is dropped on a match: entry "foo" with the message foo 1 2 sends 1 2.
    bool plain = s == zov::outlets::names().bang || s == zov::outlets::names().int_ || s == zov::outlets::names().float_ || s == zov::outlets::names().list;
    bool matched = false;
    for (long i = x->count - 1; i >= 0; --i) {
        if (x->entries[i].selector != s)
            continue;
        matched = true;
        if (plain)
            sendUnchanged(x->entries[i].out, s, argc, argv);
        else
            sendArguments(x->entries[i].out, argc, argv);
    }
    if (!matched)
        sendUnchanged(x->unmatched, s, argc, argv);
}

void messfiltBang(t_messfilt *x) { messfiltFilter(x, zov::outlets::names().bang, 0, nullptr); }

void messfiltInt(t_messfilt *x, t_atom_long n)
{
    t_atom a = zov::longAtom(n);
    messfiltFilter(x, zov::outlets::names().int_, 1, &a);
}

void messfiltFloat(t_messfilt *x, double f)
{
    t_atom a = zov::floatAtom(f);
    messfiltFilter(x, zov::outlets::names().float_, 1, &a);
}

// The incoming selector is replaced by "list", so the entry "list" matches whatever selector the
// caller passed.
void messfiltList(t_messfilt *x, t_symbol *, long argc, t_atom *argv) { messfiltFilter(x, zov::outlets::names().list, argc, argv); }

void messfiltAnything(t_messfilt *x, t_symbol *s, long argc, t_atom *argv) { messfiltFilter(x, s, argc, argv); }

void messfiltAssist(t_messfilt *x, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET)
        assistText(s, "Message to be Routed");
    else if (a >= 0 && a < x->count)
        assistText(s, "Message Arguments if Message is %s", x->entries[a].selector->s_name);
    else if (a == x->count)
        assistText(s, "Input Message if Message Doesn\u2019t Match");
}

} // namespace

// Returns 0 for no match, 1 for an equal value and 2 when the pattern "list" accepts a leading
// number. Callers must keep 1 and 2 apart, because only 1 allows the first atom to be dropped.
extern "C" long route_matchatom(const t_atom *pattern, const t_atom *input)
{
    if (!pattern || !input)
        return 0;
    bool number = input->a_type == ATOM_LONG || input->a_type == ATOM_FLOAT;
    switch (pattern->a_type) {
    case ATOM_LONG:
        if (input->a_type == ATOM_LONG)
            return input->a_w.w_long == pattern->a_w.w_long;
        // The integer is rounded to single precision before the comparison, so the pattern
        // 16777217 matches the input 16777216.0. The float pattern below treats an integer input
        // the same way.
        if (input->a_type == ATOM_FLOAT)
            return input->a_w.w_float == static_cast<double>(static_cast<float>(pattern->a_w.w_long));
        return 0;
    case ATOM_FLOAT:
        if (input->a_type == ATOM_LONG)
            return static_cast<double>(static_cast<float>(input->a_w.w_long)) == pattern->a_w.w_float;
        if (input->a_type == ATOM_FLOAT)
            return input->a_w.w_float == pattern->a_w.w_float;
        return 0;
    case ATOM_SYMBOL:
        // Only a number in front counts as a plain list; a symbol in front must equal the pattern
        // itself.
        if (pattern->a_w.w_sym == zov::outlets::names().list && number)
            return 2;
        return input->a_type == ATOM_SYMBOL && input->a_w.w_sym == pattern->a_w.w_sym;
    default:
        return 0;
    }
}

extern "C" void *route_new(t_symbol *s, long argc, t_atom *argv)
{
    if (!g_routeClass)
        return nullptr;
    t_atom zero = zov::longAtom(0);
    // Without arguments there is one entry, the integer 0. The local atom is copied into the table
    // before this function returns, so no pointer to it remains.
    if (argc <= 0 || !argv) {
        argc = 1;
        argv = &zero;
    }
    auto *entries = reinterpret_cast<RouteEntry *>(sysmem_newptrclear(sizeof(RouteEntry) * argc));
    if (!entries)
        return nullptr;
    auto *x = static_cast<t_route *>(object_alloc(g_routeClass));
    if (!x) {
        sysmem_freeptr(entries);
        return nullptr;
    }
    x->count = argc;
    // From here the object owns the table, and a later failure must go through object_free rather
    // than free the table directly.
    x->entries = entries;
    x->pass = s == gensym("routepass");
    x->proxies = makeProxies(&x->ob, argc, &x->inletnum);
    // A new outlet is placed to the left of the earlier ones, so the unmatched outlet is made
    // first and the entries follow from last to first.
    x->unmatched = outlet_new(x, nullptr);
    for (long i = argc - 1; i >= 0; --i) {
        entries[i].match = argv[i];
        entries[i].out = outlet_new(x, nullptr);
    }
    // Tested only once count and entries are in place, since object_free runs routeFree, which
    // reads them.
    if (!x->proxies) {
        object_free(x);
        return nullptr;
    }
    return x;
}

extern "C" void *messfilt_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_messfiltClass)
        return nullptr;
    auto *x = static_cast<t_messfilt *>(object_alloc(g_messfiltClass));
    if (!x)
        return nullptr;
    // Arguments past the tenth are ignored: 12 arguments give 10 entries. With none, every message
    // goes to the unmatched outlet.
    x->count = argv ? std::clamp(argc, 0L, static_cast<long>(MESSFILT_MAX)) : 0;
    x->unmatched = outlet_new(x, nullptr);
    for (long i = x->count - 1; i >= 0; --i) {
        // An argument that is not a symbol still takes its entry and outlet, under the empty
        // symbol, so the later outlets keep their positions: foo 3 bar gives outlets 0, 1 and 2.
        x->entries[i].selector = argv[i].a_type == ATOM_SYMBOL && argv[i].a_w.w_sym ? argv[i].a_w.w_sym : gensym("");
        x->entries[i].out = outlet_new(x, nullptr);
    }
    return x;
}

extern "C" void route_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("route", asMethod(&route_new), asMethod(&routeFree), sizeof(t_route), nullptr,
                           ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&routeInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&routeList), "list", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&routeFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&routeAnything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&routeBang), "bang", 0);
    class_addmethod(c, asMethod(&routeAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&routeHelpname), "helpname", ATOM_NOTCALLABLE, 0);
    // Both names share this class and constructor; route_new tells them apart by the symbol it is
    // called with.
    g_routeClass = registerBoxClass(c, {"routepass"});

    t_class *m = class_new("messfilt", asMethod(&messfilt_new), nullptr, sizeof(t_messfilt), nullptr, ATOM_VARLIST, 0);
    class_addmethod(m, asMethod(&messfiltBang), "bang", 0);
    class_addmethod(m, asMethod(&messfiltInt), "int", ATOM_LONG, 0);
    class_addmethod(m, asMethod(&messfiltFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(m, asMethod(&messfiltList), "list", ATOM_VARLIST, 0);
    class_addmethod(m, asMethod(&messfiltAnything), "anything", ATOM_VARLIST, 0);
    class_addmethod(m, asMethod(&messfiltAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_messfiltClass = registerBoxClass(m);
}

/* trigger: one input sent out of every outlet, right to left, each outlet converting it to
   the kind its argument names. */
#include <cstring>

#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::objects;

// The constant kinds send their own argument whatever arrives, and Int and Float convert the
// input. What List, Symbol and Pass send depends on the kind of input.
enum class Kind : char { Bang, IntConstant, FloatConstant, SymbolConstant, Int, Float, List, Symbol, Pass };

// Only the value field that belongs to the kind is filled, and the others stay zero. The outlet is
// added by trigger_new once the kind is known.
struct Entry {
    Kind kind;
    t_atom_long i;
    double f;
    t_symbol *s;
    t_outlet *out;
};

struct t_trigger {
    t_object ob;
    long count;
    Entry *entries; /* left to right */
};

t_class *g_triggerClass = nullptr;

/* What arrived: the kind of input decides each entry's output. */
enum class Input { Int, Float, Bang, List, Other };

// Numbers become constants, single letters choose a conversion, and other symbols are sent as they
// stand. For example, "b 7 hello" gives Bang, IntConstant 7 and SymbolConstant hello.
Entry entryFor(const t_atom &a)
{
    Entry e{};
    if (a.a_type == ATOM_LONG) {
        e.kind = Kind::IntConstant;
        e.i = a.a_w.w_long;
        return e;
    }
    if (a.a_type == ATOM_FLOAT) {
        e.kind = Kind::FloatConstant;
        e.f = a.a_w.w_float;
        return e;
    }
    // An atom of another type, or a null symbol, is treated as the empty symbol. So s is never
    // null, and outletType and entryKindText can read its name freely.
    t_symbol *s = a.a_type == ATOM_SYMBOL && a.a_w.w_sym ? a.a_w.w_sym : gensym("");
    const char *name = s->s_name;
    // Only one-character names count as kinds: "i" converts to int, while "int" spelled out is a
    // constant symbol.
    if (name[0] && !name[1]) {
        switch (name[0]) {
        case 'i': e.kind = Kind::Int; return e;
        case 'f': e.kind = Kind::Float; return e;
        case 'l': e.kind = Kind::List; return e;
        case 's': e.kind = Kind::Symbol; return e;
        case 'b': e.kind = Kind::Bang; return e;
        default: break;
        }
    }
    // Just the first two characters are looked at, so "#1" and "#1x" both pass their input
    // through.
    if (name[0] == '#' && name[1] >= '0' && name[1] <= '9') {
        e.kind = Kind::Pass;
        return e;
    }
    e.kind = Kind::SymbolConstant;
    e.s = s;
    return e;
}

// Gives the message type the outlet is declared with. Null leaves it untyped, as List, Symbol and
// Pass need because their output varies with the input. A constant symbol names its own type
// unless it begins with "get".
const char *outletType(const Entry &e)
{
    switch (e.kind) {
    case Kind::Bang: return "bang";
    case Kind::IntConstant:
    case Kind::Int: return "int";
    case Kind::FloatConstant:
    case Kind::Float: return "float";
    case Kind::SymbolConstant: return std::strncmp(e.s->s_name, "get", 3) == 0 ? nullptr : e.s->s_name;
    default: return nullptr;
    }
}

// Works in two stages: the first switch finishes the kinds whose output type is fixed, and the
// second decides for List, Symbol and Pass by what arrived.
void sendEntry(const Entry &e, Input in, t_symbol *s, long argc, t_atom *argv)
{
    static t_symbol *const empty = gensym("");
    static t_symbol *const list = gensym("list");
    // This is null for a bang or a message without arguments. It is read only for Int, Float and
    // List input, where the callers guarantee at least one atom.
    const t_atom *first = argc > 0 ? argv : nullptr;
    short n = shortCount(argc);
    switch (e.kind) {
    case Kind::Bang: outlet_bang(e.out); return;
    case Kind::IntConstant: outlet_int(e.out, e.i); return;
    case Kind::FloatConstant: outlet_float(e.out, e.f); return;
    case Kind::SymbolConstant: outlet_anything(e.out, e.s, 0, nullptr); return;
    // A list gives only its first atom, converted. A bang or any other message gives 0.
    case Kind::Int:
        /* An int into an int outlet, the common fan-out, needs no conversion call. */
        if (in == Input::Int)
            outlet_int(e.out, first->a_w.w_long);
        else
            outlet_int(e.out, in == Input::Float || in == Input::List ? atom_toint(first) : 0);
        return;
    case Kind::Float:
        if (in == Input::Float)
            outlet_float(e.out, first->a_w.w_float);
        else
            outlet_float(e.out, in == Input::Int || in == Input::List ? atom_tofloat(first) : 0.0);
        return;
    case Kind::List:
    case Kind::Symbol:
    case Kind::Pass: break;
    }
    switch (in) {
    case Input::Int:
        // A number is not turned into text for a Symbol entry; the empty symbol goes out in its
        // place.
        if (e.kind == Kind::Symbol)
            outlet_anything(e.out, empty, 0, nullptr);
        else
            outlet_int(e.out, first->a_w.w_long);
        return;
    case Input::Float:
        if (e.kind == Kind::Symbol)
            outlet_anything(e.out, empty, 0, nullptr);
        else
            outlet_float(e.out, first->a_w.w_float);
        return;
    case Input::Bang: outlet_bang(e.out); return;
    case Input::List:
        // The list "3 4" leaves a List entry whole, but a Pass entry sends just the int 3. A
        // Symbol entry, or a Pass entry whose list starts with a symbol, sends all the atoms under
        // the empty symbol.
        if (e.kind == Kind::List)
            outlet_list(e.out, list, n, argv);
        else if (e.kind == Kind::Pass && first->a_type == ATOM_LONG)
            outlet_int(e.out, first->a_w.w_long);
        else if (e.kind == Kind::Pass && first->a_type == ATOM_FLOAT)
            outlet_float(e.out, first->a_w.w_float);
        else
            outlet_anything(e.out, empty, n, argv);
        return;
    // All three remaining kinds forward the message unchanged, selector included.
    case Input::Other: outlet_anything(e.out, s, n, argv); return;
    }
}

void fanOut(t_trigger *x, Input in, t_symbol *s, long argc, t_atom *argv)
{
    // The count runs down because entries are stored left to right and the rightmost outlet must
    // fire first. triggerInt has its own loop, which has to keep the same order.
    for (long i = x->count - 1; i >= 0; --i)
        sendEntry(x->entries[i], in, s, argc, argv);
}

/* sendEntry for an int, the atom made only here. */
[[gnu::noinline]] void sendIntEntry(const Entry &e, t_atom_long n)
{
    // The selector can be null because sendEntry reads s only for Input::Other.
    t_atom a = zov::longAtom(n);
    sendEntry(e, Input::Int, nullptr, 1, &a);
}

/* An int out of an int entry, the common fan-out, is sent without going through the entry's
   kinds, nor making an atom of it. */
void triggerInt(t_trigger *x, t_atom_long n)
{
    const Entry *first = x->entries;
    // The pointer starts one past the last entry and is stepped back before each use, so that
    // position is never read.
    for (const Entry *e = first + x->count; e != first;) {
        --e;
        if (e->kind == Kind::Int)
            outlet_int(e->out, n);
        else
            sendIntEntry(*e, n);
    }
}

void triggerFloat(t_trigger *x, double f)
{
    // A local atom is enough, since every outlet call is made before fanOut returns.
    t_atom a = zov::floatAtom(f);
    fanOut(x, Input::Float, nullptr, 1, &a);
}

void triggerBang(t_trigger *x) { fanOut(x, Input::Bang, nullptr, 0, nullptr); }

void triggerList(t_trigger *x, t_symbol *s, long argc, t_atom *argv)
{
    // An empty list sends nothing at all, constants included. sendEntry relies on this, as it
    // reads the first atom of a list without a check.
    if (argc <= 0 || !argv)
        return;
    fanOut(x, Input::List, s, argc, argv);
}

void triggerAnything(t_trigger *x, t_symbol *s, long argc, t_atom *argv)
{
    fanOut(x, Input::Other, s, argc < 0 ? 0 : argc, argv);
}

// dst must hold ASSIST_STRING_MAX bytes. A constant symbol can be of any length, so it is cut to
// fit.
void entryKindText(const Entry &e, char *dst)
{
    switch (e.kind) {
    case Kind::Pass: std::strcpy(dst, "anything"); return;
    case Kind::SymbolConstant: std::snprintf(dst, ASSIST_STRING_MAX, "%s", e.s->s_name); return;
    case Kind::Int: std::strcpy(dst, "int"); return;
    case Kind::Float: std::strcpy(dst, "float"); return;
    case Kind::Symbol: std::strcpy(dst, "symbol"); return;
    case Kind::List: std::strcpy(dst, "list"); return;
    case Kind::IntConstant: std::snprintf(dst, ASSIST_STRING_MAX, "%lld", static_cast<long long>(e.i)); return;
    case Kind::FloatConstant: std::snprintf(dst, ASSIST_STRING_MAX, "%f", e.f); return;
    case Kind::Bang: std::strcpy(dst, "bang"); return;
    }
}

void triggerAssist(t_trigger *x, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET) {
        assistText(s, "Message to be Fanned to Multiple Outputs");
        return;
    }
    // An outlet number out of range leaves the caller's string as it was.
    if (a < 0 || a >= x->count)
        return;
    char kind[ASSIST_STRING_MAX];
    entryKindText(x->entries[a], kind);
    // The order counts from the right: with three outlets, index 2 shows 1 and index 0 shows 3.
    assistText(s, "Output Order %ld (%s)", x->count - a, kind);
}

void triggerFree(t_trigger *x) { sysmem_freeptr(x->entries); }

} // namespace

extern "C" void *trigger_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_triggerClass)
        return nullptr;
    // With no arguments the box acts as "i i". The array is local to the whole function because
    // argv still points to it in the loop below.
    t_atom defaults[2] = {zov::symbolAtom(gensym("i")), zov::symbolAtom(gensym("i"))};
    if (argc <= 0 || !argv) {
        argc = 2;
        argv = defaults;
    }
    auto *entries = reinterpret_cast<Entry *>(sysmem_newptrclear(sizeof(Entry) * argc));
    if (!entries)
        return nullptr;
    auto *x = static_cast<t_trigger *>(object_alloc(g_triggerClass));
    if (!x) {
        // The entries belong to no object yet, so triggerFree cannot release them.
        sysmem_freeptr(entries);
        return nullptr;
    }
    x->count = argc;
    x->entries = entries;
    // Outlets are made from right to left, so the last one made is the leftmost. entryFor
    // overwrites the whole entry, so the outlet must be stored after it, and its type depends on
    // the kind just found.
    for (long i = argc - 1; i >= 0; --i) {
        entries[i] = entryFor(argv[i]);
        entries[i].out = outlet_new(x, outletType(entries[i]));
    }
    return x;
}

extern "C" void trigger_initclass(void)
{
    t_class *c = class_new("trigger", zov::asMethod(&trigger_new), zov::asMethod(&triggerFree), sizeof(t_trigger),
                           nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&triggerInt), "int", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&triggerFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&triggerList), "list", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&triggerBang), "bang", 0);
    class_addmethod(c, zov::asMethod(&triggerAnything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&triggerAssist), "assist", ATOM_NOTCALLABLE, 0);
    // Until this is set, trigger_new returns null.
    g_triggerClass = registerBoxClass(c, {"t"});
}

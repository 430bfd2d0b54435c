/* accum, change and abs, and atom_compare.

   accum rounds half away from zero and, like every float-to-integer conversion here, saturates,
   NaN giving 0. */
#include "objects/numbers.h"

#include <cmath>

#include "kernel/console.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/inlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::objects;

// A null pointer counts as no number, but the caller must still check argc, since a non-null argv
// may hold no atoms.
bool isNumber(const t_atom *a) { return a && (a->a_type == ATOM_LONG || a->a_type == ATOM_FLOAT); }

/* accum */

struct t_accum {
    t_object ob;
    // Kept as a double even in integer mode, so fractions add up between outputs: 0 plus 0.4 twice
    // is 0.8, which goes out as 1.
    double value;
    // Fixed at creation by the type of the first argument; it picks the output type and how "set"
    // reads its atom.
    char floatMode;
};

t_class *g_accumClass = nullptr;

/* Half away from zero, saturating, NaN 0. */
t_atom_long rounded(double v) { return truncated(v < 0 ? v - 0.5 : v + 0.5); }

// Sends the value without changing it. Rounding is applied only to what is sent, so in integer
// mode a stored -2.5 goes out as -3 and stays -2.5.
void accumBang(t_accum *x)
{
    if (x->floatMode)
        outlet_float(x->ob.o_outlet, x->value);
    else
        outlet_int(x->ob.o_outlet, rounded(x->value));
}

void accumInt(t_accum *x, t_atom_long n)
{
    // A double holds integers exactly only up to 2^53; 9007199254740993 is stored as
    // 9007199254740992.
    x->value = static_cast<double>(n);
    accumBang(x);
}

void accumFloat(t_accum *x, double f)
{
    x->value = f;
    accumBang(x);
}

// Replaces the value without output. In integer mode the atom is read as an integer, so a fraction
// is lost here, whereas accumFloat keeps it. Without arguments the value stays.
void accumSet(t_accum *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return;
    x->value = x->floatMode ? atom_getfloat(argv) : static_cast<double>(atom_getlong(argv));
}

// This and the next two methods change the value silently; the result is heard at the next bang.
void accumAddInt(t_accum *x, t_atom_long n) { x->value += static_cast<double>(n); }
void accumAddFloat(t_accum *x, double f) { x->value += f; }
void accumMultiply(t_accum *x, double f) { x->value *= f; }

void accumAssist(t_accum *, void *, long m, long a, char *s)
{
    if (m == ASSIST_OUTLET)
        assistText(s, " Accumulator Output");
    else if (a == 0)
        assistText(s, " int Sets and Outputs Value, bang Outputs Value");
    else if (a == 1)
        assistText(s, " Add Input to Current Value");
    else
        assistText(s, " Multiplies Current Value by Input");
}

/* change */

enum class ChangeMode : char { Normal, Up, Down };

// Remembers the last number and reports only differences from it. changeInt and changeFloat lead
// to changeTest, which compares, stores and sends; changeSet stores without sending.
struct t_change {
    t_object ob;
    t_atom last;
    // The result of nonZero for last, kept beside it. The two must change together, which is why
    // later updates go through changeStore.
    char lastNonZero;
    // Set when the first creation argument is a float; otherwise incoming floats are truncated
    // before they are compared.
    char floatMode;
    ChangeMode mode;
    t_outlet *toZero;    /* outlet 2 */
    t_outlet *fromZero;  /* outlet 1 */
    t_outlet *out;       /* outlet 0 */
};

t_class *g_changeClass = nullptr;

// Any tag but ATOM_FLOAT is read as an integer, so only number atoms may be passed in. A NaN
// counts as non-zero.
bool nonZero(const t_atom &a) { return a.a_type == ATOM_FLOAT ? a.a_w.w_float != 0 : a.a_w.w_long != 0; }

// Only a symbol of exactly one character, + or -, selects a direction. Null, empty or longer names
// such as "++" give Normal, so a bad name also ends an earlier Up or Down mode.
ChangeMode modeNamed(const t_symbol *s)
{
    if (s && s->s_name[0] && !s->s_name[1]) {
        if (s->s_name[0] == '+')
            return ChangeMode::Up;
        if (s->s_name[0] == '-')
            return ChangeMode::Down;
    }
    return ChangeMode::Normal;
}

void changeStore(t_change *x, const t_atom &a)
{
    x->last = a;
    x->lastNonZero = nonZero(a);
}

/* The new state is stored before anything is sent, so a message sent back in from an outlet
   sees it. */
void changeTest(t_change *x, const t_atom &next)
{
    // Positive when the number rose: from 3 to 5 gives 1, from 5 to 3 gives -1. An integer 3 after
    // a float 3.0 compares equal, so nothing is stored or sent.
    const int direction = static_cast<int>(atom_compare(&next, &x->last));
    if (direction == 0)
        return;
    // Has to be read before changeStore overwrites it, or no transition could be seen.
    const bool wasNonZero = x->lastNonZero;
    changeStore(x, next);
    const bool isNonZero = x->lastNonZero;
    // Outlets fire from right to left, the transition outlets before the main one. In Normal mode,
    // going from 0 to 5 sends 1 from outlet 1 and then 5 from outlet 0; going from 5 to 0 sends 1
    // from outlet 2 and then 0 from outlet 0.
    if (wasNonZero && !isNonZero)
        outlet_int(x->toZero, 1);
    if (!wasNonZero && isNonZero)
        outlet_int(x->fromZero, 1);
    switch (x->mode) {
    case ChangeMode::Normal:
        // The value sent is next, not last, because a message sent back in by the outlets above
        // may already have replaced last.
        if (next.a_type == ATOM_FLOAT)
            outlet_float(x->out, next.a_w.w_float);
        else
            outlet_int(x->out, next.a_w.w_long);
        break;
    case ChangeMode::Up:
        if (direction > 0)
            outlet_int(x->out, 1);
        break;
    case ChangeMode::Down:
        if (direction < 0)
            outlet_int(x->out, -1);
        break;
    }
}

void changeInt(t_change *x, t_atom_long n) { changeTest(x, zov::longAtom(n)); }

// In integer mode the fraction goes before the comparison, so 3.9 after 3.2 is no change: both are
// 3.
void changeFloat(t_change *x, double f)
{
    changeTest(x, x->floatMode ? zov::floatAtom(f) : zov::longAtom(truncated(f)));
}

// Sets the number that later input is compared with, without output and without reporting a
// transition. The atom keeps its own type, and floatMode is not touched. A first argument that is
// not a number is ignored.
void changeSet(t_change *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc >= 1 && isNumber(argv))
        changeStore(x, argv[0]);
}

void changeMode(t_change *x, t_symbol *s) { x->mode = modeNamed(s); }

void changeAssist(t_change *, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET)
        assistText(s, " Repeated to Output if Number Changes");
    else if (a == 0)
        assistText(s, " Number if it Changes");
    else if (a == 1)
        assistText(s, " 1 for Logical Transition from 0 to Non-Zero");
    else
        assistText(s, " 1 for Logical Transition from Non-Zero to 0");
}

/* abs */

struct t_absval {
    t_object ob;
    char floatMode;
};

t_class *g_absClass = nullptr;

void absInt(t_absval *x, t_atom_long n)
{
    if (x->floatMode)
        outlet_float(x->ob.o_outlet, static_cast<float>(std::fabs(static_cast<double>(n))));
    else
        outlet_int(x->ob.o_outlet, magnitude(n));
}

// In integer mode the fraction is dropped before the sign: -2.9 becomes -2 and goes out as 2.
void absFloat(t_absval *x, double f)
{
    if (x->floatMode)
        outlet_float(x->ob.o_outlet, std::fabs(f));
    else
        outlet_int(x->ob.o_outlet, magnitude(truncated(f)));
}

void absAssist(t_absval *, void *, long m, long, char *s)
{
    assistText(s, m == ASSIST_INLET ? " Input for Absolute Value" : " Absolute Value of Input");
}

} // namespace

extern "C" long atom_compare(const t_atom *a, const t_atom *b)
{
    const t_atom zero = zov::longAtom(0);
    if (!a)
        a = &zero;
    if (!b)
        b = &zero;
    // Two integers must not pass through doubles: 9007199254740993 and 9007199254740992 would
    // become the same double and compare equal, while here the result is 1.
    if (a->a_type == ATOM_LONG && b->a_type == ATOM_LONG)
        return a->a_w.w_long > b->a_w.w_long ? 1 : a->a_w.w_long < b->a_w.w_long ? -1 : 0;
    const double x = atom_getfloat(a);
    const double y = atom_getfloat(b);
    // Both tests are false when either side is a NaN, which is how such a pair ends up as 0.
    return x > y ? 1 : x < y ? -1 : 0;
}

// The first argument gives both the starting value and the mode: "accum 2." works in floats,
// "accum 2" in integers, and no argument means integer 0.
extern "C" void *accum_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_accumClass)
        return nullptr;
    if (!argv)
        argc = 0;
    // Refused before the object is allocated, so there is nothing to free on this path.
    if (argc >= 1 && !isNumber(argv)) {
        error("accum: bad input arg");
        return nullptr;
    }
    auto *x = static_cast<t_accum *>(object_alloc(g_accumClass));
    if (!x)
        return nullptr;
    x->floatMode = argc >= 1 && argv[0].a_type == ATOM_FLOAT;
    x->value = argc >= 1 ? atom_getfloat(argv) : 0;
    // Inlets are made from right to left: the multiplying inlet first, then the adding one, whose
    // messages arrive as "ft1" or "in1" depending on the mode.
    inlet4(x, x, "float", "in2");
    if (x->floatMode)
        floatin(x, 1);
    else
        intin(x, 1);
    // Left untyped because accumBang sends a float or an int depending on floatMode.
    outlet_new(x, nullptr);
    return x;
}

extern "C" void accum_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("accum", asMethod(&accum_new), nullptr, sizeof(t_accum), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&accumBang), "bang", 0);
    class_addmethod(c, asMethod(&accumSet), "set", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&accumInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&accumFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&accumAddInt), "in1", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&accumAddFloat), "ft1", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&accumMultiply), "in2", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&accumAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdinletinfo), "inletinfo", ATOM_NOTCALLABLE, 0);
    // Until this is assigned accum_new answers null, so this function has to run before the first
    // object is made.
    g_accumClass = registerBoxClass(c);
}

extern "C" void *change_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_changeClass)
        return nullptr;
    auto *x = static_cast<t_change *>(object_alloc(g_changeClass));
    if (!x)
        return nullptr;
    if (!argv)
        argc = 0;
    // Index of the argument that may name the mode: 1 after a leading number, 0 without one. Thus
    // "change 0. +" is a float object in Up mode, and "change +" an integer one starting from 0.
    long next = 0;
    x->last = zov::longAtom(0);
    if (argc >= 1 && isNumber(argv)) {
        x->last = argv[0];
        x->floatMode = argv[0].a_type == ATOM_FLOAT;
        next = 1;
    }
    x->lastNonZero = nonZero(x->last);
    x->mode = argc > next && argv[next].a_type == ATOM_SYMBOL ? modeNamed(argv[next].a_w.w_sym) : ChangeMode::Normal;
    // Created from right to left, so the outlet made last becomes the leftmost, outlet 0.
    x->toZero = outlet_new(x, "int");
    x->fromZero = outlet_new(x, "int");
    x->out = outlet_new(x, nullptr);
    return x;
}

extern "C" void change_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("change", asMethod(&change_new), nullptr, sizeof(t_change), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&changeInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&changeFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&changeSet), "set", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&changeMode), "mode", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, asMethod(&changeAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_changeClass = registerBoxClass(c);
}

extern "C" void *absval_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_absClass)
        return nullptr;
    auto *x = static_cast<t_absval *>(object_alloc(g_absClass));
    if (!x)
        return nullptr;
    // Only the argument's type matters; its value is never used.
    x->floatMode = argc >= 1 && argv && argv[0].a_type == ATOM_FLOAT;
    outlet_new(x, nullptr);
    return x;
}

extern "C" void absval_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("abs", asMethod(&absval_new), nullptr, sizeof(t_absval), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&absInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&absFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&absAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_absClass = registerBoxClass(c);
}

/* float ("f") and swap/fswap, made only by the object maker; stripnote; bangbang ("b").

   float and swap/fswap are built on first use by c_real and c_swap. */
#include <algorithm>

#include "kernel/classicclass.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/inlets.h"
#include "messaging/outletnames.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/numbers.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::objects;

/* float */

struct t_real {
    t_object ob;
    // Shared by the inlets and by realSend; storing alone sends nothing, and realBang puts it out.
    double value;
};

t_class *g_realClass = nullptr;

void realBang(t_real *x) { outlet_float(x->ob.o_outlet, x->value); }

// Stores before sending, so a message fed back from the outlet already finds the new value.
void realFloat(t_real *x, double f)
{
    x->value = f;
    realBang(x);
}

void realInt(t_real *x, t_atom_long n) { realFloat(x, static_cast<double>(n)); }

// Serves both the right inlet and the "set" message: the value waits for the next bang or send.
void realSet(t_real *x, double f) { x->value = f; }

// Optionally takes a new value from the second argument, then delivers the stored value to the
// named object as a float message. "send foo 5" stores 5 and sends 5.0 to foo; "send foo" sends
// what is already stored.
void realSend(t_real *x, t_symbol *, long argc, t_atom *argv)
{
    bool named = false;
    t_object *target = sendTarget(&x->ob, argc, argv, &named);
    // Tests named rather than target: with a proper name that nothing is bound to, the new value
    // is still stored below and only the delivery is left out.
    if (!named)
        return;
    if (argc >= 2 && argv[1].a_type == ATOM_LONG)
        x->value = static_cast<float>(argv[1].a_w.w_long);
    else if (argc >= 2 && argv[1].a_type == ATOM_FLOAT)
        x->value = argv[1].a_w.w_float;
    if (!target)
        return;
    t_atom value = zov::floatAtom(x->value);
    typedmess(target, zov::outlets::names().float_, 1, &value);
}

void realAssist(t_real *, void *, long m, long a, char *s)
{
    if (m == ASSIST_OUTLET)
        assistText(s, " Value");
    else
        assistText(s, a == 0 ? " bang Outputs Value, int Sets and Outputs Value" : " Set Value Without Output");
}

/* swap, fswap */

struct t_swap {
    t_object ob;
    t_atom left;  /* an integer for swap, a float for fswap */
    t_atom right;
    // Tells fswap from swap, as both are instances of the same class. It governs only the left
    // value; the right one keeps the type it arrived with.
    char floatLeft;
    t_outlet *leftOut;
    t_outlet *rightOut;
};

t_class *g_swapClass = nullptr;

// Chooses the message by the atom's tag and reads anything but a float as an integer, so left and
// right must hold number atoms from creation on.
void sendAtom(t_outlet *out, const t_atom &a)
{
    if (a.a_type == ATOM_FLOAT)
        outlet_float(out, a.a_w.w_float);
    else
        outlet_int(out, a.a_w.w_long);
}

// Crosses the values, right outlet first: with 3 on the left and 7 on the right, 3 leaves the
// right outlet and then 7 the left one.
void swapBang(t_swap *x)
{
    sendAtom(x->rightOut, x->left);
    sendAtom(x->leftOut, x->right);
}

void swapFloat(t_swap *x, double f)
{
    x->left = x->floatLeft ? zov::floatAtom(f) : zov::longAtom(truncated(f));
    swapBang(x);
}

void swapInt(t_swap *x, t_atom_long n)
{
    x->left = x->floatLeft ? zov::floatAtom(static_cast<double>(n)) : zov::longAtom(n);
    swapBang(x);
}

// Storing on the right causes no output, and the type follows the latest message: an int after a
// float makes the left outlet send ints again.
void swapRightInt(t_swap *x, t_atom_long n) { x->right = zov::longAtom(n); }
void swapRightFloat(t_swap *x, double f) { x->right = zov::floatAtom(f); }

void swapAssist(t_swap *, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET)
        assistText(s, a == 0 ? " Sets Value for Right Outlet, Causes Output" : " Sets Value for Left Outlet");
    else
        assistText(s, a == 0 ? " Value From Right Inlet" : " Value From Left Inlet");
}

// Common constructor of swap and fswap. The one argument used is the right value; the left starts
// at zero in the type floatLeft asks for.
void *makeSwap(long argc, t_atom *argv, bool floatLeft)
{
    if (!argv)
        argc = 0;
    auto *x = static_cast<t_swap *>(box_obj_new(&g_swapClass, zov::asMethod(&c_swap)));
    if (!x)
        return nullptr;
    // Only a warning: the object is still made and the surplus arguments are ignored.
    if (argc >= 2)
        object_warn(&x->ob, "swap: too many arguments");
    x->floatLeft = floatLeft;
    x->left = floatLeft ? zov::floatAtom(0) : zov::longAtom(0);
    if (argc >= 1 && argv[0].a_type == ATOM_FLOAT)
        x->right = argv[0];
    else
        x->right = zov::longAtom(argc >= 1 && argv[0].a_type == ATOM_LONG ? argv[0].a_w.w_long : 0);
    // The right inlet takes the type of the starting value, so its messages arrive as "ft1" or
    // "in1"; the class has a method for each.
    if (x->right.a_type == ATOM_FLOAT)
        floatin(x, 1);
    else
        intin(x, 1);
    // The right outlet is made first because outlets are added from right to left.
    x->rightOut = outlet_new(x, nullptr);
    x->leftOut = outlet_new(x, nullptr);
    return x;
}

/* stripnote */

struct t_stripnote {
    t_object ob;
    // Set silently from the right inlet and reused for each following pitch until replaced.
    t_atom_long velocity;
    t_outlet *pitchOut;
    t_outlet *velocityOut;
};

t_class *g_stripnoteClass = nullptr;

// Passes a pitch on only while the stored velocity is not 0. After velocity 100, pitch 60 sends
// 100 and then 60; after velocity 0 it sends nothing. The velocity must therefore arrive before
// its pitch.
void stripnoteInt(t_stripnote *x, t_atom_long pitch)
{
    if (x->velocity == 0)
        return;
    // Velocity leaves before pitch, so a receiver that acts on the pitch already has the velocity
    // that belongs to it.
    outlet_int(x->velocityOut, x->velocity);
    outlet_int(x->pitchOut, pitch);
}

void stripnoteFloat(t_stripnote *x, double f) { stripnoteInt(x, truncated(f)); }
void stripnoteVelocity(t_stripnote *x, t_atom_long v) { x->velocity = v; }
// Truncation can silence notes: a velocity of 0.9 is stored as 0.
void stripnoteFloatVelocity(t_stripnote *x, double v) { x->velocity = truncated(v); }

void stripnoteAssist(t_stripnote *, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET)
        assistText(s, a == 0 ? " Pitch (from notein Left Outlet)" : " Velocity (from notein Velocity Outlet)");
    else
        assistText(s, a == 0 ? " Pitch" : " Velocity if Note-on Message");
}

/* bangbang */

enum { BANGBANG_MAX = 40 };

struct t_bangbang {
    t_object ob;
    // Between 1 and BANGBANG_MAX after creation; the loops over outs rely on that bound.
    long count;
    t_outlet *outs[BANGBANG_MAX]; /* from the left */
};

t_class *g_bangbangClass = nullptr;

// Fires from right to left: with three outlets, outs[2], outs[1], then outs[0].
void bangbangBang(t_bangbang *x)
{
    for (long i = x->count - 1; i >= 0; --i)
        outlet_bang(x->outs[i]);
}

// This and the next two methods ignore what arrived; the message itself is the trigger.
void bangbangInt(t_bangbang *x, t_atom_long) { bangbangBang(x); }
void bangbangFloat(t_bangbang *x, double) { bangbangBang(x); }
void bangbangAny(t_bangbang *x, t_symbol *, long, t_atom *) { bangbangBang(x); }

void bangbangAssist(t_bangbang *x, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET)
        assistText(s, "Any Message, Repeated as One or More bangs");
    else if (a == x->count - 1)
        assistText(s, "First bang Output");
    else if (a == 0)
        assistText(s, "Last bang Output");
    else
        assistText(s, "bang Output After Right Outlet");
}

} // namespace

extern "C" void c_real(void)
{
    using zov::asMethod;
    // The c_addmess calls take no class argument and add to the class begun here, so c_new has to
    // come first.
    c_new(gensym("float"), nullptr, sizeof(t_real), 0, 0);
    c_addmess(asMethod(&realBang), gensym("bang"), 0);
    c_addmess(asMethod(&realInt), gensym("int"), ATOM_LONG, 0);
    c_addmess(asMethod(&realFloat), gensym("float"), ATOM_FLOAT, 0);
    c_addmess(asMethod(&realSet), gensym("in1"), ATOM_FLOAT, 0);
    c_addmess(asMethod(&realSet), gensym("set"), ATOM_FLOAT, 0);
    c_addmess(asMethod(&realSend), gensym("send"), ATOM_VARLIST, 0);
    c_addmess(asMethod(&realAssist), gensym("assist"), ATOM_NOTCALLABLE, 0);
}

// Passes c_real along with the address of the class pointer, so the class can be built when the
// first float object is made.
extern "C" void *real_new(double f)
{
    auto *x = static_cast<t_real *>(box_obj_new(&g_realClass, zov::asMethod(&c_real)));
    if (!x)
        return nullptr;
    x->value = f;
    // Floats arriving at the right inlet come in as "in1", which c_real ties to realSet, so they
    // are stored without output.
    inlet4(x, x, "float", "in1");
    floatout(x);
    return x;
}

extern "C" void c_swap(void)
{
    using zov::asMethod;
    c_new(gensym("swap"), nullptr, sizeof(t_swap), 0, 0);
    c_addmess(asMethod(&swapBang), gensym("bang"), 0);
    c_addmess(asMethod(&swapInt), gensym("int"), ATOM_LONG, 0);
    c_addmess(asMethod(&swapFloat), gensym("float"), ATOM_FLOAT, 0);
    c_addmess(asMethod(&swapRightInt), gensym("in1"), ATOM_LONG, 0);
    c_addmess(asMethod(&swapRightFloat), gensym("ft1"), ATOM_FLOAT, 0);
    c_addmess(asMethod(&swapAssist), gensym("assist"), ATOM_NOTCALLABLE, 0);
}

// Both constructors share makeSwap and the class from c_swap; the flag is the whole difference
// between them.
extern "C" void *swap_new(t_symbol *, long argc, t_atom *argv) { return makeSwap(argc, argv, false); }

extern "C" void *fswap_new(t_symbol *, long argc, t_atom *argv) { return makeSwap(argc, argv, true); }

extern "C" void *stripnote_new(void)
{
    if (!g_stripnoteClass)
        return nullptr;
    auto *x = static_cast<t_stripnote *>(object_alloc(g_stripnoteClass));
    if (!x)
        return nullptr;
    intin(x, 1);
    // Made before pitchOut so that velocity ends up as the right outlet and pitch as the left.
    x->velocityOut = intout(x);
    x->pitchOut = intout(x);
    return x;
}

extern "C" void stripnote_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("stripnote", asMethod(&stripnote_new), nullptr, sizeof(t_stripnote), nullptr, 0);
    class_addmethod(c, asMethod(&stripnoteInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&stripnoteFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&stripnoteVelocity), "in1", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&stripnoteFloatVelocity), "ft1", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&stripnoteAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdinletinfo), "inletinfo", ATOM_NOTCALLABLE, 0);
    g_stripnoteClass = registerBoxClass(c);
}

extern "C" void *bangbang_new(long count)
{
    if (!g_bangbangClass)
        return nullptr;
    auto *x = static_cast<t_bangbang *>(object_alloc(g_bangbangClass));
    if (!x)
        return nullptr;
    // Anything below 1 gives two outlets, and larger counts stop at the array's size: 0 gives 2, 1
    // gives 1, 100 gives 40.
    x->count = count < 1 ? 2 : std::min<long>(count, BANGBANG_MAX);
    // Created from the right, so that outs[0] is the leftmost outlet and the index matches the
    // outlet number bangbangAssist is asked about.
    for (long i = x->count - 1; i >= 0; --i)
        x->outs[i] = bangout(x);
    return x;
}

extern "C" void bangbang_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("bangbang", asMethod(&bangbang_new), nullptr, sizeof(t_bangbang), nullptr, ATOM_LONG_OPT, 0);
    class_addmethod(c, asMethod(&bangbangBang), "bang", 0);
    class_addmethod(c, asMethod(&bangbangInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&bangbangFloat), "float", ATOM_FLOAT, 0);
    // Catches messages that have no method of their own, so those also come out as bangs.
    class_addmethod(c, asMethod(&bangbangAny), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&bangbangAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_bangbangClass = registerBoxClass(c, {"b"});
}

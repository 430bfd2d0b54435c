/* The "setclock" box: its arguments, inlets, outlet and messages over the time layer's
   setclock (time/setclock.h). The class is set up by the classic maker when the first
   setclock is made. */
#include "kernel/classicclass.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"
#include "time/setclock.h"

namespace {

using namespace zov::objects;
using namespace zov::time;

t_class *g_setclockClass = nullptr;

// Ints and floats share setclockNumber; a double holds whole numbers exactly up to 2^53, so larger
// ints may be rounded here.
void setclockInt(t_setclock *x, t_atom_long n) { setclockNumber(x, static_cast<double>(n)); }
void setclockFloat(t_setclock *x, double f) { setclockNumber(x, f); }
void setclockFt1(t_setclock *x, double f) { setclockInterval(x, f); }
void setclockSetMessage(t_setclock *x, double f) { setclockSet(x, f); }
void setclockResetMessage(t_setclock *x, double f) { setclockReset(x, f); }
void setclockClockMessage(t_setclock *x, t_symbol *s) { setclockClock(x, s); }
void setclockDblclickMessage(t_setclock *x) { setclockDblclick(x); }

// The bang asks setclockBangTime for the time and sends it only when that answers true. The local
// starts uninitialised, so it must not be read after a false answer.
void setclockBang(t_setclock *x)
{
    double time;
    if (setclockBangTime(x, &time))
        outlet_float(static_cast<t_outlet *>(x->outlet), time);
}

// This and the two methods below let a caller schedule or cancel its own clock c against this
// setclock. They pass on the embedded object, &x->ob, rather than the whole struct.
void setclockDelayMessage(t_setclock *x, t_clock *c, t_atom_long delay) { setclock_delay(&x->ob, c, delay); }
void setclockFdelayMessage(t_setclock *x, t_clock *c, double delay) { setclock_fdelay(&x->ob, c, delay); }
void setclockUnsetMessage(t_setclock *x, t_clock *c) { setclock_unset(&x->ob, c); }

void setclockAssist(t_setclock *, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET)
        assistText(s, a == 0 ? " Time Values or Adjustments" : " Time Update Interval");
    else
        assistText(s, " Current Time of Clock (bang Message)");
}

void setclockFreeMessage(t_setclock *x) { setclockFree(x); }

void setclockSetup()
{
    using zov::asMethod;
    c_new(gensym("setclock"), asMethod(&setclockFreeMessage), sizeof(t_setclock), 0, 0);
    c_addmess(asMethod(&setclockInt), gensym("int"), ATOM_LONG, 0);
    c_addmess(asMethod(&setclockFloat), gensym("float"), ATOM_FLOAT, 0);
    // A float in the inlet made by floatin(x, 1) arrives as "ft1", so this name has to match the
    // number given in setclock_new.
    c_addmess(asMethod(&setclockFt1), gensym("ft1"), ATOM_FLOAT, 0);
    c_addmess(asMethod(&setclockSetMessage), gensym("set"), ATOM_FLOAT, 0);
    c_addmess(asMethod(&setclockResetMessage), gensym("reset"), ATOM_FLOAT_OPT, 0);
    c_addmess(asMethod(&setclockBang), gensym("bang"), 0);
    c_addmess(asMethod(&setclockClockMessage), gensym("clock"), ATOM_SYMBOL_OPT, 0);
    c_addmess(asMethod(&setclockDblclickMessage), gensym("dblclick"), ATOM_NOTCALLABLE, 0);
    // A t_clock pointer cannot be written as a message argument, hence ATOM_NOTCALLABLE: code
    // calls this method directly, with its C arguments.
    c_addmess(asMethod(&setclockDelayMessage), gensym("delay"), ATOM_NOTCALLABLE, 0);
    c_addmess(asMethod(&setclockFdelayMessage), gensym("fdelay"), ATOM_NOTCALLABLE, 0);
    c_addmess(asMethod(&setclockUnsetMessage), gensym("unset"), ATOM_NOTCALLABLE, 0);
    c_addmess(asMethod(&setclockAssist), gensym("assist"), ATOM_NOTCALLABLE, 0);
}

} // namespace

extern "C" void *setclock_new(t_symbol *, long argc, t_atom *argv)
{
    // The name is required and must be a symbol. This is checked before anything is allocated, so
    // bad arguments need no cleanup. The object bound to "#B" reports the error only while it is
    // live.
    if (argc < 1 || !argv || argv[0].a_type != ATOM_SYMBOL || !argv[0].a_w.w_sym) {
        t_object *reporter = static_cast<t_object *>(gensym("#B")->s_thing);
        if (reporter && zov::objects::liveObject(reporter))
            object_error(reporter, "setclock: bad arguments");
        else
            error("setclock: bad arguments");
        return nullptr;
    }
    // Optional arguments are read by position. "setclock foo mul 2" gives mode mul and factor 2.0,
    // but "setclock foo 2" gives pass and 1.0, because the 2 stands in the mode's place and is not
    // a symbol.
    t_symbol *mode = argc > 1 && argv[1].a_type == ATOM_SYMBOL ? argv[1].a_w.w_sym : gensym("pass");
    double factor = 1.0;
    if (argc > 2 && (argv[2].a_type == ATOM_LONG || argv[2].a_type == ATOM_FLOAT))
        factor = atom_getfloat(argv + 2);
    auto *x = static_cast<t_setclock *>(box_obj_new(&g_setclockClass, zov::asMethod(&setclockSetup)));
    if (!x)
        return nullptr;
    x->outlet = outlet_new(x, nullptr);
    floatin(x, 1);
    setclockInit(x, argv[0].a_w.w_sym, mode, factor);
    return x;
}

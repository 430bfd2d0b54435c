/* How a parameter hands its value to its owner: the value path under the parameter's lock and
   the event contexts that keep the owner's answer from starting a second hand-over; the
   automation and modulation ramps advanced by ticks from any thread; the speed limit; and
   the move to the main thread through the defer element, at most one pending at a time.
   The output path allocates nothing. */
#include <algorithm>
#include <cmath>

#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/notify.h"
#include "object/objects.h"
#include "parameters/paraminternal.h"

using namespace zov::parameters;

namespace zov::parameters {
bool storedValueRule(t_param_object *x);
}

namespace {

/* One ramp step: the ramp's value moves by step per millisecond of elapsed time, the whole
   step at once when no time has passed or nothing of the ramp is left. */
void advanceRamp(double *value, double *step, double *time, double *rest, double now)
{
    const double el = now - *time;
    double u = 0;
    if (el > 0 && (u = std::min(el, *rest)) != 0) {
        *value += *step * u;
    } else {
        *value += *step;
        u = 0;
    }
    *rest -= u;
    *time = now;
    if (*rest <= 0)
        *step = 0;
}

double limited(double v, double lo, double hi) { return !(v > lo) ? lo : std::min(v, hi); }

} // namespace

extern "C" {

void param_object_parameter_lval_setter(t_param_object *x, double v)
{
    if (x->type >= PARAM_TYPE_BLOB || !x->owner || !x->valueattr)
        return;
    const long state = param_get_setting_state(x);
    if (state == 2 || state == 3)
        return;
    Locked lock(x);
    const double c = param_object_parameter_do_lval_set(x, v);
    const double r = param_object_linear2real(x, c);
    x->lastreal = r;
    t_eventcontext *mine =
        eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, PARAM_CONTEXT_OUTPUT, 0, reinterpret_cast<t_object *>(x));
    object_attr_setfloat(x->owner, names().valueof, r);
    // The owner's value attribute ends the context; one that did not (no such attribute, a
    // setter that failed early) must not leave this thread marked as handing over.
    if (mine && eventcontext_get() == mine)
        eventcontext_end();
}

void param_object_parameter_setlval(t_param_object *x, double v)
{
    {
        Locked lock(x);
        if (!x->owner || !x->ready)
            return;
    }
    param_object_parameter_lval_setter(x, v);
    const Names &n = names();
    object_notify(x, n.attr_modified, object_attr_get(reinterpret_cast<t_object *>(x), n.lval));
    object_notify(x, n.attr_modified, object_attr_get(reinterpret_cast<t_object *>(x), n.mval));
}

t_zov_err param_object_parameter_lval_set(t_param_object *x, void *, long ac, t_atom *av)
{
    double v = 0;
    bool ready = false;
    {
        Locked lock(x);
        ready = x->ready;
    }
    if (x->owner && ready && ac > 0 && atomNumber(av, &v))
        param_object_parameter_lval_setter(x, v);
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_lval_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    if (x->owner && x->valueattr && object_attr_get(x->valueattr, names().lval))
        return object_attr_getvalueof(x->valueattr, names().lval, ac, av);
    char alloced = 0;
    if (atom_alloc(ac, av, &alloced) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setfloat(*av, x->lval);
    return ZOV_ERR_NONE;
}

void param_object_parameter_setblobval(t_param_object *x, long ac, t_atom *av)
{
    if (!storedValueRule(x))
        return;
    t_atomarray *made = nullptr;
    if (ac > 0 && av) {
        made = atomarray_new(0, nullptr);
        if (!made)
            return;
        atomarray_flags(made, ATOMARRAY_FLAG_FREECHILDREN);
        for (long i = 0; i < ac; ++i) {
            t_atom a;
            parameter_atom_fix_objects(av + i, &a, 0);
            atomarray_appendatom(made, &a);
        }
    }
    t_atomarray *old = x->storedval;
    x->storedval = made;
    if (old)
        object_free(old);
}

void param_object_tick(t_param_object *x, long force, double now)
{
    Locked lock(x);
    if (!x->ready || __atomic_load_n(&x->outdepth, __ATOMIC_ACQUIRE) != 0)
        return;
    double dt = now - x->lastouttime;
    if (dt == 0 && !force)
        return;
    if (saturate(dt) < 0)
        x->lastouttime = 0;
    if (x->slclock)
        clock_unset(x->slclock);
    const bool autoRamp = x->autostep != 0;
    const bool modRamp = x->modstep != 0;
    if (autoRamp) {
        advanceRamp(&x->autoval, &x->autostep, &x->autotime, &x->autorest, now);
        x->changed = 1;
    }
    if (modRamp) {
        advanceRamp(&x->modval, &x->modstep, &x->modtime, &x->modrest, now);
        x->changed = 1;
    }
    if (!autoRamp && !modRamp && !force && !x->changed)
        return;
    if (!x->nonotify) {
        if (x->speedlim > dt) {
            if (x->slclock)
                clock_fdelay(x->slclock, x->speedlim - dt);
            return;
        }
        if (x->defer && !systhread_ismainthread()) {
            int32_t expected = 0;
            if (__atomic_compare_exchange_n(&x->pending, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                qelem_set(x->deferq);
            return;
        }
    }
    param_object_tick_finish(x, now);
}

void param_object_tick_finish(t_param_object *x, double now)
{
    Locked lock(x);
    x->lastouttime = now;
    const double a = x->autoval, m = x->modval, lo = x->lmin, hi = x->lmax;
    double out = a;
    switch (x->modmode) {
    case PARAM_MOD_UNIPOLAR: out = lo * (0.5 - m / 2) + a * (0.5 + m / 2); break;
    case PARAM_MOD_BIPOLAR: out = limited((lo + hi) / 2 >= a ? a + (a - lo) * m : a + (hi - a) * m, lo, hi); break;
    case PARAM_MOD_ADDITIVE: out = limited(a + (hi - lo) * 0.5 * m, lo, hi); break;
    case PARAM_MOD_ABSOLUTE: out = limited(a + m, lo, hi); break;
    default: break;
    }
    __atomic_add_fetch(&x->outdepth, 1, __ATOMIC_ACQ_REL);
    param_object_parameter_setlval(x, out);
    __atomic_sub_fetch(&x->outdepth, 1, __ATOMIC_ACQ_REL);
    x->changed = 0;
}

void param_object_slclock(t_param_object *x)
{
    if (x->defer)
        qelem_set(x->deferq);
    else
        param_object_deferq(x);
}

void param_object_deferq(t_param_object *x)
{
    double now = 0;
    object_getftime(reinterpret_cast<t_object *>(x), &now);
    param_object_tick_finish(x, now);
    int32_t pending = __atomic_load_n(&x->pending, __ATOMIC_ACQUIRE);
    while (pending >= 1 &&
           !__atomic_compare_exchange_n(&x->pending, &pending, pending - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    }
}

void param_object_get_automation_state(t_param_object *x)
{
    t_object *device = nullptr;
    if (!x->owner || x->index < 0 ||
        object_parameter_getplugdevice(reinterpret_cast<t_object *>(x), &device) != ZOV_ERR_NONE || !device)
        return;
    t_atom arg = zov::longAtom(x->index);
    t_atom rv;
    atom_setsym(&rv, names().empty);
    object_method_typed(device, names().getparameterstate, 1, &arg, &rv);
    x->autostate = rv.a_type == ATOM_LONG ? static_cast<int32_t>(atom_getlong(&rv)) : 0;
}

} // extern "C"

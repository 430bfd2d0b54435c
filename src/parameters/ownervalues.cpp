/* An owner's value and its parameter's value kept one. Three roads lead in: the owner changed
   its own value, someone set the owner's `valueof`, or a caller sets the parameter by number;
   each ends in the parameter's value path, which hands the clipped and stepped value back to
   the owner through `valueof`. Event contexts of the parameter class mark which road the
   current thread is on, so that a value never circles between owner and parameter. */
#include <cmath>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "parameters/objectparameter.h"
#include "parameters/paramhub.h"
#include "parameters/paramhubinternal.h"
#include "parameters/paraminternal.h"
#include "time/clocks.h"
#include "time/deferred.h"

using zov::asMethod;
using namespace zov::parameters;

namespace {

struct ValueNames {
    t_symbol *underParameter, *valueof, *enable, *lval, *begingesture, *attr_modified;
};

// The symbols are looked up once, on the first call, and not during static initialisation; C++
// lets just one thread run that initialisation.
const ValueNames &vn()
{
    static const ValueNames n{gensym("_parameter"), gensym("valueof"), gensym("parameter_enable"),
                              gensym("parameter_lval"), gensym("begingesture"), gensym("attr_modified")};
    return n;
}

/* The owner's parameter, but only while the owner carries its value attribute. */
t_param_object *parameterWithValueAttr(t_object *x)
{
    t_object *found = nullptr;
    // A null owner, a failed lookup and an empty slot all end the same way, so callers need to
    // test only the returned pointer.
    if (!x || object_obex_lookup(x, vn().underParameter, &found) != ZOV_ERR_NONE || !found)
        return nullptr;
    auto *p = reinterpret_cast<t_param_object *>(found);
    return p->valueattr ? p : nullptr;
}

// Reads just the first atom of the owner's `valueof`; a failed or empty read gives 0. The atoms
// that the getter hands out belong to this function, hence the free on the way out.
double ownerValueAsFloat(t_object *x)
{
    long ac = 0;
    t_atom *av = nullptr;
    double v = 0;
    if (object_attr_getvalueof(x, vn().valueof, &ac, &av) == ZOV_ERR_NONE && ac > 0)
        v = atom_getfloat(av);
    sysmem_freeptr(av);
    return v;
}

// Places the current value on a straight line between the ends of the range: with a range of -10
// to 30 and lval 10, the result is 20 / 40 = 0.5.
double normalised(t_param_object *p)
{
    double lo = 0, hi = 0;
    valueRange(p, &lo, &hi);
    // A range of zero width would divide by zero, so it counts as position 0.
    if (hi == lo)
        return 0;
    double lval = 0;
    {
        // The lock covers only the read of lval; the arithmetic works on the local copy.
        Locked lock(p);
        lval = p->lval;
    }
    return (lval - lo) / (hi - lo);
}

void notifyValueAttr(t_param_object *p)
{
    t_object *va = p->valueattr;
    if (va)
        object_notify(p, vn().attr_modified, va);
}

/* -1 when x's parameter mode is off; otherwise 0, and *p its parameter when it has one. */
long enabledParameter(t_object *x, t_param_object **p)
{
    *p = nullptr;
    // A null owner returns 0 with *p null, not -1, so it looks like an owner that merely has no
    // parameter.
    if (!x)
        return 0;
    // The attribute must both exist and be nonzero; an owner without it counts as switched off.
    if (!object_attr_get(x, vn().enable) || !object_attr_getchar(x, vn().enable))
        return -1;
    t_object *found = nullptr;
    if (object_obex_lookup(x, vn().underParameter, &found) == ZOV_ERR_NONE)
        *p = reinterpret_cast<t_param_object *>(found);
    return 0;
}

} // namespace

extern "C" {

// Modes 0 and 3 take *norm as input, modes 1 and 4 take *real, and 3 and 4 also hold back the call
// to the owner. For numeric types the remaining accepted modes only read. After a set, both
// outputs are read again, so the caller sees the value as clipped and stepped, not the one it
// passed in.
long object_parameter_value_set(t_object *x, long mode, double *norm, double *real, char flag)
{
    t_param_object *p = parameterWithValueAttr(x);
    if (!p || !norm || !real)
        return 0;
    const long state = param_get_setting_state(p);
    if (state == 0) {
        // The result may be null here, which object_parameter_uvra_gesture_begin ignores.
        t_object *device = nullptr;
        if (object_parameter_getplugdevice(x, &device) == ZOV_ERR_NONE)
            object_parameter_uvra_gesture_begin(device);
    }
    if (mode > 4)
        return 0;
    p->ownermod_guard = flag != 0;
    p->nonotify = mode == 3 || mode == 4;
    long result = 0;
    // Types beyond PARAM_TYPE_ENUM have no position in a range: *norm becomes 0, and modes 0 and
    // 3, which would need one, return -1.
    if (p->type > PARAM_TYPE_ENUM) {
        if (mode == 1 || mode == 4) {
            if (state != 3)
                object_attr_setfloat(x, vn().valueof, *real);
            *norm = 0;
        } else if (mode == 2) {
            *real = ownerValueAsFloat(x);
            *norm = 0;
        } else {
            result = -1;
        }
    } else if (mode == 0 || mode == 3) {
        // The position is turned into a real value first and then into the linear form that the
        // automation value is stored in.
        const double r = param_object_distance2real(p, *norm);
        // In state 3 nothing is stored: only the conversion is answered, and -1 tells the caller
        // that the set did not happen.
        if (state == 3) {
            *real = r;
            result = -1;
        } else {
            param_object_set_automation_value(p, param_object_real2linear(p, r));
            *real = ownerValueAsFloat(x);
            *norm = normalised(p);
        }
    } else if (mode == 1 || mode == 4) {
        if (state == 3) {
            *norm = param_object_real2distance(p, *real);
            result = -1;
        } else {
            param_object_set_automation_value(p, param_object_real2linear(p, *real));
            *real = ownerValueAsFloat(x);
            *norm = normalised(p);
        }
    } else {
        *norm = normalised(p);
        *real = ownerValueAsFloat(x);
    }
    p->ownermod_guard = 0;
    p->nonotify = 0;
    return result;
}

// Source 0 reads the current value and 1 the automation value. Domain 0 scales it to the range, 2
// converts it to a real value, and others return it in its stored linear form. With a range of 20
// to 120 and a stored 45, domain 0 gives 25 / 100 = 0.25. A missing parameter writes 0 to *out,
// while an unknown source leaves *out untouched.
long object_parameter_value_get(t_object *x, long source, long domain, double *out)
{
    if (!out)
        return 0;
    t_param_object *p = parameterWithValueAttr(x);
    if (!p) {
        *out = 0;
        return 0;
    }
    if (source != 0 && source != 1)
        return 0;
    double v = 0;
    {
        Locked lock(p);
        v = source == 0 ? p->lval : p->autoval;
    }
    if (domain == 0) {
        double lo = 0, hi = 0;
        valueRange(p, &lo, &hi);
        v = hi == lo ? 0 : (v - lo) / (hi - lo);
    } else if (domain == 2) {
        v = param_object_linear2real(p, v);
    }
    *out = v;
    return 0;
}

t_zov_err object_parameter_value_getvalueof(t_object *x, long *count, t_atom **atoms)
{
    if (!x || !count || !atoms)
        return ZOV_ERR_GENERIC;
    // This reads the owner's attribute directly, so it works even when no parameter is attached,
    // unlike the setters below.
    return object_attr_getvalueof(x, vn().valueof, count, atoms);
}

long object_parameter_value_do_setvalueof(t_object *x, long count, t_atom *atoms, long nonotify, char flag)
{
    t_param_object *p = parameterWithValueAttr(x);
    if (!p)
        return 0;
    p->ownermod_guard = flag != 0;
    long result = 0;
    // An empty list for a numeric type also takes the attribute route, since there is no first
    // atom to convert.
    if (p->type <= PARAM_TYPE_ENUM && count > 0 && atoms) {
        double n = 0, r = atom_getfloat(atoms);
        // Quietness has to travel as mode 4, because object_parameter_value_set overwrites
        // p->nonotify from its mode; mode 1 would clear the flag. The normalised result in n is
        // dropped.
        result = object_parameter_value_set(x, nonotify ? 4 : 1, &n, &r, flag);
    } else {
        result = object_attr_setvalueof(x, vn().valueof, count, atoms);
    }
    p->ownermod_guard = 0;
    return result;
}

long object_parameter_value_setvalueof(t_object *x, long count, t_atom *atoms, char flag)
{
    return object_parameter_value_do_setvalueof(x, count, atoms, 0, flag);
}

long object_parameter_value_setvalueof_nonotify(t_object *x, long count, t_atom *atoms, char flag)
{
    t_param_object *p = parameterWithValueAttr(x);
    if (!p)
        return 0;
    // Types that go through the attribute carry no mode, so this flag is how object_valueof_set
    // learns not to call the owner.
    p->nonotify = 1;
    const long result = object_parameter_value_do_setvalueof(x, count, atoms, 1, flag);
    p->nonotify = 0;
    return result;
}

// Reads the value the owner now has and sends it through the same setters as an outside caller, so
// it gets the same clipping and stepping.
long object_parameter_do_value_changed(t_object *x, long nonotify, char flag)
{
    t_param_object *p = parameterWithValueAttr(x);
    if (!p)
        return 0;
    // A file parameter in this host only announces the change; its value is neither read nor set
    // again.
    if (p->type == PARAM_TYPE_FILE && object_parameter_is_in_Uvra(x)) {
        p->ownermod_guard = flag != 0;
        notifyValueAttr(p);
        p->ownermod_guard = 0;
        return 0;
    }
    long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x, vn().valueof, &ac, &av) != ZOV_ERR_NONE || ac <= 0 || !av) {
        sysmem_freeptr(av);
        return 0;
    }
    if (p->ready) {
        t_object *device = nullptr;
        // A device in the middle of restoring a preset gets no gesture, so restored values are not
        // taken for a user's edit.
        if (object_parameter_getplugdevice(x, &device) == ZOV_ERR_NONE && device &&
            !object_parameter_is_in_endrestorepreset(device))
            object_parameter_uvra_gesture_begin(device);
    }
    if (nonotify)
        object_parameter_value_setvalueof_nonotify(x, ac, av, flag);
    else
        object_parameter_value_do_setvalueof(x, ac, av, 0, flag);
    // The atoms stay alive until the setters have returned.
    sysmem_freeptr(av);
    return 0;
}

long object_parameter_value_changed(t_object *x, char flag) { return object_parameter_do_value_changed(x, 0, flag); }

long object_parameter_value_changed_nonotify(t_object *x, char flag)
{
    return object_parameter_do_value_changed(x, 1, flag);
}

// Numeric parameters yield one float atom, whole-number types included. Other types, and
// attributes without a parameter, pass on whatever the owner returns.
t_zov_err object_valueof_get(t_object *owner, t_object *attr, long *count, t_atom **atoms)
{
    if (!attr || !count || !atoms)
        return ZOV_ERR_NONE;
    t_param_object *p = object_parameter_getparameter(attr);
    if (!p || p->type > PARAM_TYPE_ENUM)
        return object_getvalueof_ext(owner, count, atoms, p);
    double v = 0;
    // While nonotify is set the owner has not been handed the new value, so lastreal, stored by
    // object_valueof_set, is the current one.
    if (p->nonotify) {
        Locked lock(p);
        v = p->lastreal;
    } else {
        long ac = 0;
        t_atom *av = nullptr;
        if (object_getvalueof_ext(owner, &ac, &av, p) == ZOV_ERR_NONE && ac > 0 && av)
            v = atom_getfloat(av);
        sysmem_freeptr(av);
    }
    // Rounds towards minus infinity, not towards zero: 2.7 becomes 2 and -0.5 becomes -1.
    if (p->type != PARAM_TYPE_FLOAT)
        v = std::floor(v);
    char alloced = 0;
    if (atom_alloc(count, atoms, &alloced) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setfloat(*atoms, v);
    return ZOV_ERR_NONE;
}

// The setting state picks the direction for numeric types: 0 is a fresh set that goes to the
// automation value, 2 delivers a value to the owner, and 3 is dropped for every type. Any other
// state leaves a numeric value unused.
t_zov_err object_valueof_set(t_object *owner, t_object *attr, long count, t_atom *atoms)
{
    if (!attr || count <= 0 || !atoms)
        return ZOV_ERR_NONE;
    t_param_object *p = object_parameter_getparameter(attr);
    if (!p)
        return ZOV_ERR_NONE;
    const long state = param_get_setting_state(p);
    if (state == 3)
        return ZOV_ERR_NONE;
    auto *self = reinterpret_cast<t_object *>(p);
    if (p->type <= PARAM_TYPE_ENUM) {
        const double v = atom_getfloat(atoms);
        if (state == 2) {
            {
                // Stored before the owner is called, and also when that call is skipped, so
                // object_valueof_get has it to return. The lock is released first, so the owner's
                // code does not run under it.
                Locked lock(p);
                p->lastreal = v;
            }
            if (!p->nonotify) {
                eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, PARAM_CONTEXT_SETVALUEOF, 0, self);
                t_atom a;
                atom_setfloat(&a, v);
                object_setvalueof_ext(owner, 1, &a, p);
                eventcontext_end();
            }
            eventcontext_end();
            param_object_parameter_setblobval(p, count, atoms);
        } else if (state == 0) {
            eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, PARAM_CONTEXT_SET, 0, self);
            param_object_set_automation_value(p, param_object_real2linear(p, v));
            eventcontext_end();
            param_object_parameter_setblobval(p, count, atoms);
        }
        return ZOV_ERR_NONE;
    }
    if (!p->ready)
        return ZOV_ERR_NONE;
    param_object_parameter_setblobval(p, count, atoms);
    if (p->type == PARAM_TYPE_FILE) {
        if (atom_gettype(atoms) != ATOM_SYMBOL)
            return ZOV_ERR_NONE;
        // Only the symbol in the first atom reaches the owner; further atoms are cut off.
        count = 1;
    }
    t_zov_err result = ZOV_ERR_NONE;
    // nonotify holds back the call to the owner only; listeners to the value attribute are still
    // told.
    if (!p->nonotify)
        result = object_setvalueof_ext(owner, count, atoms, p);
    notifyValueAttr(p);
    return result;
}

// Takes a value in linear form, limits it, stores it and then runs the tick. It returns 0 on all
// paths, so the result does not show whether anything was stored.
long param_object_set_automation_value(t_param_object *p, double v)
{
    if (!p || !p->owner)
        return 0;
    t_object *hub = object_parameter_get_hub(p->owner);
    if (!hub)
        return 0;
    // While the hub is restoring, a visible parameter that has not had its turn refuses new
    // values, so they cannot get in ahead of the restored one. Hidden parameters are exempt.
    if (hubRestoring(reinterpret_cast<t_param_hub *>(hub)) && !p->restored && p->invisible != PARAM_VIS_HIDDEN)
        return 0;
    {
        // Limiting comes before both ways of storing, so the hub and the parameter's own field
        // receive the same value. The lock is let go before the hub is called.
        Locked lock(p);
        v = param_object_clip_and_step(p, v);
    }
    double t = 0;
    object_getftime(reinterpret_cast<t_object *>(p), &t);
    auto *h = reinterpret_cast<t_param_hub *>(hub);
    /* A parameter not in the hub's index table yet keeps its automation value itself. */
    if (p->index >= 0 && param_hub_parameter_at(h, static_cast<long>(p->index)) == p) {
        param_hub_set_automation_value(h, static_cast<long>(p->index), v, t, 0, 0);
    } else {
        Locked lock(p);
        p->autoval = v;
        p->autostep = 0;
        p->autorest = 0;
    }
    // The tick follows the store so that it works from the new value.
    param_object_tick(p, p->index < 0, t);
    param_hub_create_param_automation(h, p);
    return 0;
}

void object_parameter_uvra_gesture_begin(t_object *device)
{
    if (!device)
        return;
    t_symbol *cls = object_classname(device);
    // Devices of any other class are skipped silently.
    if (cls != gensym("zfu_device") && cls != gensym("uvraowner"))
        return;
    // Queued with the device as its object: freeing the device takes the call off the queue.
    defer_low(device, asMethod(&object_parameter_uvra_gesture_begin_def), nullptr, 0, nullptr);
}

void object_parameter_uvra_gesture_begin_def(t_object *device)
{
    if (device)
        object_method_typed(device, vn().begingesture, 0, nullptr, nullptr);
}

// Walks the current thread's contexts from the innermost outwards, so a restore is found even when
// other contexts were opened inside it. The object must match too: another device's restore does
// not count.
long object_parameter_is_in_endrestorepreset(t_object *object)
{
    for (t_eventcontext *ec = eventcontext_get(); ec; ec = ec->ec_previous) {
        if (ec->ec_class == EVENTCONTEXT_CLASS_PARAMETER && ec->ec_variant == PARAM_CONTEXT_RESTORE &&
            ec->ec_object == object)
            return 1;
    }
    return 0;
}

// Returns -1 when parameter mode is off. A 0 does not prove that *text was written, since an owner
// without a parameter also gives 0 and leaves it untouched.
long object_parameter_string_get(t_object *x, char **text, double v)
{
    t_param_object *p = nullptr;
    const long result = enabledParameter(x, &p);
    if (p)
        param_object_parameter_string_get(p, text, v);
    return result;
}

// The reverse of object_parameter_string_get, with the same return values; *value stays as it was
// when there is no parameter.
long object_parameter_stringtovalue(t_object *x, double *value, const char *text)
{
    t_param_object *p = nullptr;
    const long result = enabledParameter(x, &p);
    if (p)
        param_object_parameter_stringtovalue(p, value, text);
    return result;
}

} // extern "C"

/* The setters and getters of a parameter's description: type, range, enumeration, modulation,
   initial value, unit style, steps, visibility, names; and the clipping and quantising that
   every Float, Int and Enum value passes. Fields the value output reads from other threads
   (range, steps, type, modulation) change under the parameter's lock. */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/dictionary.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/notify.h"
#include "object/objectstore.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "object/objectutilities.h"
#include "parameters/paraminternal.h"
#include "box/boxaccessors.h"

using namespace zov::parameters;

namespace {

/* A getter's result array of n atoms (the caller's when it has room). */
bool result(long n, long *ac, t_atom **av)
{
    // The size check after the call matters to callers: they write n atoms without looking again.
    // A request for zero atoms succeeds with *ac at 0 and leaves *av as it was.
    char alloced = 0;
    if (n <= 0) {
        *ac = 0;
        return true;
    }
    return atom_alloc_array(n, ac, av, &alloced) == ZOV_ERR_NONE && *ac >= n;
}

t_zov_err oneFloat(double v, long *ac, t_atom **av)
{
    if (!result(1, ac, av))
        return ZOV_ERR_GENERIC;
    atom_setfloat(*av, v);
    return ZOV_ERR_NONE;
}

t_zov_err oneLong(t_atom_long v, long *ac, t_atom **av)
{
    if (!result(1, ac, av))
        return ZOV_ERR_GENERIC;
    atom_setlong(*av, v);
    return ZOV_ERR_NONE;
}

/* The first atom as an integer: numbers saturate, anything else is refused. */
bool firstLong(long ac, t_atom *av, t_atom_long *v)
{
    // d serves only as the test for an integer atom, which is then read directly because a double
    // is exact only up to 2^53: 9007199254740993 would come back as 9007199254740992. Only other
    // numbers take the saturating conversion.
    double d = 0;
    if (ac <= 0 || !atomNumber(av, &d))
        return false;
    if (!std::isfinite(d))
        return false;
    *v = av->a_type == ATOM_LONG ? atom_getlong(av) : saturate(d);
    return true;
}

/* The first atom as a finite float; symbols and non-finite numbers are refused. */
bool firstFloat(long ac, t_atom *av, double *v)
{
    return ac > 0 && atomNumber(av, v) && std::isfinite(*v);
}

/* The current linear value through the value path again (it may change on another thread). */
void reapplyValue(t_param_object *x)
{
    // The value is copied out under the lock and the lock is released before the setter runs, so
    // the setter is never entered from here with this lock held.
    double v = 0;
    {
        Locked lock(x);
        v = x->lval;
    }
    param_object_parameter_lval_setter(x, v);
}

// True when the current limits or steps would move the stored value. The minimum and maximum
// setters ask this first, so that a range change which leaves the value legal does not send it
// through the value path again.
bool valueOutsideRules(t_param_object *x)
{
    Locked lock(x);
    return x->lval != param_object_clip_and_step(x, x->lval);
}

// Writes through the named attribute instead of a field, so the attribute's own setter handles the
// number.
void setLinear(t_param_object *x, t_symbol *which, double v)
{
    t_atom a = zov::floatAtom(v);
    object_attr_setvalueof(x, which, 1, &a);
}

// Writes the enumenabled masks that fit the current type for the modulation and visibility
// settings, once on valueattr and once on the owner's attribute of the same name with a leading
// underscore. x->type indexes both tables directly, which relies on the clamp in the type setter;
// a new type needs a new entry in each table.
void setMasks(t_param_object *x)
{
    static const char *const modmasks[] = {"1 1 1 1 1", "1 0 0 0 1", "1 0 0 0 0", "0 0 0 0 0", "0 0 0 0 0"};
    static const char *const vismasks[] = {"1 1 1", "1 1 1", "1 1 1", "0 1 1", "0 1 1"};
    const Names &n = names();
    auto apply = [&](t_symbol *setting, const char *mask) {
        // Starting from a zero count and a null pointer makes atom_setparse allocate the atoms,
        // which is why the lambda frees them at its end.
        long ac = 0;
        t_atom *av = nullptr;
        atom_setparse(&ac, &av, mask);
        if (ac > 0 && object_attr_get(x->valueattr, setting)) {
            // An enumenabled entry that exists is overwritten, otherwise it is added. A setting
            // that the object lacks is skipped, so the masks can be applied to owners with only
            // some of these attributes.
            if (object_attr_attr_get(x->valueattr, setting, n.enumenabled))
                object_attr_attr_setvalueof(x->valueattr, setting, n.enumenabled, ac, av);
            else
                object_attr_addattr_atoms(x->valueattr, setting->s_name, n.enumenabled->s_name, gensym("long"), 0, ac, av);
        }
        const std::string copy = std::string("_") + setting->s_name;
        t_symbol *inspector = gensym(copy.c_str());
        if (ac > 0 && object_attr_get(x->owner, inspector)) {
            if (object_attr_attr_get(x->owner, inspector, n.enumenabled))
                object_attr_attr_setvalueof(x->owner, inspector, n.enumenabled, ac, av);
            else
                object_attr_addattr_atoms(x->owner, inspector->s_name, n.enumenabled->s_name, gensym("long"), 0, ac, av);
            // Tells whoever observes the owner that the inspector attribute changed, since only an
            // attribute of that attribute was written.
            object_notify(x->owner, n.attr_modified, object_attr_get(x->owner, inspector));
        }
        sysmem_freeptr(av);
    };
    apply(n.modmode, modmasks[x->type]);
    apply(n.invisible, vismasks[x->type]);
}

// Float, Int and Enum qualify only at exactly PARAM_VIS_STORED, while Blob and File qualify at any
// visibility except hidden. A File must also lie outside what object_parameter_is_in_Uvra reports.
bool storesValue(t_param_object *x)
{
    return (x->type <= PARAM_TYPE_ENUM && x->invisible == PARAM_VIS_STORED) ||
           (x->type == PARAM_TYPE_BLOB && x->invisible != PARAM_VIS_HIDDEN) ||
           (x->type == PARAM_TYPE_FILE && x->invisible != PARAM_VIS_HIDDEN &&
            !object_parameter_is_in_Uvra(reinterpret_cast<t_object *>(x)));
}

/* A loading patcher (event context class 8) anywhere in this thread's chain. */
bool insidePatcherLoad()
{
    // The whole chain is walked because another event can be nested inside the load, in which case
    // the innermost context alone would not show it.
    for (t_eventcontext *ec = eventcontext_get(); ec; ec = ec->ec_previous) {
        if (ec->ec_class == EVENTCONTEXT_CLASS_LOADING)
            return true;
    }
    return false;
}

// Reads a setting that lives on valueattr. Without an owner or valueattr the answer is an empty
// list and success, so a caller must check the count as well as the error code.
t_zov_err subGet(t_param_object *x, t_symbol *name, long *ac, t_atom **av)
{
    if (!x->owner || !x->valueattr) {
        *ac = 0;
        return ZOV_ERR_NONE;
    }
    return object_attr_getvalueof(x->valueattr, name, ac, av);
}

// Counterpart of subGet: without an owner or valueattr the write is dropped and still reported as
// success.
t_zov_err subSet(t_param_object *x, t_symbol *name, long ac, t_atom *av)
{
    if (!x->owner || !x->valueattr)
        return ZOV_ERR_NONE;
    return object_attr_setvalueof(x->valueattr, name, ac, av);
}

} // namespace

namespace zov::parameters {

bool storedValueRule(t_param_object *x) { return storesValue(x); }

} // namespace zov::parameters

extern "C" {

// Limits v to the range and then snaps it to the nearest of the evenly spaced steps. It takes no
// lock itself, so callers that need the range and steps to stay consistent hold it around the
// call. Blob and File values pass unchanged.
double param_object_clip_and_step(t_param_object *x, double v)
{
    if (x->type >= PARAM_TYPE_BLOB)
        return v;
    double lo = 0, hi = 0;
    valueRange(x, &lo, &hi);
    // The test is written as a negation so that NaN, for which every comparison is false, lands on
    // lo instead of passing through.
    double c = !(v > lo) ? lo : (v < hi ? v : hi);
    // An Enum is never quantised here. Fewer than two steps means no grid, which also keeps the
    // division by steps - 1 below away from zero.
    if (x->type == PARAM_TYPE_ENUM || x->steps < 2)
        return c;
    // The steps include both ends, so there is one gap fewer than there are steps. With range 0 to
    // 10 and 5 steps, d is 2.5; an input of 6.2 gives q = 2.48, which rounds to 2 and returns 5.
    const double d = (hi - lo) / static_cast<double>(x->steps - 1);
    // An empty range gives a zero gap and an enormous one can overflow to infinity; the clipped
    // value is returned in both cases because the division below would be meaningless.
    if (!(d != 0) || !std::isfinite(d))
        return c;
    double q = (c - lo) / d;
    q = std::trunc(q < 0 ? q - 0.5 : q + 0.5);
    return lo + d * q;
}

// Stores a linear value after applying the rules and returns what was stored, which can differ
// from v. For Blob and File nothing is written and the existing lval comes back.
double param_object_parameter_do_lval_set(t_param_object *x, double v)
{
    if (x->type >= PARAM_TYPE_BLOB)
        return x->lval;
    // Held across both clipping and storing, so the range cannot change between the two under
    // another holder of the lock.
    Locked lock(x);
    double c = param_object_clip_and_step(x, v);
    // Rounding follows the quantising because steps can fall between integers: an Int from 0 to 10
    // with 5 steps turns 2.5 into a whole number here.
    if (x->type != PARAM_TYPE_FLOAT)
        c = static_cast<double>(roundAway(c));
    x->lval = c;
    return c;
}

// Changes the type and then brings everything that depends on it into line: linear range, current
// value, visibility, available settings and masks. The enumeration setter also writes the
// unchanged type back to get this refresh, so the work must not be skipped when the type stays the
// same.
t_zov_err param_object_parameter_type_set(t_param_object *x, void *, long ac, t_atom *av)
{
    t_atom_long t = 0;
    if (!firstLong(ac, av, &t))
        return ZOV_ERR_NONE;
    const Names &n = names();
    {
        Locked lock(x);
        x->type = static_cast<int32_t>(std::clamp<t_atom_long>(t, PARAM_TYPE_FLOAT, PARAM_TYPE_FILE));
    }
    if (x->type == PARAM_TYPE_FLOAT || x->type == PARAM_TYPE_INT) {
        setLinear(x, n.lmin, x->mmin);
        setLinear(x, n.lmax, x->mmax);
    } else if (x->type == PARAM_TYPE_ENUM) {
        setLinear(x, n.lmin, 0);
        // Enum values are item indexes: three items give a range of 0 to 2.
        setLinear(x, n.lmax, static_cast<double>(x->enum_count - 1));
    }
    // This comes after the linear limits have been written, so the value is checked against the
    // new type's range and not the previous one.
    if (x->type <= PARAM_TYPE_ENUM)
        reapplyValue(x);
    // Writing the visibility back to itself runs its setter under the new type. A Blob or File
    // that was not hidden thereby becomes PARAM_VIS_STORED.
    t_atom vis = zov::longAtom(x->invisible);
    object_attr_setvalueof(x, n.invisible, 1, &vis);
    if (x->owner) {
        // Two levels of restriction: Blob and File lose the range, stepping and timing settings,
        // while Enum joins them in losing units and modulation. Custom units and the modulation
        // range also depend on the chosen unit style and mode.
        const bool media = x->type >= PARAM_TYPE_BLOB;
        const bool noNumbers = x->type >= PARAM_TYPE_ENUM;
        for (t_symbol *s : {n.range, n.exponent, n.steps, n.speedlim, n.defer, n.info})
            setAvailable(x, s, !media);
        setAvailable(x, n.unitstyle, !noNumbers);
        setAvailable(x, n.modmode, !noNumbers);
        setAvailable(x, n.units, x->unitstyle == PARAM_UNIT_CUSTOM && !noNumbers);
        setAvailable(x, n.modrange, !noNumbers && x->modmode == PARAM_MOD_ABSOLUTE);
        if (x->valueattr)
            setMasks(x);
    }
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_mmin_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    if (x->type == PARAM_TYPE_ENUM)
        return oneLong(0, ac, av);
    return oneFloat(x->mmin, ac, av);
}

t_zov_err param_object_parameter_mmax_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    if (x->type == PARAM_TYPE_ENUM)
        return oneLong(x->enum_count - 1, ac, av);
    return oneFloat(x->mmax, ac, av);
}

// Sets the minimum, raises autoval if it would fall below it, passes the limit on to lmin and
// reapplies the value only if it no longer fits. A missing, symbolic or non-finite argument is an
// error and changes nothing.
t_zov_err param_object_parameter_mmin_set(t_param_object *x, void *, long ac, t_atom *av)
{
    double v = 0;
    if (!firstFloat(ac, av, &v))
        return ZOV_ERR_GENERIC;
    {
        Locked lock(x);
        // An Int range spans at most 255, and the limit being set is the one that gives way: with
        // a maximum of 300, a requested minimum of 0 becomes 45.
        if (x->type == PARAM_TYPE_INT && v < x->mmax - 255)
            v = x->mmax - 255;
        x->mmin = v;
        if (x->autoval < v)
            x->autoval = v;
    }
    setLinear(x, names().lmin, v);
    if (valueOutsideRules(x))
        reapplyValue(x);
    return ZOV_ERR_NONE;
}

// Mirror of the minimum setter: autoval is lowered to the new maximum, and an Int maximum is held
// to 255 above the minimum, so with a minimum of 0 a request for 1000 becomes 255.
t_zov_err param_object_parameter_mmax_set(t_param_object *x, void *, long ac, t_atom *av)
{
    double v = 0;
    if (!firstFloat(ac, av, &v))
        return ZOV_ERR_GENERIC;
    {
        Locked lock(x);
        if (x->type == PARAM_TYPE_INT && v > x->mmin + 255)
            v = x->mmin + 255;
        x->mmax = v;
        if (x->autoval > v)
            x->autoval = v;
    }
    setLinear(x, names().lmax, v);
    if (valueOutsideRules(x))
        reapplyValue(x);
    return ZOV_ERR_NONE;
}

// The shape of the answer depends on the type: two floats, two integers, the list of Enum items,
// or nothing for Blob and File.
t_zov_err param_object_parameter_range_get(t_param_object *x, void *attr, long *ac, t_atom **av)
{
    switch (x->type) {
    case PARAM_TYPE_FLOAT:
        if (!result(2, ac, av))
            return ZOV_ERR_GENERIC;
        atom_setfloat(*av, x->mmin);
        atom_setfloat(*av + 1, x->mmax);
        return ZOV_ERR_NONE;
    case PARAM_TYPE_INT:
        if (!result(2, ac, av))
            return ZOV_ERR_GENERIC;
        atom_setlong(*av, saturate(x->mmin));
        atom_setlong(*av + 1, saturate(x->mmax));
        return ZOV_ERR_NONE;
    case PARAM_TYPE_ENUM: return param_object_parameter_enum_get(x, attr, ac, av);
    default: *ac = 0; return ZOV_ERR_NONE;
    }
}

// Accepts the limits in either order. For an Enum the arguments are the item list instead. Both
// numbers are checked before either is written, so a bad pair leaves the range untouched.
t_zov_err param_object_parameter_range_set(t_param_object *x, void *attr, long ac, t_atom *av)
{
    if (x->type == PARAM_TYPE_ENUM)
        return param_object_parameter_enum_set(x, attr, ac, av);
    double a = 0, b = 0;
    if (x->type >= PARAM_TYPE_BLOB || ac < 2 || !firstFloat(1, av, &a) || !firstFloat(1, av + 1, &b))
        return ZOV_ERR_NONE;
    const Names &n = names();
    if (x->type == PARAM_TYPE_FLOAT) {
        t_atom lo = zov::floatAtom(std::min(a, b)), hi = zov::floatAtom(std::max(a, b));
        object_attr_setvalueof(x, n.mmin, 1, &lo);
        object_attr_setvalueof(x, n.mmax, 1, &hi);
        return ZOV_ERR_NONE;
    }
    // Integer atoms are read directly so that large values are compared without loss through a
    // double.
    t_atom_long ia = av[0].a_type == ATOM_LONG ? atom_getlong(av) : saturate(a);
    t_atom_long ib = av[1].a_type == ATOM_LONG ? atom_getlong(av + 1) : saturate(b);
    t_atom_long lo = std::min(ia, ib), hi = std::max(ia, ib);
    // The first test keeps lo + 255 from overflowing. When lo is closer than that to the largest
    // integer, hi cannot be more than 255 away anyway.
    if (lo <= std::numeric_limits<t_atom_long>::max() - 255 && hi > lo + 255)
        hi = lo + 255;
    {
        // Both limits are stored before the single setters run, because each setter limits its
        // value against the other stored limit. Going from 0..127 to -1000..-900 without this, the
        // minimum would be checked against the old 127 and end up at -128.
        Locked lock(x);
        x->mmin = static_cast<double>(lo);
        x->mmax = static_cast<double>(hi);
    }
    t_atom alo = zov::longAtom(lo), ahi = zov::longAtom(hi);
    object_attr_setvalueof(x, n.mmin, 1, &alo);
    object_attr_setvalueof(x, n.mmax, 1, &ahi);
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_enum_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    if (x->enum_count <= 0) {
        *ac = 0;
        return ZOV_ERR_NONE;
    }
    if (!result(x->enum_count, ac, av))
        return ZOV_ERR_GENERIC;
    for (long i = 0; i < *ac; ++i)
        (*av)[i] = x->enum_items[i];
    return ZOV_ERR_NONE;
}

// Replaces the item list with symbols made from the atoms' text, cut to PARAM_ENUMITEM_TEXT, and
// keeps at most PARAM_MAX_ATOMS items. An empty list is valid and leaves a null pointer with a
// count of 0. If allocation fails, the old list stays.
t_zov_err param_object_parameter_enum_set(t_param_object *x, void *, long ac, t_atom *av)
{
    if (ac > PARAM_MAX_ATOMS)
        ac = PARAM_MAX_ATOMS;
    t_atom *items = ac > 0 ? reinterpret_cast<t_atom *>(sysmem_newptrclear(ac * static_cast<long>(sizeof(t_atom)))) : nullptr;
    if (ac > 0 && !items)
        return ZOV_ERR_GENERIC;
    char text[PARAM_ENUMITEM_TEXT];
    for (long i = 0; i < ac; ++i) {
        // The buffer pointer and size are passed by address, so they are set afresh for every
        // item; the empty text is what the item becomes if nothing is written.
        char *buffer = text;
        long size = sizeof text;
        text[0] = '\0';
        atom_gettext(1, av + i, &size, &buffer, ATOM_GETTEXT_PLAIN_SYMBOLS);
        char cut[PARAM_ENUMITEM_TEXT];
        copyText(cut, sizeof cut, text);
        atom_setsym(items + i, gensym(cut));
    }
    t_atom *old = nullptr;
    {
        // The new list is built beforehand, so the lock covers only the swap. Pointer and count
        // change together, which keeps a reader holding the lock from pairing one list with the
        // other's length; the old block is freed only once it is unreachable through x.
        Locked lock(x);
        old = x->enum_items;
        x->enum_items = items;
        x->enum_count = ac;
    }
    sysmem_freeptr(old);
    // Writing the same type again makes the type setter recompute the linear limits from the new
    // item count and refit the current value.
    t_atom t = zov::longAtom(x->type);
    object_attr_setvalueof(x, names().type, 1, &t);
    return ZOV_ERR_NONE;
}

// Filters the stored mode by type on each read: Float reports it as it is, Int reports only
// absolute, everything else reports none. A mode stored before a type change can therefore read
// differently without having been rewritten.
t_zov_err param_object_parameter_modmode_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    t_atom_long mode = PARAM_MOD_NONE;
    if (x->type == PARAM_TYPE_FLOAT)
        mode = x->modmode;
    else if (x->type == PARAM_TYPE_INT && x->modmode == PARAM_MOD_ABSOLUTE)
        mode = PARAM_MOD_ABSOLUTE;
    return oneLong(mode, ac, av);
}

t_zov_err param_object_parameter_modmode_set(t_param_object *x, void *, long ac, t_atom *av)
{
    t_atom_long m = 0;
    if (!firstLong(ac, av, &m))
        return ZOV_ERR_NONE;
    m = std::clamp<t_atom_long>(m, 0, 4);
    if (x->type == PARAM_TYPE_INT && m != PARAM_MOD_ABSOLUTE)
        m = PARAM_MOD_NONE;
    else if (x->type >= PARAM_TYPE_ENUM)
        m = PARAM_MOD_NONE;
    {
        // Mode, modval and modstep change as one unit, so a reader with the lock never combines a
        // new mode with the previous mode's value. The starting modval is 1.0 for unipolar and 0.0
        // for the others.
        Locked lock(x);
        x->modmode = static_cast<int32_t>(m);
        x->modval = m == PARAM_MOD_UNIPOLAR ? 1.0 : 0.0;
        x->modstep = 0;
    }
    if (x->owner)
        setAvailable(x, names().modrange, m == PARAM_MOD_ABSOLUTE);
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_modmin_set(t_param_object *x, void *, long ac, t_atom *av)
{
    return setFiniteFloat(x, &x->modmin, ac, av);
}

t_zov_err param_object_parameter_modmax_set(t_param_object *x, void *, long ac, t_atom *av)
{
    return setFiniteFloat(x, &x->modmax, ac, av);
}

t_zov_err param_object_parameter_modrange_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    if (!result(2, ac, av))
        return ZOV_ERR_GENERIC;
    atom_setfloat(*av, x->modmin);
    atom_setfloat(*av + 1, x->modmax);
    return ZOV_ERR_NONE;
}

// Needs two finite numbers, in either order: 5 and -3 are written as minimum -3 and maximum 5.
// Anything else leaves both limits alone.
t_zov_err param_object_parameter_modrange_set(t_param_object *x, void *, long ac, t_atom *av)
{
    double a = 0, b = 0;
    if (ac < 2 || !firstFloat(1, av, &a) || !firstFloat(1, av + 1, &b))
        return ZOV_ERR_NONE;
    t_atom lo = zov::floatAtom(std::min(a, b)), hi = zov::floatAtom(std::max(a, b));
    object_attr_setvalueof(x, gensym("parameter_modmin"), 1, &lo);
    object_attr_setvalueof(x, gensym("parameter_modmax"), 1, &hi);
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_initial_enable_set(t_param_object *x, void *, long ac, t_atom *av)
{
    t_atom_long v = 0;
    if (!firstLong(ac, av, &v))
        return ZOV_ERR_NONE;
    x->initial_enable = v != 0;
    // Enabling captures the current value as the initial one, but only once the parameter is
    // ready. Before that, the current value would replace an initial value that is still being
    // restored.
    if (x->ready && x->initial_enable && x->owner)
        object_parameter_current_to_initial(x->owner);
    return ZOV_ERR_NONE;
}

// Builds the new initial value completely before releasing the old one, so a failed allocation
// keeps the old one and the input may even refer to it. An atom array is cloned whole; loose atoms
// are gathered into a new array, of which Float, Int and Enum use only the first.
t_zov_err param_object_parameter_initial_set(t_param_object *x, void *, long ac, t_atom *av)
{
    if (ac <= 0 || !av)
        return ZOV_ERR_NONE;
    t_atomarray *made = nullptr;
    if (atomisatomarray(av)) {
        made = atomarray_clone(static_cast<t_atomarray *>(atom_getobj(av)));
    } else {
        const long n = x->type >= PARAM_TYPE_BLOB ? std::min<long>(ac, PARAM_MAX_ATOMS) : 1;
        made = atomarray_new(0, nullptr);
        if (made) {
            // With this flag the array frees the objects it contains, so it must hold its own.
            // That is why a dictionary is cloned before it is appended.
            atomarray_flags(made, ATOMARRAY_FLAG_FREECHILDREN);
            for (long i = 0; i < n; ++i) {
                t_atom a = av[i];
                if (atomisdictionary(av + i))
                    atom_setobj(&a, dictionary_clone(static_cast<t_dictionary *>(atom_getobj(av + i))));
                else if (a.a_type == ATOM_OBJECT)
                    parameter_atom_fix_objects(av + i, &a, 0);
                atomarray_appendatom(made, &a);
            }
        }
    }
    if (!made)
        return ZOV_ERR_GENERIC;
    if (x->initial)
        object_free(x->initial);
    x->initial = made;
    // Before the parameter is ready, loose atoms also become its current value if storesValue
    // allows it. Input given as an atom array only replaces the initial value.
    if (!x->ready && !atomisatomarray(av)) {
        long n = 0;
        t_atom *atoms = nullptr;
        atomarray_getatoms(made, &n, &atoms);
        if (storesValue(x))
            param_object_parameter_setblobval(x, n, atoms);
    }
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_initial_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    long n = 0;
    t_atom *atoms = nullptr;
    if (!x->initial || atomarray_getatoms(x->initial, &n, &atoms) != ZOV_ERR_NONE || n <= 0) {
        *ac = 0;
        return ZOV_ERR_NONE;
    }
    if (!result(n, ac, av))
        return ZOV_ERR_GENERIC;
    // The atoms are copied one by one without cloning, so an object atom in the result still
    // refers to an object held by x->initial.
    for (long i = 0; i < *ac; ++i)
        (*av)[i] = atoms[i];
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_initial_editable_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    return subGet(x, names().initial_editable, ac, av);
}

t_zov_err param_object_parameter_initial_editable_set(t_param_object *x, void *, long ac, t_atom *av)
{
    return subSet(x, names().initial_editable, ac, av);
}

t_zov_err param_object_parameter_unitstyle_set(t_param_object *x, void *, long ac, t_atom *av)
{
    t_atom_long u = 0;
    if (!x->owner || !firstLong(ac, av, &u))
        return ZOV_ERR_NONE;
    x->unitstyle = static_cast<int32_t>(std::clamp<t_atom_long>(u, 0, 10));
    setAvailable(x, names().units, x->unitstyle == PARAM_UNIT_CUSTOM && x->type <= PARAM_TYPE_INT);
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_steps_set(t_param_object *x, void *, long ac, t_atom *av)
{
    t_atom_long s = 0;
    if (!x->owner || !x->valueattr || !firstLong(ac, av, &s))
        return ZOV_ERR_NONE;
    {
        // Steps of 0 or 1 switch quantising off, and negative input is stored as 0. The value is
        // reapplied after the lock is released so that it moves onto the new grid.
        Locked lock(x);
        x->steps = s < 0 ? 0 : s;
    }
    reapplyValue(x);
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_units_set(t_param_object *x, void *, long ac, t_atom *av)
{
    x->units = joinedSymbol(ac, av);
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_invisible_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    t_atom_long v = x->invisible;
    if (x->type >= PARAM_TYPE_BLOB && v != PARAM_VIS_HIDDEN)
        v = PARAM_VIS_STORED;
    return oneLong(v, ac, av);
}

t_zov_err param_object_parameter_invisible_set(t_param_object *x, void *, long ac, t_atom *av)
{
    t_atom_long v = 0;
    if (!firstLong(ac, av, &v))
        return ZOV_ERR_NONE;
    v = std::clamp<t_atom_long>(v, 0, 2);
    // Blob and File know only hidden or stored, so a request for automated becomes stored. The
    // getter applies the same rule for a visibility kept from an earlier type.
    if (x->type >= PARAM_TYPE_BLOB && v != PARAM_VIS_HIDDEN)
        v = PARAM_VIS_STORED;
    x->invisible = static_cast<char>(v);
    if (x->owner)
        setAvailable(x, names().mapping_index, v == PARAM_VIS_AUTOMATED);
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_type_enable_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    // The copy on valueattr takes precedence when it exists; the field answers only as a fallback.
    if (x->owner && x->valueattr && object_attr_get(x->valueattr, names().type_enable))
        return object_attr_getvalueof(x->valueattr, names().type_enable, ac, av);
    return oneLong(x->type_enabled, ac, av);
}

t_zov_err param_object_parameter_type_enable_set(t_param_object *x, void *, long ac, t_atom *av)
{
    t_atom_long v = 0;
    // The result is ignored, so unlike in most setters here a missing or symbolic argument counts
    // as 0 and is stored.
    firstLong(ac, av, &v);
    x->type_enabled = static_cast<char>(v);
    if (x->owner && x->valueattr) {
        t_atom a = zov::longAtom(x->type_enabled);
        object_attr_setvalueof(x->valueattr, names().type_enable, 1, &a);
    }
    return ZOV_ERR_NONE;
}

// Asks the device on each read instead of trusting the field, which is only refreshed with the
// answer. Without an owner, a device or the method, the mode is 0.
t_zov_err param_object_parameter_learning_mode_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    t_object *device = nullptr;
    int32_t mode = 0;
    if (x->owner && object_parameter_getplugdevice(reinterpret_cast<t_object *>(x), &device) == ZOV_ERR_NONE && device) {
        if (method m = zgetfn(device, names().getlearningcolor)) {
            // The method fills in a colour along with the mode, so it needs room for four doubles
            // even though the colour is not used here.
            double colour[4] = {0, 0, 0, 0};
            asFunction<void (*)(t_object *, double *, int32_t *)>(m)(device, colour, &mode);
        }
    }
    x->learning_mode = mode;
    return oneLong(mode, ac, av);
}

t_zov_err param_object_parameter_mapping_index_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    return oneLong(x->mapping_index, ac, av);
}

// Takes integer atoms only. An index already in use is still stored; the clash just produces a
// warning, and only once the parameter is ready. Index 0 skips the hub query.
t_zov_err param_object_parameter_mapping_index_set(t_param_object *x, void *, long ac, t_atom *av)
{
    if (ac <= 0 || av->a_type != ATOM_LONG)
        return ZOV_ERR_GENERIC;
    const t_atom_long index = atom_getlong(av);
    if (index != 0 && x->owner) {
        if (t_object *hub = object_parameter_get_hub(x->owner)) {
            long exists = 0;
            object_method(hub, names().automappingindexexists, reinterpret_cast<void *>(index), &exists);
            if (exists && x->ready)
                object_warn(x->owner, "Automapping index exists.");
        }
    }
    x->mapping_index = index;
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_fileref_path_set(t_param_object *x, void *, long ac, t_atom *av)
{
    if (ac > 0 && isSymbolAtom(av)) {
        x->fileref_path = atom_getsym(av);
        param_object_fileref_changed(x);
    }
    return ZOV_ERR_NONE;
}

void param_object_fileref_changed(t_param_object *x)
{
    t_object *hub = x->owner ? object_parameter_get_hub(x->owner) : nullptr;
    // The hub is checked for the method first, so one that does not handle file references is left
    // alone.
    if (hub && zgetfn(hub, names().fileref))
        object_method(hub, names().fileref, x->longname, x->fileref_path);
}

t_zov_err param_object_parameter_order_set(t_param_object *x, void *, long ac, t_atom *av)
{
    /* The hub's tick sorts by order on the host's thread. */
    if (ac > 0 && av->a_type == ATOM_LONG) {
        Locked lock(x);
        x->order = atom_getlong(av);
    }
    return ZOV_ERR_NONE;
}

// Renames the parameter, carries the name to the box when names are linked, and sends the
// parameter back through loading. An empty name changes no name, yet ready is still cleared and
// the load still requested.
t_zov_err param_object_parameter_longname_set(t_param_object *x, void *, long ac, t_atom *av)
{
    t_symbol *name = joinedSymbol(ac, av);
    if (*name->s_name) {
        setLongname(x, name);
        t_object *box = x->owner ? ownerBox(x->owner) : nullptr;
        if (x->linknames && box) {
            // Marks the box rename as coming from here for as long as the call lasts, and must be
            // cleared right after it so that later renames of the box are not mistaken for this
            // one.
            x->varname_guard = 1;
            jbox_set_varname(box, name);
            x->varname_guard = 0;
        }
    }
    {
        Locked lock(x);
        x->ready = 0;
    }
    // While a patcher is loading, ready is cleared but no load is queued from here.
    if (!insidePatcherLoad()) {
        x->loadqueued = 1;
        qelem_set(x->loadq);
    }
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_shortname_set(t_param_object *x, void *, long ac, t_atom *av)
{
    t_symbol *name = joinedSymbol(ac, av);
    if (*name->s_name)
        x->shortname = name;
    return ZOV_ERR_NONE;
}

t_zov_err param_object_parameter_scriptname_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    return subGet(x, names().scriptname, ac, av);
}

t_zov_err param_object_parameter_scriptname_set(t_param_object *x, void *, long ac, t_atom *av)
{
    return subSet(x, names().scriptname, ac, av);
}

// Reads the owner's own value attribute, not the linear value kept in x; the setter writes to the
// same place.
t_zov_err param_object_parameter_mval_get(t_param_object *x, void *, long *ac, t_atom **av)
{
    if (!x->owner) {
        *ac = 0;
        return ZOV_ERR_NONE;
    }
    return object_attr_getvalueof(x->owner, names().valueof, ac, av);
}

t_zov_err param_object_parameter_mval_set(t_param_object *x, void *, long ac, t_atom *av)
{
    if (!x->owner)
        return ZOV_ERR_NONE;
    return object_attr_setvalueof(x->owner, names().valueof, ac, av);
}

// Copies the owner's current value into the initial setting on valueattr. The result is -1 only
// when there is no owner or its parameter mode is off; 0 also covers a missing parameter object or
// an empty value, so it does not prove that anything was copied.
long object_parameter_current_to_initial(t_object *owner)
{
    const Names &n = names();
    if (!owner || !object_attr_get(owner, n.parameter_enable) || !object_attr_getlong(owner, n.parameter_enable))
        return -1;
    t_object *found = nullptr;
    if (object_obex_lookup(owner, n.underParameter, &found) != ZOV_ERR_NONE || !found)
        return 0;
    auto *x = reinterpret_cast<t_param_object *>(found);
    long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(owner, n.valueof, &ac, &av) == ZOV_ERR_NONE && ac > 0 && x->valueattr)
        object_attr_setvalueof(x->valueattr, n.initial, ac, av);
    sysmem_freeptr(av);
    return 0;
}

} // extern "C"

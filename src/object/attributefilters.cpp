/* Filters hung on attribute records: the clip filter scales and clamps numbers, the callback
   filter hands the atoms to a function of the class's author. A write filter sees a copy of
   the new value before the setter stores it; a read filter sees the value the getter made. */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeinternals.h"
#include "object/classinternals.h"
#include "object/objects.h"
#include "object/objectstore.h"

using zov::attr::selectors;
using zov::attr::typeSymbols;
using zov::object::function_cast;

namespace {

using Getter = t_zov_err (*)(void *, t_attr *, long *, t_atom **);
using Setter = t_zov_err (*)(void *, t_attr *, long, t_atom *);
using FilterFunction = t_zov_err (*)(void *, t_attr *, long, t_atom *);

/* Written once by attr_init on the main thread at start-up, read-only afterwards. */
t_class *g_clipClass = nullptr;
// Also the mark that attr_filter_proc_init has done its work; attr_filter_proc_new allocates from
// it.
t_class *g_procClass = nullptr;

// The selector is passed twice: the first picks the method, the second arrives as the handler's
// own symbol argument. The atoms are not copied, so a filter changes the caller's array in place.
t_zov_err sendFilter(void *filter, long ac, t_atom *av, void *obj, t_attr *attr)
{
    return reinterpret_cast<t_zov_err>(
        object_method(filter, selectors().filter, selectors().filter, reinterpret_cast<void *>(ac), av, obj, attr));
}

// The null accessors leave reading and writing to the record itself, which finds the field by its
// offset in the filter struct.
void addClipField(t_class *c, const char *name, t_symbol *type, size_t offset)
{
    class_addattr(c, attr_offset_new(name, type, 0, nullptr, nullptr, static_cast<long>(offset)));
}

/* Truncated toward zero; values beyond the integer range saturate and NaN gives 0. */
t_atom_long truncatedInteger(double v)
{
    // Comparisons with NaN are false, so without this test NaN would reach the cast below, which
    // is undefined for it.
    if (std::isnan(v))
        return 0;
    // As a double this constant is 2 to the 63rd, one more than INT64_MAX, so the test needs >=.
    // The next smaller double is 1024 lower and converts exactly.
    if (v >= 9223372036854775807.0)
        return INT64_MAX;
    if (v <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<t_atom_long>(v);
}

// Scales first, so the limits apply to the scaled value: with scale 2 and max 10, 7 becomes 14 and
// then 10. The upper limit is tested last and wins if the two cross: with min 5 and max 3, 4
// becomes 5 and then 3.
double clipped(const t_attr_filter_clip *x, double v)
{
    if (x->usescale)
        v *= x->scale;
    if (x->usemin && v < x->min)
        v = x->min;
    if (x->usemax && v > x->max)
        v = x->max;
    return v;
}

bool isIntegerType(t_symbol *type)
{
    const zov::attr::TypeSymbols &t = typeSymbols();
    return type == t.char_ || type == t.long_ || type == t.int32 || type == t.atom_long;
}

bool isFloatType(t_symbol *type) { return type == typeSymbols().float32 || type == typeSymbols().float64; }

t_symbol *recordType(void *x) { return static_cast<t_symbol *>(object_method(x, selectors().gettype)); }

/* Hands the filter to the record; a filter the record refuses is freed here. Only attribute
   records take filters: anything else would leave the filter unowned. */
t_zov_err install(void *x, t_symbol *which, void *filter)
{
    if (!object_method(x, gensym("class_attribute"))) {
        object_free(filter);
        return ZOV_ERR_GENERIC;
    }
    auto result = reinterpret_cast<t_zov_err>(object_method(x, which, filter));
    if (result != ZOV_ERR_NONE)
        object_free(filter);
    return result;
}

// Fills the new filter through its attributes and takes the value type from the record x, since
// attr_filter_clip_filter chooses integer or float output by it. Without usescale the scale fields
// keep what attr_filter_clip_new gave them, which means no scaling.
t_zov_err addClip(void *x, t_symbol *which, long usemin, long usemax, bool usescale, double scale, double min,
                  double max)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    auto *filter = static_cast<t_object *>(object_new(selectors().nobox, gensym("attr_filter_clip")));
    if (!filter)
        return ZOV_ERR_GENERIC;
    const zov::attr::Selectors &s = selectors();
    object_attr_setsym(filter, s.type, recordType(x));
    object_attr_setfloat(filter, s.min, min);
    object_attr_setfloat(filter, s.max, max);
    object_attr_setlong(filter, s.usemin, usemin);
    object_attr_setlong(filter, s.usemax, usemax);
    if (usescale) {
        object_attr_setfloat(filter, s.scale, scale);
        object_attr_setlong(filter, s.usescale, 1);
    }
    return install(x, which, filter);
}

// The function goes to attr_filter_proc_new through object_new, so the filter is complete before
// install hands it over.
t_zov_err addProc(void *x, t_symbol *which, method proc)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    void *filter = object_new(selectors().nobox, gensym("attr_filter_proc"), proc);
    if (!filter)
        return ZOV_ERR_GENERIC;
    return install(x, which, filter);
}

} // namespace

extern "C" {

// The filter works directly on the atoms the getter produced and is skipped when there are none.
// The caller gets the getter's result; the filter's own answer is not used.
t_zov_err attr_filterget_wrap(void *obj, t_attr *x, long *ac, t_atom **av)
{
    if (!x || !x->filterget)
        return ZOV_ERR_INVALID_PTR;
    if (!x->get)
        return ZOV_ERR_GENERIC;
    t_zov_err result = function_cast<Getter>(x->get)(obj, x, ac, av);
    if (ac && av && *ac > 0 && *av)
        sendFilter(x->filterget, *ac, *av, obj, x);
    return result;
}

// The caller's atoms stay as they were, because the filter and the setter both work on a local
// copy. The setter runs whatever the filter answers.
t_zov_err attr_filterset_wrap(void *obj, t_attr *x, long ac, t_atom *av)
{
    if (!x || !x->filterset)
        return ZOV_ERR_INVALID_PTR;
    if (!x->set)
        return ZOV_ERR_GENERIC;
    t_atom copy[ATTR_FILTER_MAX_ATOMS];
    // A null av or a negative count gives 0, and atoms beyond ATTR_FILTER_MAX_ATOMS are dropped
    // before both the filter and the setter. The setter then receives a non-null array even when
    // the count is 0.
    long count = av ? std::clamp(ac, 0L, static_cast<long>(ATTR_FILTER_MAX_ATOMS)) : 0;
    std::copy(av, av + count, copy);
    sendFilter(x->filterset, count, copy, obj, x);
    return function_cast<Setter>(x->set)(obj, x, count, copy);
}

/* attr_filter_clip */

void attr_filter_clip_init(void)
{
    // Makes a repeated call harmless; the pointer is set only after the class has been registered,
    // so a failed attempt can be made again.
    if (g_clipClass)
        return;
    t_class *c = class_new("attr_filter_clip", function_cast<method>(&attr_filter_clip_new),
                           function_cast<method>(&attr_filter_clip_free), sizeof(t_attr_filter_clip), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, function_cast<method>(&attr_filter_clip_filter), "filter", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, function_cast<method>(&object_clone_generic), "object_clone", ATOM_NOTCALLABLE, 0);
    const zov::attr::TypeSymbols &t = typeSymbols();
    // addClip sets a filter up through these attributes and not through the struct, so each
    // setting it writes needs its entry here.
    addClipField(c, "type", t.symbol, offsetof(t_attr_filter_clip, type));
    addClipField(c, "scale", t.float64, offsetof(t_attr_filter_clip, scale));
    addClipField(c, "min", t.float64, offsetof(t_attr_filter_clip, min));
    addClipField(c, "max", t.float64, offsetof(t_attr_filter_clip, max));
    addClipField(c, "usescale", t.char_, offsetof(t_attr_filter_clip, usescale));
    addClipField(c, "usemin", t.char_, offsetof(t_attr_filter_clip, usemin));
    addClipField(c, "usemax", t.char_, offsetof(t_attr_filter_clip, usemax));
    class_register(selectors().nobox, c);
    g_clipClass = c;
}

t_attr_filter_clip *attr_filter_clip_new(void)
{
    auto *x = static_cast<t_attr_filter_clip *>(object_alloc(g_clipClass));
    if (!x)
        return nullptr;
    x->type = typeSymbols().float64;
    x->scale = 1.0;
    x->min = 0.0;
    x->max = 1.0;
    x->usescale = 0;
    x->usemin = 1;
    x->usemax = 1;
    return x;
}

void attr_filter_clip_free(t_attr_filter_clip *) {}

// Changes the atoms in place. Types that are neither integer nor float pass untouched and count as
// success, so a clip filter on a symbol attribute has no effect.
t_zov_err attr_filter_clip_filter(t_attr_filter_clip *x, t_symbol *, long ac, t_atom *av, void *, t_attr *)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    if (!av)
        return ZOV_ERR_NONE;
    bool integers = isIntegerType(x->type);
    if (!integers && !isFloatType(x->type))
        return ZOV_ERR_NONE;
    for (long i = 0; i < ac; ++i) {
        double v = clipped(x, atom_getfloat(av + i));
        // The fraction goes after scaling and clamping: 10 with scale 0.25 gives 2.5 and is
        // written as 2.
        if (integers)
            atom_setlong(av + i, truncatedInteger(v));
        else
            atom_setfloat(av + i, v);
    }
    return ZOV_ERR_NONE;
}

/* attr_filter_proc */

void attr_filter_proc_init(void)
{
    if (g_procClass)
        return;
    t_class *c = class_new("attr_filter_proc", function_cast<method>(&attr_filter_proc_new),
                           function_cast<method>(&attr_filter_proc_free), sizeof(t_attr_filter_proc), nullptr,
                           ATOM_NOTCALLABLE, 0);
    if (!c)
        return;
    class_addmethod(c, function_cast<method>(&attr_filter_proc_filter), "filter", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, function_cast<method>(&attr_filter_proc_setproc), "setproc", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, function_cast<method>(&attr_filter_proc_getproc), "getproc", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, function_cast<method>(&object_clone_generic), "object_clone", ATOM_NOTCALLABLE, 0);
    class_register(selectors().nobox, c);
    g_procClass = c;
}

// A null proc is accepted here; attr_filter_proc_filter then answers ZOV_ERR_INVALID_PTR without
// touching the atoms.
t_attr_filter_proc *attr_filter_proc_new(method proc)
{
    auto *x = static_cast<t_attr_filter_proc *>(object_alloc(g_procClass));
    if (x)
        x->proc = proc;
    return x;
}

void attr_filter_proc_free(t_attr_filter_proc *) {}

// The function receives the object that owns the attribute first, then the record, the count and
// the atoms, which it may change in place. The filter object itself is not passed on.
t_zov_err attr_filter_proc_filter(t_attr_filter_proc *x, t_symbol *, long ac, t_atom *av, void *obj, t_attr *attr)
{
    if (!x || !x->proc || !obj || !attr)
        return ZOV_ERR_INVALID_PTR;
    return function_cast<FilterFunction>(x->proc)(obj, attr, ac, av);
}

t_zov_err attr_filter_proc_setproc(t_attr_filter_proc *x, method proc)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    x->proc = proc;
    return ZOV_ERR_NONE;
}

method attr_filter_proc_getproc(t_attr_filter_proc *x) { return x ? x->proc : nullptr; }

/* Installing */

t_zov_err attr_addfilterset_clip(void *x, long usemin, long usemax, double min, double max)
{
    return addClip(x, selectors().filterset, usemin, usemax, false, 1.0, min, max);
}

t_zov_err attr_addfilterget_clip(void *x, long usemin, long usemax, double min, double max)
{
    return addClip(x, selectors().filterget, usemin, usemax, false, 1.0, min, max);
}

t_zov_err attr_addfilterset_clip_scale(void *x, long usemin, long usemax, double scale, double min, double max)
{
    return addClip(x, selectors().filterset, usemin, usemax, true, scale, min, max);
}

t_zov_err attr_addfilterget_clip_scale(void *x, long usemin, long usemax, double scale, double min, double max)
{
    return addClip(x, selectors().filterget, usemin, usemax, true, scale, min, max);
}

// Limits writes only; reads hand back the stored value as it is.
t_zov_err attr_addfilter_clip(void *x, long usemin, long usemax, double min, double max)
{
    return attr_addfilterset_clip(x, usemin, usemax, min, max);
}

// Installs a pair: writes are multiplied by scale and then clamped, reads are multiplied by its
// inverse. With scale 100, writing 0.5 stores 50 and reading gives 0.5 again. The limits therefore
// apply to the stored value, 50 here, and not to the one the user sees.
t_zov_err attr_addfilter_clip_scale(void *x, long usemin, long usemax, double scale, double min, double max)
{
    t_zov_err result = attr_addfilterset_clip_scale(x, usemin, usemax, scale, min, max);
    if (result != ZOV_ERR_NONE)
        return result;
    // Both limits are switched off for reading, so the two 0.0 values have no effect.
    return attr_addfilterget_clip_scale(x, 0, 0, 1.0 / scale, 0.0, 0.0);
}

t_zov_err attr_addfilterset_proc(void *x, method proc)
{
    return addProc(x, selectors().filterset, proc);
}

t_zov_err attr_addfilterget_proc(void *x, method proc)
{
    return addProc(x, selectors().filterget, proc);
}

} // extern "C"

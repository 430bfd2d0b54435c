/*
 * Writes values into atoms and reads them back, converting by the type tag stored in each atom.
 * The setters store tag and value together, and the getters switch on that tag, falling back to
 * zero, null or the empty symbol when there is no conversion. Reads from an argument list go
 * through one bounds check and then the same getters, so both follow the same conversion rules.
 * Object atoms are matched to a class only after the object is found to be live. A separate pair
 * lends out a caller's fixed array or a heap block, and must be used together.
 */
#include "object/atomaccessors.h"

#include <cstdio>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace {

/* The layout of a "string" object: its header, then its text. */
struct StringObject {
    // The header has to stay first, since atom_getsym casts a t_object pointer to this type.
    t_object ob;
    char *text;
    t_atom_long size;
};

t_symbol *emptySymbol()
{
    static t_symbol *const empty = gensym("");
    return empty;
}

/* The object of an object atom when it is a live object of the named class. */
t_object *objectOfClass(const t_atom *a, const char *className)
{
    if (!a || a->a_type != ATOM_OBJECT)
        return nullptr;
    t_object *o = a->a_w.w_obj;
    // Membership is tested before o_magic is read, because an atom can outlive its object and the
    // pointer may no longer be readable.
    if (!zov::live_object_contains(o) || o->o_magic != OBJECT_VALIDITY)
        return nullptr;
    return object_classname(o) == gensym(className) ? o : nullptr;
}

/* A symbol's text read as a number with the scanf conversion; warns when it is none. */
template <typename T>
T numberFromText(const t_symbol *s, const char *conversion)
{
    // The conversion must fit T, as "%lld" does long long and "%f" does float. Only the start of
    // the text has to be a number: "12abc" gives 12 without a warning, "abc" warns and gives 0.
    T value{};
    if (!s || std::sscanf(s->s_name, conversion, &value) != 1) {
        warn("%s: bad number", s ? s->s_name : "");
        return T{};
    }
    return value;
}

// On an error *out is not written, so a default set by the caller survives. With two atoms, index
// 2 is an error. An atom of an unsuitable type is not: it yields the getter's fallback value and
// ZOV_ERR_NONE.
template <typename Out, typename Read>
t_zov_err argumentAt(Out *out, long idx, long ac, const t_atom *av, Read read)
{
    if (!out || !av || ac == 0 || idx < 0 || idx >= ac)
        return ZOV_ERR_GENERIC;
    *out = static_cast<Out>(read(av + idx));
    return ZOV_ERR_NONE;
}

} // namespace

extern "C" {

t_zov_err atom_setlong(t_atom *a, t_atom_long b)
{
    if (!a)
        return ZOV_ERR_INVALID_PTR;
    a->a_type = ATOM_LONG;
    a->a_w.w_long = b;
    return ZOV_ERR_NONE;
}

t_zov_err atom_setfloat(t_atom *a, double b)
{
    if (!a)
        return ZOV_ERR_INVALID_PTR;
    a->a_type = ATOM_FLOAT;
    a->a_w.w_float = b;
    return ZOV_ERR_NONE;
}

t_zov_err atom_setsym(t_atom *a, t_symbol *b)
{
    if (!a)
        return ZOV_ERR_INVALID_PTR;
    a->a_type = ATOM_SYMBOL;
    a->a_w.w_sym = b;
    return ZOV_ERR_NONE;
}

t_zov_err atom_setobj(t_atom *a, void *b)
{
    if (!a)
        return ZOV_ERR_INVALID_PTR;
    a->a_type = ATOM_OBJECT;
    a->a_w.w_obj = static_cast<t_object *>(b);
    return ZOV_ERR_NONE;
}

t_atom_long atom_getlong(const t_atom *a)
{
    if (!a)
        return 0;
    switch (a->a_type) {
    case ATOM_LONG:
        return a->a_w.w_long;
    case ATOM_FLOAT:
        return atom_toint(a);
    case ATOM_SYMBOL:
        return numberFromText<long long>(a->a_w.w_sym, "%lld");
    default:
        return 0;
    }
}

t_atom_float atom_getfloat(const t_atom *a)
{
    if (!a)
        return 0;
    switch (a->a_type) {
    case ATOM_LONG:
        return static_cast<t_atom_float>(a->a_w.w_long);
    case ATOM_FLOAT:
        return a->a_w.w_float;
    case ATOM_SYMBOL:
        return numberFromText<float>(a->a_w.w_sym, "%f");
    default:
        return 0;
    }
}

t_symbol *atom_getsym(const t_atom *a)
{
    if (!a)
        return emptySymbol();
    if (a->a_type == ATOM_SYMBOL)
        return a->a_w.w_sym;
    // A string object's text is interned, so the result is a symbol like any other and can be
    // compared by pointer.
    if (t_object *o = objectOfClass(a, "string")) {
        const char *text = reinterpret_cast<StringObject *>(o)->text;
        return text ? gensym(text) : emptySymbol();
    }
    return emptySymbol();
}

void *atom_getobj(const t_atom *a) { return a && a->a_type == ATOM_OBJECT ? a->a_w.w_obj : nullptr; }

// Longs are taken as they are and floats are scaled by 255, then both are clamped to 0..255. Long
// 1 stays 1 while float 1.0 gives 255; long 300 and float 2.0 both end at 255.
long atom_getcharfix(const t_atom *a)
{
    if (!a)
        return 0;
    t_atom_long value;
    if (a->a_type == ATOM_LONG) {
        value = a->a_w.w_long;
    } else if (a->a_type == ATOM_FLOAT) {
        t_atom scaled;
        atom_setfloat(&scaled, a->a_w.w_float * 255.0);
        value = atom_toint(&scaled);
    } else {
        return 0;
    }
    return value < 0 ? 0 : value > 255 ? 255 : static_cast<long>(value);
}

long atom_gettype(const t_atom *a) { return a ? a->a_type : 0; }

long atomisstring(const t_atom *a) { return objectOfClass(a, "string") != nullptr; }

long atomisatomarray(const t_atom *a) { return objectOfClass(a, "atomarray") != nullptr; }

long atomisdictionary(const t_atom *a) { return objectOfClass(a, "dictionary") != nullptr; }

t_zov_err atom_arg_getlong(t_atom_long *c, long idx, long ac, const t_atom *av)
{
    return argumentAt(c, idx, ac, av, &atom_getlong);
}

t_zov_err atom_arg_getfloat(float *c, long idx, long ac, const t_atom *av)
{
    return argumentAt(c, idx, ac, av, &atom_getfloat);
}

t_zov_err atom_arg_getdouble(double *c, long idx, long ac, const t_atom *av)
{
    return argumentAt(c, idx, ac, av, &atom_getfloat);
}

t_zov_err atom_arg_getsym(t_symbol **c, long idx, long ac, const t_atom *av)
{
    return argumentAt(c, idx, ac, av, &atom_getsym);
}

// Returns the caller's array when the request fits and a heap block otherwise: with 16 static
// atoms, a request for 16 uses the array and 17 allocates. The heap result can be null.
t_atom *atom_dynamic_start(const t_atom *static_array, long static_count, long request_count)
{
    if (request_count < 1 || request_count <= static_count)
        return const_cast<t_atom *>(static_array);
    return reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(request_count) * sizeof(t_atom)));
}

// Comparing pointers tells a heap block from the caller's array, so static_array must be the one
// given to atom_dynamic_start.
void atom_dynamic_end(const t_atom *static_array, t_atom *request_array)
{
    if (request_array && request_array != static_array)
        sysmem_freeptr(request_array);
}

} // extern "C"

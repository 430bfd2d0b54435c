/* Small atom utilities: conversion, comparison, the fill-or-allocate convention of attribute
   getters, copying and cloning, and placeholder replacement. */
#include <cmath>
#include <cstring>
#include <string>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

// Out-of-range and not-a-number floats have no integer value; they are clamped (NaN gives
// 0) instead of being converted with undefined behaviour.
t_atom_long truncateToInteger(double f)
{
    // NaN makes both range tests below false, so without this test it would reach the cast.
    if (std::isnan(f))
        return 0;
    constexpr double limit = 9223372036854775808.0; // 2^63
    // The bounds are uneven because 2^63 is one more than INT64_MAX, while -2^63 is INT64_MIN
    // itself and converts exactly.
    if (f >= limit)
        return INT64_MAX;
    if (f < -limit)
        return INT64_MIN;
    return static_cast<t_atom_long>(f);
}

// The integer must equal the float cut toward zero, with a fraction below 0.001. So 3 equals
// 3.0005 but not 2.9999, which truncates to 2.
bool integerEqualsFloat(t_atom_long i, double f)
{
    if (!std::isfinite(f))
        return false;
    double whole = std::trunc(f);
    // This range test has to come before the cast below, which is undefined for values outside 64
    // bits.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
        return false;
    double magnitude = std::fabs(f);
    return static_cast<t_atom_long>(whole) == i && magnitude - std::floor(magnitude) < 0.001;
}

t_atom *newAtoms(long n)
{
    return reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(t_atom)));
}

// A class that answers method_false for the name counts as not clonable, just like one without the
// method.
bool clonable(t_object *x, t_symbol *cloneName)
{
    method m = object_getmethod(x, cloneName);
    return m && m != zov::asMethod(&method_false);
}

void setPlaceholder(t_atom *atom, long d, long makeplaceholder)
{
    if (makeplaceholder) {
        std::string name = "#" + std::to_string(d);
        atom->a_type = ATOM_SYMBOL;
        atom->a_w.w_sym = gensym(name.c_str());
    } else {
        atom->a_type = ATOM_LONG;
        atom->a_w.w_long = 0;
    }
}

// The text an argument stands for inside a longer name: its atom_string text, or the
// placeholder "#d" or "0" when there is no such argument.
std::string argumentText(long d, long argc, const t_atom *argv, long makeplaceholder)
{
    // Callers take d from a single decimal digit, so it is never negative and needs only the upper
    // test.
    if (d < argc) {
        std::string text;
        zov::appendAtomString(text, argv[d]);
        return text;
    }
    return makeplaceholder ? "#" + std::to_string(d) : "0";
}

void setSymbolAtom(t_atom *atom, const std::string &text)
{
    atom->a_type = ATOM_SYMBOL;
    atom->a_w.w_sym = gensym(text.c_str());
}

} // namespace

t_atom_long atom_toint(const t_atom *atom)
{
    if (!atom)
        return 0;
    if (atom->a_type == ATOM_LONG)
        return atom->a_w.w_long;
    // The fraction is dropped toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (atom->a_type == ATOM_FLOAT)
        return truncateToInteger(atom->a_w.w_float);
    return 0;
}

double atom_tofloat(const t_atom *atom)
{
    if (!atom)
        return 0.0;
    if (atom->a_type == ATOM_FLOAT)
        return atom->a_w.w_float;
    // Integers beyond 2^53 may be rounded here, since a double cannot hold them all.
    if (atom->a_type == ATOM_LONG)
        return static_cast<double>(atom->a_w.w_long);
    return 0.0;
}

long atom_equal(const t_atom *a, const t_atom *b)
{
    if (!a || !b)
        return 0;
    if (a->a_type == ATOM_LONG && b->a_type == ATOM_LONG)
        return a->a_w.w_long == b->a_w.w_long;
    // Two floats must match exactly; the 0.001 tolerance is for mixed pairs only. Equality is
    // therefore not transitive: 3.0 and 3.0005 both equal the integer 3 but not each other.
    if (a->a_type == ATOM_FLOAT && b->a_type == ATOM_FLOAT)
        return a->a_w.w_float == b->a_w.w_float;
    if (a->a_type == ATOM_SYMBOL && b->a_type == ATOM_SYMBOL)
        return a->a_w.w_sym == b->a_w.w_sym;
    if (a->a_type == ATOM_LONG && b->a_type == ATOM_FLOAT)
        return integerEqualsFloat(a->a_w.w_long, b->a_w.w_float);
    if (a->a_type == ATOM_FLOAT && b->a_type == ATOM_LONG)
        return integerEqualsFloat(b->a_w.w_long, a->a_w.w_float);
    // Types not paired above, such as objects, dollars and commas, compare unequal even to
    // themselves.
    return 0;
}

t_zov_err atom_alloc(long *count, t_atom **atoms, char *allocated)
{
    if (!count || !atoms)
        return ZOV_ERR_INVALID_PTR;
    // A positive count with a non-null pointer means the caller brought its own array; anything
    // else makes atom_alloc_array allocate and overwrite the pointer.
    if (*count > 0 && *atoms) {
        if (allocated)
            *allocated = 0;
        return ZOV_ERR_NONE;
    }
    return atom_alloc_array(1, count, atoms, allocated);
}

t_zov_err atom_alloc_array(long n, long *count, t_atom **atoms, char *allocated)
{
    if (!count || !atoms)
        return ZOV_ERR_INVALID_PTR;
    if (*count > 0 && *atoms) {
        if (allocated)
            *allocated = 0;
        // When the caller's array is too small, count and pointer stay as they were, though
        // *allocated is already 0.
        if (*count < n)
            return ZOV_ERR_GENERIC;
        *count = n;
        return ZOV_ERR_NONE;
    }
    if (n < 1)
        return ZOV_ERR_GENERIC;
    *atoms = newAtoms(n);
    // On this failure *atoms is null and *allocated has not been written.
    if (!*atoms) {
        *count = 0;
        return ZOV_ERR_OUT_OF_MEM;
    }
    *count = n;
    if (allocated)
        *allocated = 1;
    return ZOV_ERR_NONE;
}

t_zov_err copyatoms(long n, const t_atom *source, long *count, t_atom **destination)
{
    if (!count || !destination)
        return ZOV_ERR_GENERIC;
    if (n < 0 || (n > 0 && !source)) {
        *count = 0;
        return ZOV_ERR_GENERIC;
    }
    // A caller's array that is too short cuts the copy without an error: with n 5 and *count 3,
    // three atoms are copied and *count stays 3.
    if (*count > 0 && *destination) {
        long copied = std::min(n, *count);
        if (copied > 0)
            std::memmove(*destination, source, static_cast<size_t>(copied) * sizeof(t_atom));
        *count = copied;
        return ZOV_ERR_NONE;
    }
    // A block of at least one atom, so that an empty copy still answers a pointer to free.
    *destination = newAtoms(std::max(n, 1L));
    if (!*destination) {
        *count = 0;
        return ZOV_ERR_GENERIC;
    }
    // An empty copy may come with a null source, which memcpy must not be given even for zero
    // bytes.
    if (n > 0)
        std::memcpy(*destination, source, static_cast<size_t>(n) * sizeof(t_atom));
    *count = n;
    return ZOV_ERR_NONE;
}

t_zov_err cloneatoms(long n, const t_atom *source, long *count, t_atom **destination)
{
    // The plain copy shares its objects with the source; the loop below then swaps each for a
    // clone. It runs to *count, not n, because the copy may have been cut.
    t_zov_err err = copyatoms(n, source, count, destination);
    if (err != ZOV_ERR_NONE)
        return err;
    t_symbol *cloneName = gensym("object_clone");
    for (long i = 0; i < *count; ++i) {
        t_atom &atom = (*destination)[i];
        t_object *x = atom.a_w.w_obj;
        if (atom.a_type != ATOM_OBJECT || !x)
            continue;
        auto *clone = clonable(x, cloneName) ? static_cast<t_object *>(object_method(x, cloneName)) : nullptr;
        // Without a clone the atom keeps the source's object and the call still succeeds, so both
        // lists then refer to the same object.
        if (clone)
            atom.a_w.w_obj = clone;
        else
            cpost("cloneatoms: non-clonable object; class is %s", object_classname(x)->s_name);
    }
    return ZOV_ERR_NONE;
}

// Answers 1 when the atom was replaced, by an argument or a placeholder, and 0 when it was left
// alone. Argument numbers index argv directly, so "#0" is argv[0].
long atom_replacearg(t_atom *atom, long argc, const t_atom *argv, char marker, long makeplaceholder, long keep)
{
    (void)keep; // only replaced string objects are freed or kept, and atoms here hold symbols
    if (!atom)
        return 0;
    if (!argv)
        argc = 0;
    if (atom->a_type == ATOM_SYMBOL && atom->a_w.w_sym && atom->a_w.w_sym->s_name) {
        const char *text = atom->a_w.w_sym->s_name;
        // Only one digit is read, so "#12" means argument 1 followed by the text "2".
        if (text[0] != marker || text[0] == '\0' || text[1] < '0' || text[1] > '9')
            return 0;
        long d = text[1] - '0';
        // A symbol that is nothing but marker and digit takes over the whole argument atom, type
        // included: "#1" becomes the integer 5 when argv[1] is 5.
        if (text[2] == '\0') {
            if (d < argc)
                *atom = argv[d];
            else
                setPlaceholder(atom, d, makeplaceholder);
            return 1;
        }
        // Inside a longer name the argument is turned into text and the result stays a symbol:
        // "#1-out" with 7 gives "7-out", and with the float 0.5 gives "0.50-out".
        setSymbolAtom(atom, argumentText(d, argc, argv, makeplaceholder) + (text + 2));
        return 1;
    }
    if (marker != '$')
        return 0;
    if (atom->a_type == ATOM_DOLLAR) {
        long d = static_cast<long>(atom->a_w.w_long);
        // The range is tested on the full w_long, so a negative or too large number gets the
        // placeholder. That is spelled with "#" even here: a missing $3 becomes "#3" or 0.
        if (atom->a_w.w_long >= 0 && atom->a_w.w_long < argc)
            *atom = argv[d];
        else
            setPlaceholder(atom, d, makeplaceholder);
        return 1;
    }
    if (atom->a_type == ATOM_DOLLARSYM && atom->a_w.w_sym && atom->a_w.w_sym->s_name) {
        const char *text = atom->a_w.w_sym->s_name;
        if (text[0] < '0' || text[0] > '9')
            return 0;
        // The symbol's text starts at the digit, without the "$": "1foo" with argv[1] "bar" gives
        // "barfoo".
        setSymbolAtom(atom, argumentText(text[0] - '0', argc, argv, makeplaceholder) + (text + 1));
        return 1;
    }
    return 0;
}

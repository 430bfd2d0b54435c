/*
 * Makes inlets and outlets from plain C-string message names, and sends lists of atoms as the
 * message their first atom calls for. The port makers turn the names into symbols and hand them to
 * c_inlet_new and c_outlet_new. outlet_atoms_prefix falls back on outlet_atoms when it has no
 * prefix, while outlet_atomarray follows a rule of its own for single numbers.
 */
#include "messaging/classicports.h"

#include <climits>
#include <cstdio>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"

namespace {

t_symbol *symbolOrNull(const char *s) { return s ? gensym(s) : nullptr; }

t_inlet *numberedInlet(void *x, short n, const char *accepted, const char *prefix)
{
    if (n < 1 || n > 9) {
        error("- external object error:");
        error("inlet %ld out of range", static_cast<long>(n));
        return nullptr;
    }
    char translated[8];
    // With n 3, intin gives "in3" and floatin "ft3". The range check above keeps n to one digit,
    // so the name fits the buffer.
    std::snprintf(translated, sizeof translated, "%s%d", prefix, n);
    auto *owner = static_cast<t_object *>(x);
    return c_inlet_new(owner, owner, gensym(accepted), gensym(translated));
}

} // namespace

extern "C" {

t_inlet *inlet_new(void *x, const char *s)
{
    auto *owner = static_cast<t_object *>(x);
    // The same symbol is passed as accepted and as translated message, so nothing is renamed on
    // the way in.
    t_symbol *message = symbolOrNull(s);
    return c_inlet_new(owner, owner, message, message);
}

t_inlet *inlet4(void *x, void *owner, const char *s, const char *s1)
{
    return c_inlet_new(static_cast<t_object *>(x), static_cast<t_object *>(owner), symbolOrNull(s),
                       symbolOrNull(s1));
}

t_inlet *intin(void *x, short n) { return numberedInlet(x, n, "int", "in"); }

t_inlet *floatin(void *x, short n) { return numberedInlet(x, n, "float", "ft"); }

t_outlet *outlet_new(void *x, const char *s) { return c_outlet_new(static_cast<t_object *>(x), symbolOrNull(s)); }

t_outlet *bangout(void *x) { return outlet_new(x, "bang"); }

t_outlet *intout(void *x) { return outlet_new(x, "int"); }

t_outlet *floatout(void *x) { return outlet_new(x, "float"); }

t_outlet *listout(void *x) { return outlet_new(x, "list"); }

void outlet_atoms(void *out, short argc, t_atom *argv)
{
    auto *o = static_cast<t_outlet *>(out);
    if (argc <= 0 || !argv)
        return;
    const t_atom &first = argv[0];
    // The atoms "set 5" go out as the message "set" with the argument 5; a lone symbol goes out
    // with no arguments and a null pointer.
    if (first.a_type == ATOM_SYMBOL) {
        outlet_anything(o, first.a_w.w_sym, static_cast<short>(argc - 1), argc > 1 ? argv + 1 : nullptr);
        return;
    }
    if (argc == 1 && first.a_type == ATOM_FLOAT) {
        outlet_float(o, first.a_w.w_float);
        return;
    }
    if (argc == 1 && first.a_type == ATOM_LONG) {
        outlet_int(o, first.a_w.w_long);
        return;
    }
    // What is left is several atoms that do not start with a symbol, or a single atom that is
    // neither symbol, float nor int.
    static t_symbol *const list = gensym("list");
    outlet_list(o, list, argc, argv);
}

void outlet_atoms_prefix(void *out, t_symbol *prefix, long argc, t_atom *argv)
{
    if (argc < 0 || (argc > 0 && !argv))
        return;
    // The outlet calls count in a short. A plain cast would turn 40000 into -25536, so longer
    // lists are cut to their first 32767 atoms.
    const short count = argc > SHRT_MAX ? SHRT_MAX : static_cast<short>(argc);
    if (prefix && prefix->s_name && prefix->s_name[0])
        outlet_anything(static_cast<t_outlet *>(out), prefix, count, argc ? argv : nullptr);
    else
        outlet_atoms(out, count, argv);
}

void outlet_atomarray(void *out, t_atomarray *array)
{
    if (!out || !array)
        return;
    long argc = 0;
    t_atom *argv = nullptr;
    // An empty array skips the copy, which leaves argc 0 and argv null and leads to the empty
    // "list" below.
    if (atomarray_getsize(array) > 0 && atomarray_copyatoms(array, &argc, &argv) != ZOV_ERR_NONE)
        return;
    const short count = argc > SHRT_MAX ? SHRT_MAX : static_cast<short>(argc);
    static t_symbol *const list = gensym("list");
    auto *o = static_cast<t_outlet *>(out);
    // Unlike in outlet_atoms, a single number stays a list: an array holding just 5 goes out as
    // "list 5", not as an int.
    if (count > 0 && argv[0].a_type == ATOM_SYMBOL)
        outlet_anything(o, argv[0].a_w.w_sym, static_cast<short>(count - 1), count > 1 ? argv + 1 : nullptr);
    else if (count > 0)
        outlet_list(o, list, count, argv);
    else
        outlet_anything(o, list, 0, nullptr);
    // The copy belongs to this function, and all three branches above come through here to release
    // it.
    if (argv)
        sysmem_freeptr(argv);
}

} // extern "C"

/* Atoms built in one line, for the tables of cases in the tests. */
#ifndef ZOV_TESTS_TESTATOMS_H
#define ZOV_TESTS_TESTATOMS_H

#include "kernel/symbols.h"
#include "kernel/types.h"

namespace zovtest {

/* A symbol in one short call, for tables and arguments. */
inline t_symbol *sym(const char *text) { return gensym(text); }

inline t_atom longAtom(t_atom_long v)
{
    t_atom a{};
    a.a_type = ATOM_LONG;
    a.a_w.w_long = v;
    return a;
}

inline t_atom floatAtom(double v)
{
    t_atom a{};
    a.a_type = ATOM_FLOAT;
    a.a_w.w_float = v;
    return a;
}

inline t_atom symbolAtom(const char *text)
{
    t_atom a{};
    a.a_type = ATOM_SYMBOL;
    a.a_w.w_sym = gensym(text);
    return a;
}

inline t_atom objectAtom(void *o)
{
    t_atom a{};
    a.a_type = ATOM_OBJECT;
    a.a_w.w_obj = static_cast<t_object *>(o);
    return a;
}

/* An atom of any type with a word value: separators, dollars and bad types in tables. */
inline t_atom typedAtom(short type, t_atom_long value = 0)
{
    t_atom a{};
    a.a_type = type;
    a.a_w.w_long = value;
    return a;
}

/* A "$n" symbol atom as message text reads it. */
inline t_atom dollarSymbolAtom(const char *text)
{
    t_atom a = symbolAtom(text);
    a.a_type = ATOM_DOLLARSYM;
    return a;
}

} // namespace zovtest

#endif

/* The integer operator classes: every number is truncated to a 64-bit integer on arrival and
   every result is an integer. Overflow wraps, and the two quotients that have no 64-bit value
   (the most negative integer by -1) give the wrapped quotient and 0, so that no input can stop
   the program.

   The most negative integer by -1 gives itself under "/" and 0 under "%"; shifts take the low
   six bits (">>" is arithmetic). */
#include <cstdint>

#include "objects/operatorsbinop.h"

namespace zov::objects::operators {

namespace {

using Arithmetic = t_atom_long (*)(t_atom_long, t_atom_long);

t_atom_long wrapped(uint64_t v) { return static_cast<t_atom_long>(v); }

t_atom_long plus(t_atom_long a, t_atom_long b) { return wrapped(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
t_atom_long minus(t_atom_long a, t_atom_long b) { return wrapped(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
t_atom_long times(t_atom_long a, t_atom_long b) { return wrapped(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

/* b is never 0: the right operand of "/" and "%" stores 1 in its place. */
t_atom_long quotient(t_atom_long a, t_atom_long b)
{
    return b == -1 ? wrapped(0 - static_cast<uint64_t>(a)) : a / b;
}
t_atom_long remainder(t_atom_long a, t_atom_long b) { return b == -1 ? 0 : a % b; }

t_atom_long greater(t_atom_long a, t_atom_long b) { return a > b; }
t_atom_long greaterEq(t_atom_long a, t_atom_long b) { return a >= b; }
t_atom_long less(t_atom_long a, t_atom_long b) { return a < b; }
t_atom_long lessEq(t_atom_long a, t_atom_long b) { return a <= b; }
t_atom_long equal(t_atom_long a, t_atom_long b) { return a == b; }
t_atom_long notEqual(t_atom_long a, t_atom_long b) { return a != b; }
t_atom_long logAnd(t_atom_long a, t_atom_long b) { return a != 0 && b != 0; }
t_atom_long bitAnd(t_atom_long a, t_atom_long b) { return a & b; }
t_atom_long logOr(t_atom_long a, t_atom_long b) { return a != 0 || b != 0; }
t_atom_long bitOr(t_atom_long a, t_atom_long b) { return a | b; }
t_atom_long shiftRight(t_atom_long a, t_atom_long b) { return a >> (b & 63); }
t_atom_long shiftLeft(t_atom_long a, t_atom_long b) { return wrapped(static_cast<uint64_t>(a) << (b & 63)); }

template <Arithmetic F>
Handlers intHandlers()
{
    return handlersOf<IntBinop, F>();
}

} // namespace

Handlers integerHandlers(Op op)
{
    switch (op) {
    case Op::Plus: return intHandlers<plus>();
    case Op::Minus: return intHandlers<minus>();
    case Op::Times: return intHandlers<times>();
    case Op::Div: return intHandlers<quotient>();
    case Op::Gt: return intHandlers<greater>();
    case Op::Ge: return intHandlers<greaterEq>();
    case Op::Lt: return intHandlers<less>();
    case Op::Le: return intHandlers<lessEq>();
    case Op::Eq: return intHandlers<equal>();
    case Op::Ne: return intHandlers<notEqual>();
    case Op::LogAnd: return intHandlers<logAnd>();
    case Op::BitAnd: return intHandlers<bitAnd>();
    case Op::LogOr: return intHandlers<logOr>();
    case Op::BitOr: return intHandlers<bitOr>();
    case Op::Mod: return intHandlers<remainder>();
    case Op::ShiftRight: return intHandlers<shiftRight>();
    case Op::ShiftLeft: return intHandlers<shiftLeft>();
    case Op::Count: break;
    }
    return {};
}

void integerRight(IntBinop *x, t_atom_long n) { x->right = n; }

void integerRightNonZero(IntBinop *x, t_atom_long n) { x->right = n ? n : 1; }

void integerSet(IntBinop *x, t_atom_long n) { x->left = n; }

} // namespace zov::objects::operators

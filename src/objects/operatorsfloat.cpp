/* The float twins of + - * / % and the comparisons: operands are doubles and IEEE arithmetic
   decides what 0 and the infinities give. Arithmetic sends floats, comparisons integers. "/"
   multiplies by the reciprocal it stored, one multiplication a message, so its result may
   differ from a true quotient in the last bit. */
#include <cmath>

#include "objects/operatorsbinop.h"

namespace zov::objects::operators {

namespace {

double plus(double a, double b) { return a + b; }
double minus(double a, double b) { return a - b; }
double times(double a, double b) { return a * b; }
double byReciprocal(double a, double reciprocal) { return a * reciprocal; }
double remainder(double a, double b) { return std::fmod(a, b); }

t_atom_long greater(double a, double b) { return a > b; }
t_atom_long greaterEq(double a, double b) { return a >= b; }
t_atom_long less(double a, double b) { return a < b; }
t_atom_long lessEq(double a, double b) { return a <= b; }
t_atom_long equal(double a, double b) { return a == b; }
t_atom_long notEqual(double a, double b) { return a != b; }

template <auto F>
Handlers handlers()
{
    return handlersOf<FloatBinop, F>();
}

} // namespace

Handlers floatHandlers(Op op)
{
    switch (op) {
    case Op::Plus: return handlers<plus>();
    case Op::Minus: return handlers<minus>();
    case Op::Times: return handlers<times>();
    case Op::Div: return handlers<byReciprocal>();
    case Op::Gt: return handlers<greater>();
    case Op::Ge: return handlers<greaterEq>();
    case Op::Lt: return handlers<less>();
    case Op::Le: return handlers<lessEq>();
    case Op::Eq: return handlers<equal>();
    case Op::Ne: return handlers<notEqual>();
    case Op::Mod: return handlers<remainder>();
    default: break;
    }
    return {};
}

void floatRight(FloatBinop *x, double f) { x->right = f; }

void floatRightReciprocal(FloatBinop *x, double f) { x->right = 1.0 / f; }

void floatSet(FloatBinop *x, double f) { x->left = f; }

} // namespace zov::objects::operators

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
Handlers floatHandlers()
{
    return handlersOf<FloatBinop, F>();
}

} // namespace

Handlers floatHandlers(Op op)
{
    switch (op) {
    case Op::Plus: return floatHandlers<plus>();
    case Op::Minus: return floatHandlers<minus>();
    case Op::Times: return floatHandlers<times>();
    case Op::Div: return floatHandlers<byReciprocal>();
    case Op::Gt: return floatHandlers<greater>();
    case Op::Ge: return floatHandlers<greaterEq>();
    case Op::Lt: return floatHandlers<less>();
    case Op::Le: return floatHandlers<lessEq>();
    case Op::Eq: return floatHandlers<equal>();
    case Op::Ne: return floatHandlers<notEqual>();
    case Op::Mod: return floatHandlers<remainder>();
    default: break;
    }
    return {};
}

void floatRight(FloatBinop *x, double f) { x->right = f; }

void floatRightReciprocal(FloatBinop *x, double f) { x->right = 1.0 / f; }

void floatSet(FloatBinop *x, double f) { x->left = f; }

} // namespace zov::objects::operators

/* What the operator classes share: the two records (integer and float operands after the
   classic object header, whose first outlet is the only one) and the setters every operator
   of a kind uses. */
#ifndef ZOV_OBJECTS_OPERATORSBINOP_H
#define ZOV_OBJECTS_OPERATORSBINOP_H

#include <type_traits>

#include "kernel/types.h"
#include "messaging/outlets.h"
#include "objects/objectkit.h"

namespace zov::objects::operators {

struct IntBinop {
    t_object ob;
    t_atom_long left;
    t_atom_long right;
};

/* The float "/" keeps the reciprocal of its right operand in right. */
struct FloatBinop {
    t_object ob;
    double left;
    double right;
};

/* The operators in the order their integer classes are made. */
enum class Op { Plus, Minus, Times, Div, Gt, Ge, Lt, Le, Eq, Ne, LogAnd, BitAnd, LogOr, BitOr, Mod, ShiftRight, ShiftLeft, Count };

/* The handlers mkfix and mkflt take for one operator of one kind. */
struct Handlers {
    method intfn;
    method bangfn;
    method floatfn;
};

/* The handlers of one operation F(left, right) on either record: a number of the record's
   own kind stores the left operand and sends; a number of the other kind is converted first
   (a float truncated, saturating, for the integer classes); bang sends with both stored.
   Integer results go out as "int", double results as "float". */
/* The send is a handler's last act: a jump (see outlethop.h). */
inline void sendResult(t_outlet *out, t_atom_long v) { zov::outlets::lastInt(out, v); }
inline void sendResult(t_outlet *out, double v) { zov::outlets::lastFloat(out, v); }

inline t_atom_long operandOf(IntBinop *, double f) { return truncated(f); }
inline double operandOf(FloatBinop *, t_atom_long n) { return static_cast<double>(n); }

template <typename Binop, auto F>
void bangOperation(Binop *x)
{
    sendResult(x->ob.o_outlet, F(x->left, x->right));
}

template <typename Binop, auto F>
void leftOperation(Binop *x, decltype(Binop::left) v)
{
    x->left = v;
    sendResult(x->ob.o_outlet, F(v, x->right));
}

template <typename Binop, auto F, typename Other>
void convertedLeftOperation(Binop *x, Other v)
{
    leftOperation<Binop, F>(x, operandOf(x, v));
}

template <typename Binop, auto F>
Handlers handlersOf()
{
    method bang = zov::asMethod(&bangOperation<Binop, F>);
    method own = zov::asMethod(&leftOperation<Binop, F>);
    if constexpr (std::is_same_v<Binop, IntBinop>)
        return {own, bang, zov::asMethod(&convertedLeftOperation<Binop, F, double>)};
    else
        return {zov::asMethod(&convertedLeftOperation<Binop, F, t_atom_long>), bang, own};
}

/* The integer classes (operatorsint.cpp): "int", "bang" and "float" of an operator; the
   right-operand setter of "in1", the one of "/" and "%" storing 1 for 0; "set". */
Handlers integerHandlers(Op op);
void integerRight(IntBinop *x, t_atom_long n);
void integerRightNonZero(IntBinop *x, t_atom_long n);
void integerSet(IntBinop *x, t_atom_long n);

/* The float twins (operatorsfloat.cpp): as above, with "ft1" storing the value or, for "/",
   its reciprocal. The integer-only operators (&& & || | >> <<) answer null handlers. */
Handlers floatHandlers(Op op);
void floatRight(FloatBinop *x, double f);
void floatRightReciprocal(FloatBinop *x, double f);
void floatSet(FloatBinop *x, double f);

} // namespace zov::objects::operators

#endif

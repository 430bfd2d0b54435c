/* The operator classes' registration and their creation routines.

   The 17 integer classes are registered first, then the 11 float twins; operatorsbinop.h
   declares the handler sets of both kinds, one per operator. Both classes of an operator are
   named by its text; "box" keeps the integer class (the twin's registration finds the name
   taken and is dropped without a line), and the shared creation routine picks the class from
   the first argument. The long name ("plus", "div", ...) is the class's file name (c_filename),
   handed to the object-name table through ClassicSeams::makeAliases; the long names are not box
   names. */
#include "objects/operators.h"

#include "object/classes.h"
#include "object/objects.h"
#include "objects/operatorsbinop.h"

namespace {

using namespace zov::objects::operators;
using zov::asMethod;

constexpr int kOperators = static_cast<int>(Op::Count);

struct Operator {
    const char *name;
    const char *longname;
    method newfn;
};

/* In the order of Op, which is the order the integer classes are made in. */
const Operator kTable[kOperators] = {
    {"+", "plus", asMethod(&plus_new)},
    {"-", "minus", asMethod(&minus_new)},
    {"*", "times", asMethod(&thymes_new)},
    {"/", "div", asMethod(&div_new)},
    {">", "greaterthan", asMethod(&gt_new)},
    {">=", "greaterthaneq", asMethod(&ge_new)},
    {"<", "lessthan", asMethod(&lt_new)},
    {"<=", "lessthaneq", asMethod(&le_new)},
    {"==", "equals", asMethod(&ee_new)},
    {"!=", "notequals", asMethod(&ne_new)},
    {"&&", "logand", asMethod(&la_new)},
    {"&", "bitand", asMethod(&ba_new)},
    {"||", "logor", asMethod(&lo_new)},
    {"|", "bitor", asMethod(&bo_new)},
    {"%", "modulo", asMethod(&pc_new)},
    {">>", "shiftright", asMethod(&rs_new)},
    {"<<", "shiftleft", asMethod(&ls_new)},
};

/* The float twins in the order they are made. */
const Op kTwins[] = {Op::Plus, Op::Minus, Op::Times, Op::Div, Op::Gt, Op::Ge,
                     Op::Lt,   Op::Le,    Op::Eq,    Op::Ne,  Op::Mod};

/* Written once by obj2_init at start-up, read by the creation routines. */
t_class *g_integerClass[kOperators];
t_class *g_floatClass[kOperators];

int at(Op op) { return static_cast<int>(op); }

/* The arithmetic twins send floats; the comparisons send integers. */
bool sendsFloat(Op op) { return op == Op::Plus || op == Op::Minus || op == Op::Times || op == Op::Div || op == Op::Mod; }

void *make(Op op, t_symbol *s, long argc, t_atom *argv)
{
    return binop_new(s, argc, argv, g_integerClass[at(op)], g_floatClass[at(op)], sendsFloat(op));
}

bool isFloatTwin(void *x, Op op) { return object_class(x) == g_floatClass[at(op)]; }

} // namespace

extern "C" {

void obj2_init(void)
{
    if (g_integerClass[0])
        return;
    for (int i = 0; i < kOperators; ++i) {
        Handlers h = integerHandlers(static_cast<Op>(i));
        mkfix(&g_integerClass[i], kTable[i].name, kTable[i].longname, kTable[i].newfn, h.intfn, h.bangfn, h.floatfn);
    }
    for (Op op : {Op::Div, Op::Mod})
        class_addmethod(g_integerClass[at(op)], asMethod(&integerRightNonZero), "in1", ATOM_LONG, 0);
    for (Op op : kTwins) {
        Handlers h = floatHandlers(op);
        const Operator &row = kTable[at(op)];
        method right = op == Op::Div ? asMethod(&floatRightReciprocal) : nullptr;
        mkflt(&g_floatClass[at(op)], row.name, row.longname, row.newfn, h.intfn, h.bangfn, h.floatfn, right);
    }
}

void *plus_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::Plus, s, argc, argv); }
void *minus_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::Minus, s, argc, argv); }
void *thymes_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::Times, s, argc, argv); }
void *gt_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::Gt, s, argc, argv); }
void *ge_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::Ge, s, argc, argv); }
void *lt_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::Lt, s, argc, argv); }
void *le_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::Le, s, argc, argv); }
void *ee_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::Eq, s, argc, argv); }
void *ne_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::Ne, s, argc, argv); }
void *la_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::LogAnd, s, argc, argv); }
void *ba_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::BitAnd, s, argc, argv); }
void *lo_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::LogOr, s, argc, argv); }
void *bo_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::BitOr, s, argc, argv); }
void *rs_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::ShiftRight, s, argc, argv); }
void *ls_new(t_symbol *s, long argc, t_atom *argv) { return make(Op::ShiftLeft, s, argc, argv); }

/* "/" never divides by an integer 0, and its float twin keeps the reciprocal (0.0 gives
   infinity). */
void *div_new(t_symbol *s, long argc, t_atom *argv)
{
    void *x = make(Op::Div, s, argc, argv);
    if (x && isFloatTwin(x, Op::Div)) {
        auto *f = static_cast<FloatBinop *>(x);
        f->right = 1.0 / f->right;
    } else if (x) {
        integerRightNonZero(static_cast<IntBinop *>(x), static_cast<IntBinop *>(x)->right);
    }
    return x;
}

/* "%" never takes an integer remainder by 0; its float twin is fmod, NaN by 0. */
void *pc_new(t_symbol *s, long argc, t_atom *argv)
{
    void *x = make(Op::Mod, s, argc, argv);
    if (x && !isFloatTwin(x, Op::Mod))
        integerRightNonZero(static_cast<IntBinop *>(x), static_cast<IntBinop *>(x)->right);
    return x;
}

} // extern "C"

/* The expression evaluator: one recursive walk over a compiled prefix list, with every
   intermediate value in the walk's own frames. Integer arithmetic wraps, float-to-integer
   conversions saturate (NaN 0), and divisions never trap: a zero divisor is replaced by 1,
   INT64_MIN / -1 gives INT64_MIN and INT64_MIN % -1 gives 0. */
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/random.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "objects/exprlang.h"
#include "objects/objectkit.h"
#include "objects/tables.h"

namespace {

using zov::objects::truncated;

t_object *exprOwner(t_expr *x) { return x ? &x->exp_ob : nullptr; }

void setInt(exnode *r, t_atom_long v)
{
    r->ex_type = ET_INT;
    r->ex_cont.v_int = v;
}

void setFloat(exnode *r, double v)
{
    r->ex_type = ET_FLT;
    r->ex_cont.v_flt = v;
}

/* A value as an integer: a float truncated, a symbol by its identity. */
t_atom_long asInt(const exnode &v)
{
    // Only a float needs converting; for the other kinds the 64-bit content is used as it is.
    if (v.ex_type == ET_FLT)
        return truncated(v.ex_cont.v_flt);
    return v.ex_cont.v_int;
}

// Integers beyond 2^53 lose their low bits here, which is why min, max and the comparisons use
// this only when at least one side is a float.
double asDouble(const exnode &v)
{
    return v.ex_type == ET_FLT ? v.ex_cont.v_flt : static_cast<double>(v.ex_cont.v_int);
}

t_atom_long wrapAdd(t_atom_long a, t_atom_long b)
{
    // Signed overflow is undefined in C++, while unsigned arithmetic wraps: INT64_MAX + 1 gives
    // INT64_MIN. The same detour serves subtraction and multiplication.
    return static_cast<t_atom_long>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
t_atom_long wrapSub(t_atom_long a, t_atom_long b)
{
    return static_cast<t_atom_long>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
t_atom_long wrapMul(t_atom_long a, t_atom_long b)
{
    return static_cast<t_atom_long>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// Callers must have replaced a zero divisor. -1 is handled apart because INT64_MIN / -1 does not
// fit in 64 bits and traps on common processors; 0 - a gives the same result for other values and
// wraps for that one.
t_atom_long quotient(t_atom_long a, t_atom_long b) { return b == -1 ? wrapSub(0, a) : a / b; }
t_atom_long remainder(t_atom_long a, t_atom_long b) { return b == -1 ? 0 : a % b; }

bool valueKind(uint64_t kind) { return kind == ET_INT || kind == ET_FLT || kind == ET_SYM; }

/* The operator codes in the evaluator's messages. */
long opNumber(long word) { return word & 0xFFFF; }

// Two non-floats divide as integers, so 7 / 2 is 3; one float makes it a float division, so 7 /
// 2.0 is 3.5.
void divide(t_expr *x, const exnode &l, exnode r, exnode *result)
{
    const bool lf = l.ex_type == ET_FLT, rf = r.ex_type == ET_FLT;
    if (!lf && !rf) {
        t_atom_long d = r.ex_cont.v_int;
        if (d == 0) {
            run_err(x, "divide by zero detected");
            d = 1;
        }
        setInt(result, quotient(l.ex_cont.v_int, d));
        return;
    }
    double d = asDouble(r);
    if (d == 0.0) {
        // A zero divisor becomes 1 in either case, but it is reported only for a dividend that is
        // not a float: 5 / 0.0 posts the message and gives 5.0, 5.0 / 0 gives 5.0 silently.
        if (!lf)
            run_err(x, "divide by zero detected");
        d = 1.0;
    }
    setFloat(result, asDouble(l) / d);
}

void modulo(t_expr *x, const exnode &l, const exnode &r, exnode *result)
{
    /* Whatever the kinds, a divisor whose integer part is 0 (NaN included) counts as 1. */
    t_atom_long d = asInt(r);
    if (d == 0) {
        run_err(x, "divide by zero detected");
        d = 1;
    }
    // Both sides are cut to integers first, so 7.9 % 3.2 is 7 % 3 = 1. The sign follows the
    // dividend, as in C++: -7 % 3 is -1.
    setInt(result, remainder(asInt(l), d));
}

// A template so that integers are compared as integers: 2^53 and 2^53 + 1 differ here but would be
// equal as doubles. The default case stands for OP_GE, the one comparison not listed.
template <typename T>
bool holds(long op, T a, T b)
{
    switch (op) {
    case OP_EQ: return a == b;
    case OP_NE: return a != b;
    case OP_LT: return a < b;
    case OP_LE: return a <= b;
    case OP_GT: return a > b;
    default: return a >= b;
    }
}

// The kind of the answer follows the operands: 3 < 4 gives the integer 1, 3 < 4.0 gives the float
// 1.0. This matters further up, for instance to functions that insist on integers.
void compare(long op, const exnode &l, const exnode &r, exnode *result)
{
    if (l.ex_type != ET_FLT && r.ex_type != ET_FLT)
        setInt(result, holds(op, l.ex_cont.v_int, r.ex_cont.v_int));
    else
        setFloat(result, holds(op, asDouble(l), asDouble(r)) ? 1.0 : 0.0);
}

// Both operands have been evaluated by now, so && and || do not skip their right side: a store()
// there runs whatever the left side gave.
void binary(t_expr *x, long op, const exnode &l, const exnode &r, exnode *result)
{
    const bool anyFloat = l.ex_type == ET_FLT || r.ex_type == ET_FLT;
    switch (op) {
    case OP_ADD: case OP_SUB: case OP_MUL:
        if (anyFloat) {
            const double a = asDouble(l), b = asDouble(r);
            setFloat(result, op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b);
        } else {
            const t_atom_long a = l.ex_cont.v_int, b = r.ex_cont.v_int;
            setInt(result, op == OP_ADD ? wrapAdd(a, b) : op == OP_SUB ? wrapSub(a, b) : wrapMul(a, b));
        }
        return;
    case OP_DIV: divide(x, l, r, result); return;
    case OP_MOD: modulo(x, l, r, result); return;
    case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE: compare(op, l, r, result); return;
    default: break;
    }
    // The logical, bitwise and shift operators work on integer parts, so 0.5 && 1 is 0 and 1.9 | 4
    // is 5.
    const t_atom_long a = asInt(l), b = asInt(r);
    switch (op) {
    case OP_LAND: setInt(result, a != 0 && b != 0); break;
    case OP_LOR: setInt(result, a != 0 || b != 0); break;
    case OP_AND: setInt(result, a & b); break;
    case OP_OR: setInt(result, a | b); break;
    case OP_XOR: setInt(result, a ^ b); break;
    // Masking keeps the shift count within 0..63, as larger or negative counts are undefined in
    // C++; 1 << 64 therefore gives 1. The unsigned cast lets bits move into the sign position.
    case OP_SL: setInt(result, static_cast<t_atom_long>(static_cast<uint64_t>(a) << (b & 63))); break;
    // Stands for OP_SR, since knownOp has kept other words out. The shift keeps the sign: -8 >> 1
    // is -4.
    default: setInt(result, a >> (b & 63)); break;
    }
}

void unary(long op, const exnode &v, exnode *result)
{
    if (op == OP_NEG) {
        if (v.ex_type == ET_FLT)
            setFloat(result, -v.ex_cont.v_flt);
        else
            setInt(result, wrapSub(0, v.ex_cont.v_int));
    } else if (op == OP_NOT)
        setInt(result, ~asInt(v));
    else
        setInt(result, v.ex_type == ET_FLT ? v.ex_cont.v_flt == 0.0 : v.ex_cont.v_int == 0);
}

// Guards the default branches of holds, binary and unary, which treat a word they do not name as
// their last operator. A new operator has to be added here and in those functions together.
bool knownOp(long op)
{
    switch (op) {
    case OP_LOR: case OP_LAND: case OP_OR: case OP_XOR: case OP_AND: case OP_NE: case OP_EQ: case OP_GE:
    case OP_GT: case OP_LE: case OP_LT: case OP_SR: case OP_SL: case OP_SUB: case OP_ADD: case OP_MOD:
    case OP_DIV: case OP_MUL: case OP_NEG: case OP_NOT: case OP_LNOT:
        return true;
    default:
        return false;
    }
}

// Relies on the prefix order: the left operand starts right behind the operator, and wherever its
// evaluation ends, the right operand begins. For "- - 8 3 2" the outer call gets 5 from the inner
// one, then reads 2 and gives 3.
exnode *evalOp(t_expr *x, exnode *node, exnode *result)
{
    const long op = node->ex_cont.v_op;
    if (!knownOp(op)) {
        object_error(exprOwner(x), "ex_print: bad op 0x%p", reinterpret_cast<void *>(op));
        return nullptr;
    }
    if (node[1].ex_type == ET_END) {
        object_error(exprOwner(x), "ex_eval: not enough nodes 1\n");
        return nullptr;
    }
    exnode l;
    exnode *next = ex_eval(x, node + 1, &l);
    if (!next)
        return nullptr;
    if (!valueKind(l.ex_type)) {
        object_error(exprOwner(x), "ex_eval(%d): bad left type %ld", static_cast<int>(opNumber(op)),
                     static_cast<long>(l.ex_type));
        return nullptr;
    }
    // A unary operator has its one operand in l; reading on would consume a node that belongs to
    // an enclosing operator.
    if (op == OP_NEG || op == OP_NOT || op == OP_LNOT) {
        unary(op, l, result);
        return next;
    }
    if (next->ex_type == ET_END) {
        object_error(exprOwner(x), "ex_eval: not enough nodes 2\n");
        return nullptr;
    }
    exnode r;
    next = ex_eval(x, next, &r);
    if (!next)
        return nullptr;
    if (!valueKind(r.ex_type)) {
        object_error(exprOwner(x), "ex_eval(%d): bad right type %ld", static_cast<int>(opNumber(op)),
                     static_cast<long>(r.ex_type));
        return nullptr;
    }
    binary(x, op, l, r, result);
    return next;
}

// Slots are counted from 0 in compiled nodes. The check comes before every access to exp_var in
// the evaluator, and a bad index ends the evaluation.
bool slotIndex(t_expr *x, const exnode *node, long *slot)
{
    const t_atom_long i = node->ex_cont.v_int;
    if (i < 0 || i >= EXPR_SLOTS) {
        object_error(exprOwner(x), "ex_eval: inlet number not set\n");
        return false;
    }
    *slot = static_cast<long>(i);
    return true;
}

/* The table a table function names, with its size (0 when the table is missing). */
t_atom_long *tableOf(const exnode &name, long *size)
{
    t_atom_long **handle = nullptr;
    *size = 0;
    // Any failure leaves the size at 0 along with the null pointer, so callers can pass both to
    // rangeSum, whose loop then does not run.
    if (table_get(name.ex_cont.v_sym, &handle, size) != 0 || !handle || !*handle || *size < 0) {
        *size = 0;
        return nullptr;
    }
    return *handle;
}

/* The sum of the entries from..to-1, both clamped into the table. */
t_atom_long rangeSum(const t_atom_long *v, long size, t_atom_long from, t_atom_long to)
{
    if (from < 0)
        from = 0;
    if (to > size)
        to = size;
    // Summing unsigned makes an overflow wrap. If from is not below to after clamping, the sum is
    // 0.
    uint64_t sum = 0;
    for (t_atom_long i = from; i < to; ++i)
        sum += static_cast<uint64_t>(v[i]);
    return static_cast<t_atom_long>(sum);
}

/* Sum and Avg's end: the size for -1 or beyond the table, else to. */
t_atom_long rangeEnd(t_atom_long to, long size) { return to == -1 || to > size ? size : to; }

// Copies the chosen argument with its kind: min(2, 2.5) is the integer 2, min(3, 2.5) the float
// 2.5. On a tie the second argument is taken, so min(2, 2.0) is 2.0.
void ex_min(long, exnode *argv, exnode *result, t_expr *)
{
    const exnode &a = argv[0], &b = argv[1];
    const bool smaller = a.ex_type != ET_FLT && b.ex_type != ET_FLT ? a.ex_cont.v_int < b.ex_cont.v_int
                                                                    : asDouble(a) < asDouble(b);
    *result = smaller ? a : b;
}

void ex_max(long, exnode *argv, exnode *result, t_expr *)
{
    const exnode &a = argv[0], &b = argv[1];
    const bool larger = a.ex_type != ET_FLT && b.ex_type != ET_FLT ? a.ex_cont.v_int > b.ex_cont.v_int
                                                                   : asDouble(a) > asDouble(b);
    *result = larger ? a : b;
}

void ex_toint(long, exnode *argv, exnode *result, t_expr *) { setInt(result, asInt(argv[0])); }
void ex_tofloat(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, asDouble(argv[0])); }

// The power is computed as a double even for two integers and then truncated, so pow(2, 3) is 8
// and pow(2, -1) is 0. Large integer results have only a double's precision.
void ex_pow(long, exnode *argv, exnode *result, t_expr *)
{
    const double p = std::pow(asDouble(argv[0]), asDouble(argv[1]));
    if (argv[0].ex_type != ET_FLT && argv[1].ex_type != ET_FLT)
        setInt(result, truncated(p));
    else
        setFloat(result, p);
}

void ex_sqrt(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::sqrt(asDouble(argv[0]))); }
void ex_exp(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::exp(asDouble(argv[0]))); }
// Registered as "log10"; the names "log" and "ln" both lead to ex_ln, the natural logarithm.
void ex_log(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::log10(asDouble(argv[0]))); }
void ex_ln(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::log(asDouble(argv[0]))); }
void ex_sin(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::sin(asDouble(argv[0]))); }
void ex_cos(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::cos(asDouble(argv[0]))); }
void ex_tan(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::tan(asDouble(argv[0]))); }
void ex_asin(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::asin(asDouble(argv[0]))); }
void ex_acos(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::acos(asDouble(argv[0]))); }
void ex_atan(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::atan(asDouble(argv[0]))); }
void ex_sinh(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::sinh(asDouble(argv[0]))); }
void ex_cosh(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::cosh(asDouble(argv[0]))); }
void ex_tanh(long, exnode *argv, exnode *result, t_expr *) { setFloat(result, std::tanh(asDouble(argv[0]))); }

void ex_atan2(long, exnode *argv, exnode *result, t_expr *)
{
    setFloat(result, std::atan2(asDouble(argv[0]), asDouble(argv[1])));
}

void ex_fact(long, exnode *argv, exnode *result, t_expr *)
{
    /* 2^64 divides 66!, so every wrapped product from 66 on is 0; negatives give 0 too. */
    const t_atom_long n = asInt(argv[0]);
    uint64_t product = 0;
    if (n > 0 && n < 66) {
        product = 1;
        // Up to 20! the product is exact; from 21! on it keeps just the low 64 bits.
        for (t_atom_long i = 2; i <= n; ++i)
            product *= static_cast<uint64_t>(i);
    }
    setInt(result, static_cast<t_atom_long>(product));
}

void ex_random(long, exnode *argv, exnode *result, t_expr *)
{
    // The bounds are cut to 16 bits, so 40000 becomes -25536. This keeps the product below far
    // inside 64 bits.
    const auto lo = static_cast<int16_t>(asInt(argv[0]));
    const auto hi = static_cast<int16_t>(asInt(argv[1]));
    const t_atom_long r = rerand() & 0x7FFF;
    // Scales r, which lies in 0..32767, to the span. For random(0, 10) the largest r gives 327670
    // >> 15 = 9, so the upper bound is not reached; equal bounds give that bound.
    setInt(result, lo + ((r * (static_cast<t_atom_long>(hi) - lo)) >> 15));
}

// A symbol passes through unchanged. INT64_MIN has no positive counterpart and stays as it is,
// since the subtraction wraps.
void ex_abs(long, exnode *argv, exnode *result, t_expr *)
{
    *result = argv[0];
    if (argv[0].ex_type == ET_INT && argv[0].ex_cont.v_int < 0)
        result->ex_cont.v_int = wrapSub(0, argv[0].ex_cont.v_int);
    else if (argv[0].ex_type == ET_FLT && argv[0].ex_cont.v_flt < 0.0)
        result->ex_cont.v_flt = -argv[0].ex_cont.v_flt;
}

void ex_bitfill(long, exnode *argv, exnode *result, t_expr *) { setInt(result, (asInt(argv[0]) & 1) ? 127 : 0); }

void ex_checksum(long, exnode *argv, exnode *result, t_expr *x)
{
    // Set first, so that the early returns below still hand back a proper value; a function has no
    // other way to signal failure to eval_func.
    setInt(result, 0);
    t_object *formatter = zov::symbol_bound_object(gensym("__sxformat__"));
    if (!formatter) {
        object_error(exprOwner(x), "checksum: no current object");
        return;
    }
    method m = getfn(formatter, gensym("checksum"));
    if (!m)
        return;
    unsigned char byte = 0;
    using Checksum = void (*)(t_object *, t_atom_long, t_atom_long, t_atom_long, unsigned char *);
    // The method is called directly through this signature, without argument checks in between, so
    // whatever is bound to "checksum" must take exactly these parameters. It answers through byte,
    // which starts at 0.
    reinterpret_cast<Checksum>(reinterpret_cast<void (*)()>(m))(formatter, asInt(argv[0]), asInt(argv[1]), asInt(argv[2]), &byte);
    setInt(result, byte);
}

// A false return means the message is posted and the result already set to 0, so the caller just
// returns. The expression goes on with that 0.
bool needTable(t_expr *x, const exnode &a, const char *name, exnode *result)
{
    if (a.ex_type == ET_SYM)
        return true;
    run_err(x, "%s: need a table name", name);
    setInt(result, 0);
    return false;
}

void ex_size(long, exnode *argv, exnode *result, t_expr *x)
{
    if (!needTable(x, argv[0], "size", result))
        return;
    long size;
    tableOf(argv[0], &size);
    setInt(result, size);
}

void ex_sum(long, exnode *argv, exnode *result, t_expr *x)
{
    if (!needTable(x, argv[0], "sum", result))
        return;
    long size;
    const t_atom_long *v = tableOf(argv[0], &size);
    setInt(result, rangeSum(v, size, 0, size));
}

void ex_avg(long, exnode *argv, exnode *result, t_expr *x)
{
    if (!needTable(x, argv[0], "avg", result))
        return;
    long size;
    const t_atom_long *v = tableOf(argv[0], &size);
    // Integer division drops the fraction: entries 1, 2 and 4 give 7 / 3 = 2. The size test also
    // avoids a division by zero for a missing or empty table.
    setInt(result, size > 0 ? rangeSum(v, size, 0, size) / size : 0);
}

bool intBounds(t_expr *x, exnode *argv, const char *name, exnode *result)
{
    // Floats are refused and not truncated, so Sum("t", 0, 4.0) reports an error and gives 0.
    if (argv[1].ex_type == ET_INT && argv[2].ex_type == ET_INT)
        return true;
    run_err(x, "%s: boundries have to be int values", name);
    setInt(result, 0);
    return false;
}

void ex_Sum(long, exnode *argv, exnode *result, t_expr *x)
{
    if (!needTable(x, argv[0], "Sum", result) || !intBounds(x, argv, "Sum", result))
        return;
    long size;
    const t_atom_long *v = tableOf(argv[0], &size);
    // The end is exclusive: bounds 1 and 3 add entries 1 and 2. An end of -1 sums to the last
    // entry, and a negative start counts as 0.
    setInt(result, rangeSum(v, size, argv[1].ex_cont.v_int, rangeEnd(argv[2].ex_cont.v_int, size)));
}

void ex_Avg(long, exnode *argv, exnode *result, t_expr *x)
{
    if (!needTable(x, argv[0], "Avg", result) || !intBounds(x, argv, "Avg", result))
        return;
    const t_atom_long from = argv[1].ex_cont.v_int, to = argv[2].ex_cont.v_int;
    // The difference of two 64-bit values may need 65 bits: INT64_MAX - (-1) is 2^63. Rejecting
    // spans below 1 here also keeps the division at the end free of a zero divisor.
    const __int128 span = static_cast<__int128>(to) - from;
    if (span < 1) {
        setInt(result, 0);
        return;
    }
    long size;
    const t_atom_long *v = tableOf(argv[0], &size);
    const t_atom_long sum = rangeSum(v, size, from, rangeEnd(to, size));
    setInt(result, static_cast<t_atom_long>(static_cast<__int128>(sum) / span));
}

void ex_store(long, exnode *argv, exnode *result, t_expr *x)
{
    if (!needTable(x, argv[0], "store", result))
        return;
    if (argv[1].ex_type != ET_INT || argv[2].ex_type != ET_INT) {
        run_err(x, "store: arguments have to be integer");
        setInt(result, 0);
        return;
    }
    const t_atom_long i = argv[1].ex_cont.v_int, value = argv[2].ex_cont.v_int;
    // The value is the result even when the table is missing or empty and nothing gets stored.
    setInt(result, value);
    long size;
    t_atom_long *v = tableOf(argv[0], &size);
    if (!v || size <= 0)
        return;
    // Indexes past the end wrap round and negative ones go to the first entry: with 4 entries,
    // index 5 writes entry 1 and index -3 writes entry 0. readTable maps integer indexes the same
    // way, except for -1.
    v[i < 0 ? 0 : i % size] = value;
    table_dirty(argv[0].ex_cont.v_sym);
}

/* One table read, by the kind of the index. */
bool readTable(t_expr *x, t_symbol *name, const exnode &index, exnode *result)
{
    t_atom_long **handle = nullptr;
    long size = 0;
    if (table_get(name, &handle, &size) != 0) {
        // Unlike in the table functions, a missing table here ends the whole evaluation, because
        // eval_tab turns false into null. A table that exists but is empty reads as 0.
        run_err(x, "no such table \"%s\"", name->s_name);
        return false;
    }
    const t_atom_long *v = handle ? *handle : nullptr;
    if (!v || size <= 0) {
        setInt(result, 0);
        return true;
    }
    if (index.ex_type == ET_INT) {
        const t_atom_long i = index.ex_cont.v_int;
        // Index -1 yields the table's name as a symbol, which can be passed on to a function that
        // wants a table. This holds for the integer only; -1.0 takes the float path and reads the
        // first entry.
        if (i == -1) {
            result->ex_type = ET_SYM;
            result->ex_cont.v_sym = name;
        } else
            setInt(result, v[i < 0 ? 0 : i % size]);
        return true;
    }
    if (index.ex_type == ET_FLT) {
        const double f = index.ex_cont.v_flt;
        const t_atom_long t = truncated(f);
        const t_atom_long k = t < 0 ? 0 : t % size;
        // The last entry has no right neighbour to interpolate with, so it is read as it is; this
        // test is what keeps v[k + 1] inside the table.
        if (t < 0 || k == size - 1) {
            setInt(result, v[k]);
            return true;
        }
        // Interpolates linearly between neighbours and truncates the added part: with entries 10
        // and 20, index 0.25 gives 10 + 2 = 12. The step is held in single precision, so very
        // large differences are rounded.
        const auto d = static_cast<float>(wrapSub(v[k + 1], v[k]));
        setInt(result, wrapAdd(v[k], truncated(static_cast<double>(d) * (f - static_cast<double>(t)))));
        return true;
    }
    run_err(x, "bad argument for table \"%s\"", name->s_name);
    return false;
}

} // namespace

extern "C" {

// Shared by both halves: find_func looks names up here at compile time, and compiled nodes then
// point straight at the entries. Each count must match what the function reads from argv and stay
// within EXPR_MAX_ARGS, and the null entry must remain last.
const ex_funcs g_ex_funcs[] = {
    {"min", ex_min, 2},       {"max", ex_max, 2},         {"int", ex_toint, 1},    {"float", ex_tofloat, 1},
    {"pow", ex_pow, 2},       {"sqrt", ex_sqrt, 1},       {"exp", ex_exp, 1},      {"log10", ex_log, 1},
    {"ln", ex_ln, 1},         {"log", ex_ln, 1},          {"sin", ex_sin, 1},      {"cos", ex_cos, 1},
    {"tan", ex_tan, 1},       {"asin", ex_asin, 1},       {"acos", ex_acos, 1},    {"atan", ex_atan, 1},
    {"atan2", ex_atan2, 2},   {"sinh", ex_sinh, 1},       {"cosh", ex_cosh, 1},    {"tanh", ex_tanh, 1},
    {"fact", ex_fact, 1},     {"random", ex_random, 2},   {"abs", ex_abs, 1},      {"size", ex_size, 1},
    {"sum", ex_sum, 1},       {"Sum", ex_Sum, 3},         {"avg", ex_avg, 1},      {"Avg", ex_Avg, 3},
    {"store", ex_store, 3},   {"checksum", ex_checksum, 3}, {"bitfill", ex_bitfill, 1}, {nullptr, nullptr, 0},
};

void run_err(t_expr *x, const char *fmt, ...)
{
    char text[256];
    va_list args;
    va_start(args, fmt);
    vsnprintf_zero(text, sizeof text, fmt, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign that came in with a table name is not
    // taken as a format again. Longer messages are cut to the buffer.
    object_error(exprOwner(x), "%s", text);
}

// Evaluates the arguments from left to right into this frame, then calls the function. The node
// list carries no argument count, so f_argc alone decides how many operands are consumed.
exnode *eval_func(t_expr *x, exnode *node, exnode *result)
{
    const ex_funcs *f = node->ex_cont.v_func;
    // Protects the fixed-size array below from a table entry that asks for more.
    if (f->f_argc > EXPR_MAX_ARGS) {
        object_error(exprOwner(x), "eval_func: asking too many arguments");
        return nullptr;
    }
    exnode args[EXPR_MAX_ARGS];
    exnode *next = node + 1;
    for (long i = 0; i < f->f_argc; ++i) {
        if (next->ex_type == ET_END) {
            object_error(exprOwner(x), "ex_eval: not enough nodes 1\n");
            return nullptr;
        }
        next = ex_eval(x, next, &args[i]);
        if (!next)
            return nullptr;
    }
    f->f_func(f->f_argc, args, result, x);
    return next;
}

exnode *eval_tab(t_expr *x, exnode *node, exnode *result)
{
    t_symbol *name;
    if (node->ex_type == ET_TBL)
        name = node->ex_cont.v_sym;
    else if (node->ex_type == ET_SI) {
        long slot;
        if (!slotIndex(x, node, &slot))
            return nullptr;
        // The name is taken from the slot at evaluation time, so one compiled expression can read
        // a different table on each run.
        name = x->exp_var[slot].ex_cont.v_sym;
        if (!name) {
            object_error(exprOwner(x), "no string for inlet %ld", slot);
            return nullptr;
        }
    } else {
        object_error(exprOwner(x), "eval_tbl: bad type %ld", static_cast<long>(node->ex_type));
        return nullptr;
    }
    if (node[1].ex_type == ET_END) {
        object_error(exprOwner(x), "ex_eval: not enough nodes 1\n");
        return nullptr;
    }
    exnode index;
    // The index is evaluated before the table is looked up, so a store() inside the index is
    // already visible to this read.
    exnode *next = ex_eval(x, node + 1, &index);
    if (!next || !readTable(x, name, index, result))
        return nullptr;
    return next;
}

// Evaluates the one subexpression that starts at node, puts its value in result and returns the
// node behind it. Null means failure, and callers pass it up at once without using result.
exnode *ex_eval(t_expr *x, exnode *node, exnode *result)
{
    if (!node)
        return nullptr;
    long slot;
    switch (node->ex_type) {
    case ET_INT: case ET_FLT: case ET_SYM:
        *result = *node;
        return node + 1;
    case ET_II:
        if (!slotIndex(x, node, &slot))
            return nullptr;
        // Slot values are read afresh on each evaluation through the member that fits the node's
        // kind; lexVariable has made sure that a slot is used with one kind only.
        setInt(result, x->exp_var[slot].ex_cont.v_int);
        return node + 1;
    case ET_FI:
        if (!slotIndex(x, node, &slot))
            return nullptr;
        setFloat(result, x->exp_var[slot].ex_cont.v_flt);
        return node + 1;
    case ET_VSYM:
        if (!slotIndex(x, node, &slot))
            return nullptr;
        result->ex_type = ET_SYM;
        result->ex_cont.v_sym = x->exp_var[slot].ex_cont.v_sym;
        return node + 1;
    case ET_FUNC:
        return eval_func(x, node, result);
    case ET_TBL: case ET_SI:
        return eval_tab(x, node, result);
    case ET_OP:
        return evalOp(x, node, result);
    default:
        object_error(exprOwner(x), "ex_eval: unexpected type %d", static_cast<int>(node->ex_type));
        return nullptr;
    }
}

} // extern "C"

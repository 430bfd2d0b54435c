/* The "expr" box: an expression over up to nine inputs, compiled once from the box text,
   evaluated on every number or bang at the left inlet; and expr_new/expr_eval, the same
   object without ports for the "if" box and external code. */
#include <cstdio>
#include <cstring>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "objects/exprlang.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::objects;

// Wraps the expression compiler (ex_new) and evaluator (ex_eval) in a box class and a port-free
// interface. Creation flattens the atoms to text and compiles it, which gives each variable used a
// kind in its slot of exp_var; inlets and accepted types follow from those kinds. Input handlers
// write values into the slots, and evaluation turns slots and compiled stack into exp_res. In the
// box, slot 0 belongs to the left inlet, whose numbers and symbols also evaluate, while slots 1 to
// 8 only store. expr_eval fills the same slots from its arguments instead.
t_class *g_exprClass = nullptr;

// Stands in as the source of an error message when creation fails before there is an expr object
// to name.
t_object *madeBox() { return zov::symbol_bound_object(gensym("#B")); }

/* Sets slot k from a number by the slot's kind: integer variables truncate, float variables
   widen, other kinds keep their value. */
void setNumber(t_expr *x, long k, t_atom_long n, double f, bool isFloat)
{
    exnode &slot = x->exp_var[k];
    // Only one of n and f is read, chosen by isFloat. A float 2.7 leaves 2 in an integer slot and
    // 2.7 in a float slot; an integer 3 leaves 3 or 3.0.
    if (slot.ex_type == ET_II)
        slot.ex_cont.v_int = isFloat ? truncated(f) : n;
    else if (slot.ex_type == ET_FI)
        slot.ex_cont.v_flt = isFloat ? f : static_cast<double>(n);
}

/* The atom rule: only the first atom counts. */
void expr_lst(t_expr *x, long k, long argc, t_atom *argv)
{
    // Slots count from 0 and inlets in messages from 1, hence the k + 1 here and below.
    if (k >= EXPR_SLOTS) {
        object_error(&x->exp_ob, "list: inlet out of range %d", static_cast<int>(k + 1));
        return;
    }
    exnode &slot = x->exp_var[k];
    // A symbol slot takes its value here whichever inlet it belongs to. A number is reported, an
    // empty list is ignored, and in both cases the stored symbol stays.
    if (slot.ex_type == ET_SI) {
        if (argc > 0 && argv[0].a_type != ATOM_SYMBOL)
            object_error(&x->exp_ob, "list: inlet %d expects a symbol", static_cast<int>(k + 1));
        else if (argc > 0)
            slot.ex_cont.v_sym = argv[0].a_w.w_sym;
        return;
    }
    // Right inlets take only symbols by this path; their numbers come through exprIn and exprFt. A
    // slot the expression does not use has kind 0 and is passed over without a message.
    if (k != 0) {
        if (slot.ex_type != 0)
            object_error(&x->exp_ob, "list: bad type for inlet %d", static_cast<int>(k + 1));
        return;
    }
    if (slot.ex_type != ET_II && slot.ex_type != ET_FI)
        return;
    // The old value of slot 0 stays after this error, and expr_list still evaluates with it.
    if (argc <= 0 || argv[0].a_type == ATOM_SYMBOL) {
        object_error(&x->exp_ob, "set: bad type for inlet %d", 1);
        return;
    }
    // The slot's kind decides, not the atom's: an integer atom is read as a float for a float
    // variable, and the other way round.
    if (slot.ex_type == ET_FI)
        slot.ex_cont.v_flt = atom_getfloat(&argv[0]);
    else
        slot.ex_cont.v_int = atom_getlong(&argv[0]);
}

// Stores an integer for a right inlet without evaluating. Symbol and table slots are reported; an
// unused slot passes the test, but setNumber leaves it alone.
void exprIn(t_expr *x, long k, t_atom_long n)
{
    const uint64_t kind = x->exp_var[k].ex_type;
    if (kind == ET_SI || kind == ET_TILDE)
        object_error(&x->exp_ob, "expr_integer: bad type for inlet %d", static_cast<int>(k + 1));
    else
        setNumber(x, k, n, 0, false);
}

// The float counterpart of exprIn, with the same rules; setNumber truncates when the variable is
// an integer.
void exprFt(t_expr *x, long k, double f)
{
    const uint64_t kind = x->exp_var[k].ex_type;
    if (kind == ET_SI || kind == ET_TILDE)
        object_error(&x->exp_ob, "expr_flt: bad type for inlet %d", static_cast<int>(k + 1));
    else
        setNumber(x, k, 0, f, true);
}

// Unlike exprIn, this gives no message when slot 0 is of another kind: setNumber leaves the slot
// unchanged and the number acts as a plain bang.
void expr_int(t_expr *x, t_atom_long n)
{
    setNumber(x, 0, n, 0, false);
    expr_bang(x);
}

void expr_float(t_expr *x, double f)
{
    setNumber(x, 0, 0, f, true);
    expr_bang(x);
}

// Evaluates even when expr_lst refused the atom, using whatever slot 0 held before.
void expr_list(t_expr *x, t_symbol *, long argc, t_atom *argv)
{
    expr_lst(x, 0, argc, argv);
    expr_bang(x);
}

// Stores into slot 0 like expr_list but sends nothing, so the value waits for the next bang.
void expr_set(t_expr *x, t_symbol *, long argc, t_atom *argv) { expr_lst(x, 0, argc, argv); }

// One method per slot and kind, since the slot number is carried only by the message name.
// makeInlets builds the same names, so the inlet of slot 3 sends in3, ft3 or sm3.
void expr_in1(t_expr *x, t_atom_long n) { exprIn(x, 1, n); }
void expr_in2(t_expr *x, t_atom_long n) { exprIn(x, 2, n); }
void expr_in3(t_expr *x, t_atom_long n) { exprIn(x, 3, n); }
void expr_in4(t_expr *x, t_atom_long n) { exprIn(x, 4, n); }
void expr_in5(t_expr *x, t_atom_long n) { exprIn(x, 5, n); }
void expr_in6(t_expr *x, t_atom_long n) { exprIn(x, 6, n); }
void expr_in7(t_expr *x, t_atom_long n) { exprIn(x, 7, n); }
void expr_in8(t_expr *x, t_atom_long n) { exprIn(x, 8, n); }
// There is no slot 9 and makeInlets makes no such inlet, so this and its two counterparts only
// report; 10 is slot 9 counted from 1.
void expr_in9(t_expr *x, t_atom_long) { object_error(&x->exp_ob, "expr_integer: inlet out of range %d", 10); }
void expr_ft1(t_expr *x, double f) { exprFt(x, 1, f); }
void expr_ft2(t_expr *x, double f) { exprFt(x, 2, f); }
void expr_ft3(t_expr *x, double f) { exprFt(x, 3, f); }
void expr_ft4(t_expr *x, double f) { exprFt(x, 4, f); }
void expr_ft5(t_expr *x, double f) { exprFt(x, 5, f); }
void expr_ft6(t_expr *x, double f) { exprFt(x, 6, f); }
void expr_ft7(t_expr *x, double f) { exprFt(x, 7, f); }
void expr_ft8(t_expr *x, double f) { exprFt(x, 8, f); }
void expr_ft9(t_expr *x, double) { object_error(&x->exp_ob, "expr_flt: inlet out of range %d", 10); }
void expr_sm1(t_expr *x, t_symbol *, long argc, t_atom *argv) { expr_lst(x, 1, argc, argv); }
void expr_sm2(t_expr *x, t_symbol *, long argc, t_atom *argv) { expr_lst(x, 2, argc, argv); }
void expr_sm3(t_expr *x, t_symbol *, long argc, t_atom *argv) { expr_lst(x, 3, argc, argv); }
void expr_sm4(t_expr *x, t_symbol *, long argc, t_atom *argv) { expr_lst(x, 4, argc, argv); }
void expr_sm5(t_expr *x, t_symbol *, long argc, t_atom *argv) { expr_lst(x, 5, argc, argv); }
void expr_sm6(t_expr *x, t_symbol *, long argc, t_atom *argv) { expr_lst(x, 6, argc, argv); }
void expr_sm7(t_expr *x, t_symbol *, long argc, t_atom *argv) { expr_lst(x, 7, argc, argv); }
void expr_sm8(t_expr *x, t_symbol *, long argc, t_atom *argv) { expr_lst(x, 8, argc, argv); }
void expr_sm9(t_expr *x, t_symbol *, long, t_atom *) { object_error(&x->exp_ob, "list: inlet out of range %d", 10); }

/* A new object of the class with the atoms' text compiled and every slot cleared; null after
   the compiler's messages (the object freed). The text is left in text (EXPR_TEXT_MAX bytes). */
t_expr *compiledObject(long argc, t_atom *argv, char *text)
{
    auto *x = static_cast<t_expr *>(object_alloc(g_exprClass));
    if (!x)
        return nullptr;
    // Must be null before compiling: after a failure freeobject runs expr_free, which frees
    // whatever non-null pointer it finds here.
    x->exp_stack = nullptr;
    x->exp_outlet = nullptr;
    argstostr(argc, argv, text, EXPR_TEXT_MAX);
    // Cleared before ex_new, so that afterwards kind 0 means a variable the expression does not
    // use.
    for (exnode &slot : x->exp_var)
        slot = exnode{};
    x->exp_res = exnode{};
    if (ex_new(x, text) != 0) {
        freeobject(&x->exp_ob);
        return nullptr;
    }
    return x;
}

/* The inlets of slots 8 down to 1, each new one leftmost of the extra inlets; a free slot
   gets an integer inlet when one stands to its right, so inlets match variable numbers. */
void makeInlets(t_expr *x)
{
    // True once an inlet exists to the right. With an integer variable in slot 1 and a float in
    // slot 3, slots 8 to 4 are skipped, slot 3 gets ft3, the free slot 2 gets in2 as a filler, and
    // slot 1 gets in1.
    bool right = false;
    char name[24];
    for (int k = EXPR_SLOTS - 1; k >= 1; --k) {
        const uint64_t kind = x->exp_var[k].ex_type;
        const char *in = nullptr, *prefix = nullptr;
        if (kind == ET_II || (kind == 0 && right)) {
            in = "int";
            prefix = "in";
        } else if (kind == ET_FI) {
            in = "float";
            prefix = "ft";
        } else if (kind == ET_SI) {
            in = "symbol";
            prefix = "sm";
        } else if (kind != 0) {
            // Kinds with no inlet type, such as tables, are reported and do not set right.
            object_error(&x->exp_ob, "bad type (%lx) inlet = %d\n", static_cast<unsigned long>(kind), k);
            continue;
        }
        if (!in)
            continue;
        // The name must be one registered in expr_initclass, or the inlet's messages find no
        // method.
        std::snprintf(name, sizeof name, "%s%d", prefix, k);
        inlet4(x, x, in, name);
        right = true;
    }
}

void atomFromValue(t_expr *x, const exnode &v, t_atom *a)
{
    // Variable kinds (ET_II, ET_FI, ET_SI) are accepted beside the plain result kinds. No value
    // becomes an ATOM_NONE atom, and an unknown kind is reported and becomes integer 0, so the
    // atom is filled in each case.
    switch (v.ex_type) {
    case 0: a->a_type = ATOM_NONE; a->a_w.w_long = 0; break;
    case ET_INT: case ET_II: a->a_type = ATOM_LONG; a->a_w.w_long = v.ex_cont.v_int; break;
    case ET_FLT: case ET_FI: a->a_type = ATOM_FLOAT; a->a_w.w_float = v.ex_cont.v_flt; break;
    case ET_SYM: case ET_SI: a->a_type = ATOM_SYMBOL; a->a_w.w_sym = v.ex_cont.v_sym; break;
    default:
        object_error(&x->exp_ob, "extoa: unknown expr type %ld", static_cast<long>(v.ex_type));
        a->a_type = ATOM_LONG;
        a->a_w.w_long = 0;
        break;
    }
}

} // namespace

extern "C" {

void expr_bang(t_expr *x)
{
    // A zero return means the evaluation failed, and nothing is sent.
    if (!ex_eval(x, x->exp_stack, &x->exp_res))
        return;
    // Only plain integers and floats leave the box; a symbol result is reported as an error here,
    // while expr_eval hands it back as an atom.
    if (x->exp_res.ex_type == ET_INT)
        outlet_int(x->exp_outlet, x->exp_res.ex_cont.v_int);
    else if (x->exp_res.ex_type == ET_FLT)
        outlet_float(x->exp_outlet, x->exp_res.ex_cont.v_flt);
    else
        object_error(&x->exp_ob, "bang: unrecognized result %ld", static_cast<long>(x->exp_res.ex_type));
}

void expr_free(t_expr *x)
{
    // The stack is the one block freed here. It is null when compiling failed early, and is set to
    // null afterwards so that a second call does nothing.
    if (x && x->exp_stack) {
        sysmem_freeptr(x->exp_stack);
        x->exp_stack = nullptr;
    }
}

void expr_assist(t_expr *, void *, long which, long index, char *text)
{
    // The index counts from 0 but variables from 1: the third inlet, index 2, reads "int $i3,
    // float $f3, table $s3".
    if (which == ASSIST_OUTLET)
        assistText(text, " Expression Result");
    else if (index == 0)
        assistText(text, " Evaluate Expression, int $i1, float $f1, table $s1");
    else
        assistText(text, "int $i%ld, float $f%ld, table $s%ld", index + 1, index + 1, index + 1);
}

void argstostr(long argc, t_atom *argv, char *text, long size)
{
    // At least one byte is needed for the closing zero; with less, the buffer is not touched.
    if (size < 1) {
        post("argstostr: bad size");
        return;
    }
    long pos = 0;
    text[0] = 0;
    /* Appends what fits of piece (whole or nothing when cuttable is false); false when cut. */
    auto append = [&](const char *piece, bool cuttable) {
        const long len = static_cast<long>(std::strlen(piece));
        // One byte is kept for the closing zero. With size 10 and pos 6 the room is 3: "hello" is
        // cut to "hel" and the zero lands in the last byte, text[9]. With room 1, an uncuttable ";
        // " adds nothing.
        const long room = size - 1 - pos;
        const long n = len <= room ? len : cuttable ? room : 0;
        std::memcpy(text + pos, piece, static_cast<size_t>(n));
        pos += n;
        text[pos] = 0;
        return n == len;
    };
    if (argc < 0 || !argv)
        argc = 0;
    for (long i = 0; i < argc; ++i) {
        // Large enough for any double in %f: the largest takes 309 digits before the point, and
        // with sign, point, six decimals, space and closing zero comes to 319 bytes.
        char number[400];
        bool whole = true;
        switch (argv[i].a_type) {
        case ATOM_LONG: case ATOM_LONG_OPT:
            std::snprintf(number, sizeof number, "%lld ", static_cast<long long>(argv[i].a_w.w_long));
            whole = append(number, true);
            break;
        case ATOM_FLOAT: case ATOM_FLOAT_OPT:
            // %f writes six decimals, so 2.0 becomes "2.000000" and remains a float in the text,
            // while 0.1234567 is rounded to "0.123457".
            std::snprintf(number, sizeof number, "%f ", argv[i].a_w.w_float);
            whole = append(number, true);
            break;
        case ATOM_SYMBOL:
            // The space that separates atoms is added only if the whole name fitted; a null symbol
            // counts as an empty name.
            whole = append(argv[i].a_w.w_sym ? argv[i].a_w.w_sym->s_name : "", true) && append(" ", true);
            break;
        case ATOM_SEMICOLON: whole = append("; ", false); break;
        case ATOM_COMMA: whole = append(", ", false); break;
        case ATOM_DOLLAR: whole = append("$ ", false); break;
        // These add nothing to the text, not even a space.
        case ATOM_NONE: case ATOM_SYMBOL_OPT: break;
        default: post("argstostr: wrong type %ld", static_cast<long>(argv[i].a_type)); break;
        }
        // Stops at the first piece that did not fit. The text so far is still closed with a zero,
        // and compiledObject goes on to compile it.
        if (!whole) {
            error("expr: args truncated");
            return;
        }
    }
}

void *c_expr_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_exprClass)
        return nullptr;
    // No object exists yet, so the error is posted in the name of the box being made.
    if (argc <= 0 || !argv) {
        object_error(madeBox(), "missing an expression");
        return nullptr;
    }
    char text[EXPR_TEXT_MAX];
    t_expr *x = compiledObject(argc, argv, text);
    if (!x)
        return nullptr;
    // Must follow compiling, because the slot kinds decide which inlets there are.
    makeInlets(x);
    // Only a box gets an outlet; an object from expr_new keeps a null exp_outlet and gives its
    // results through expr_eval.
    x->exp_outlet = outlet_new(x, nullptr);
    return x;
}

void *expr_new(long argc, t_atom *argv, t_atom *types)
{
    if (!g_exprClass)
        return nullptr;
    char text[EXPR_TEXT_MAX];
    t_expr *x = compiledObject(argc, argv, text);
    if (!x) {
        post("bad expression %s", text);
        return nullptr;
    }
    // An optional report of which argument type each variable wants, for use with expr_eval. The
    // caller's array must hold EXPR_SLOTS atoms; only a_type is written, and ATOM_NONE marks an
    // unused variable.
    if (types) {
        for (int k = 0; k < EXPR_SLOTS; ++k) {
            const uint64_t kind = x->exp_var[k].ex_type;
            types[k].a_type = kind == ET_II ? ATOM_LONG : kind == ET_FI ? ATOM_FLOAT : kind == ET_SI ? ATOM_SYMBOL
                              : kind == ET_TILDE ? ATOM_OBJECT : ATOM_NONE;
        }
    }
    return x;
}

long expr_eval(void *object, long argc, t_atom *argv, t_atom *result)
{
    auto *x = static_cast<t_expr *>(object);
    // The class is compared because callers pass an untyped pointer; an object of another class
    // would be read as a t_expr otherwise.
    if (!x || !g_exprClass || object_class(x) != g_exprClass) {
        post("invalid object for expr_eval");
        return 0;
    }
    if (!result)
        return 0;
    if (argc < 0 || !argv)
        argc = 0;
    for (long k = 0; k < EXPR_SLOTS; ++k) {
        exnode &slot = x->exp_var[k];
        // Variables beyond the arguments are cleared, so an integer left out counts as 0 and not
        // as its value from the last call.
        if (k >= argc) {
            slot.ex_cont.v_int = 0;
            continue;
        }
        const t_atom &a = argv[k];
        // Types must match the slot's kind exactly: a long given for a float variable is not
        // converted, and the slot keeps what it held. The types filled in by expr_new tell the
        // caller what to pass.
        if (a.a_type == ATOM_SYMBOL && slot.ex_type == ET_SI)
            slot.ex_cont.v_sym = a.a_w.w_sym;
        else if (a.a_type == ATOM_FLOAT && slot.ex_type == ET_FI)
            slot.ex_cont.v_flt = a.a_w.w_float;
        else if (a.a_type == ATOM_LONG && slot.ex_type == ET_II)
            slot.ex_cont.v_int = a.a_w.w_long;
    }
    // On failure result is left as it was, so callers must look at the return value first.
    if (!ex_eval(x, x->exp_stack, &x->exp_res))
        return 0;
    atomFromValue(x, x->exp_res, result);
    return 1;
}

// Null until expr_initclass has run.
t_class *expr_getclass(void) { return g_exprClass; }

void expr_initclass(void)
{
    using zov::asMethod;
    // A second call would otherwise replace the class, and expr_eval would then refuse objects
    // made from the first one.
    if (g_exprClass)
        return;
    t_class *c = class_new("expr", asMethod(&c_expr_new), asMethod(&expr_free), sizeof(t_expr), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&expr_int), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&expr_float), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&expr_bang), "bang", 0);
    // A symbol arrives as the first atom, so expr_list can store it in a symbol slot and evaluate.
    class_addmethod(c, asMethod(&expr_list), "symbol", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&expr_set), "set", ATOM_VARLIST, 0);
    // From here to sm9 the names are the ones makeInlets puts together from prefix and slot
    // number; change both together.
    class_addmethod(c, asMethod(&expr_in1), "in1", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&expr_in2), "in2", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&expr_in3), "in3", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&expr_in4), "in4", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&expr_in5), "in5", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&expr_in6), "in6", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&expr_in7), "in7", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&expr_in8), "in8", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&expr_in9), "in9", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&expr_ft1), "ft1", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&expr_ft2), "ft2", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&expr_ft3), "ft3", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&expr_ft4), "ft4", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&expr_ft5), "ft5", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&expr_ft6), "ft6", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&expr_ft7), "ft7", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&expr_ft8), "ft8", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&expr_ft9), "ft9", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&expr_sm1), "sm1", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&expr_sm2), "sm2", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&expr_sm3), "sm3", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&expr_sm4), "sm4", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&expr_sm5), "sm5", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&expr_sm6), "sm6", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&expr_sm7), "sm7", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&expr_sm8), "sm8", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&expr_sm9), "sm9", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&expr_assist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdinletinfo), "inletinfo", ATOM_NOTCALLABLE, 0);
    // Set last: the creators return null while this is null, so no object is made from a class
    // still being filled.
    g_exprClass = registerBoxClass(c);
}

} // extern "C"

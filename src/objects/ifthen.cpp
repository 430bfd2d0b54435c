/* The "if" box: a condition in the expression language, "then" and a message, optionally
   "else" and a second message. The messages may hold $i1..$s9, replaced by the current inputs
   when sent; "out2" sends from the second outlet and "send name" to a named receiver. */
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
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

/* Input kinds, as expr_new reports them. */
enum { IN_FREE = 0, IN_INT = 1, IN_FLOAT = 2, IN_SYMBOL = 3, IN_TILDE = 4 };

/* Where a branch goes. */
enum { BRANCH_SEND = 0, BRANCH_FIRST = 1, BRANCH_SECOND = 2 };

// Splits its arguments at "then" and "else" into a compiled condition and up to two message
// buffers, then on each trigger evaluates the condition and sends one of the buffers. The left
// inlet stores input 1 and triggers; the other inlets only store, through ifthen_lst. The kinds
// array ties the parts together: the condition fills it first, the messages claim what is still
// free, and it then decides the starting values, the inlet types and how arriving values are
// converted. Construction therefore has to follow that order.
struct t_ifthen {
    t_object ob;
    void *cond;             /* the condition's expr object, owned */
    t_binbuf *thenMsg;      /* owned, or null for an empty branch */
    t_outlet *thenOut;      /* null for a "send" message */
    t_binbuf *elseMsg;
    t_outlet *elseOut;
    // Written by expr_eval and read by truth in the same trigger.
    t_atom result;
    long count;             /* the highest input number used, at least 1 */
    char kinds[EXPR_SLOTS]; /* IN_FREE ... IN_TILDE */
    t_atom inputs[EXPR_SLOTS]; /* a symbol input holds a null symbol until one arrives */
};

t_class *g_ifClass = nullptr;

/* The store rule: atoms go to inputs m, m+1 ... 9, one each, converted between the number
   kinds; any other mismatch is refused. */
void ifthen_lst(t_ifthen *x, long m, long argc, t_atom *argv)
{
    // Inputs are numbered from 1 here, as in $i1, while the arrays start at 0.
    if (argc <= 0 || !argv || m < 1 || m > EXPR_SLOTS)
        return;
    // Surplus atoms are dropped: three atoms stored from input 8 fill 8 and 9, and the third is
    // ignored.
    for (long j = 0; j < argc && m + j <= EXPR_SLOTS; ++j) {
        const long input = m + j - 1;
        const t_atom &a = argv[j];
        const char kind = x->kinds[input];
        // A refused atom leaves this input at its former value, and the loop goes on with the next
        // one.
        t_atom &dst = x->inputs[input];
        // Kinds are compared directly with atom types, so the IN_ codes for int, float and symbol
        // must keep the same numbers as the atom types. A free input takes an atom of whatever
        // type arrives.
        if (kind == IN_FREE || kind == a.a_type)
            dst = a;
        else if (kind == IN_INT && a.a_type == ATOM_FLOAT)
            dst = zov::longAtom(truncated(a.a_w.w_float));
        else if (kind == IN_FLOAT && a.a_type == ATOM_LONG)
            dst = zov::floatAtom(static_cast<double>(a.a_w.w_long));
        else
            object_error(&x->ob, "type conflict, %d, if %d, in %d", static_cast<int>(input), kind,
                         static_cast<int>(a.a_type));
    }
}

// The atom is passed by value, so its address can serve as a list of one and single numbers follow
// the same store rule as lists.
void ifthenNumber(t_ifthen *x, long m, t_atom a) { ifthen_lst(x, m, 1, &a); }

/* The chosen branch's outlet and message, by the condition's value word. */
bool truth(const t_atom &a)
{
    // A result without a type counts as false, whatever its value word holds.
    if (a.a_type == ATOM_NONE)
        return false;
    uint64_t word = 0;
    static_assert(sizeof a.a_w >= sizeof word);
    // The bits are copied rather than converted, so a float result of 0.5 counts as true instead
    // of being cut to 0. The assertion above keeps the copy from reading past the end of the
    // atom's value.
    std::memcpy(&word, &a.a_w, sizeof word);
    return word != 0;
}

// Evaluates the condition with the stored inputs and sends at most one message. The inputs are not
// changed, so repeated bangs work from the same values.
void ifthen_bang(t_ifthen *x)
{
    // If evaluation fails, neither branch is sent.
    if (!expr_eval(x->cond, x->count, x->inputs, &x->result))
        return;
    const bool yes = truth(x->result);
    t_binbuf *msg = yes ? x->thenMsg : x->elseMsg;
    t_outlet *out = yes ? x->thenOut : x->elseOut;
    // A missing "else" or an empty branch has no buffer, so choosing it sends nothing.
    if (!msg)
        return;
    /* An input still without a symbol goes out as the empty symbol. */
    t_atom args[EXPR_SLOTS];
    for (int k = 0; k < EXPR_SLOTS; ++k) {
        // The replacement is made in a copy; the stored input keeps its null symbol, which still
        // marks that none has arrived.
        args[k] = x->inputs[k];
        if (args[k].a_type == ATOM_SYMBOL && !args[k].a_w.w_sym)
            args[k].a_w.w_sym = gensym("");
    }
    // All nine inputs are passed, so dollar argument N in the message always finds input N at
    // args[N-1]. The outlet is null for a "send" message, whose leading separator makes its next
    // word the receiver.
    binbuf_eval_dynamic(msg, EXPR_SLOTS, args, out, 0);
}

// Stores into input 1 in that input's own kind, then triggers. If input 1 is a symbol, the number
// is not stored but the condition is still evaluated.
void ifthen_int(t_ifthen *x, t_atom_long n)
{
    const char kind = x->kinds[0];
    if (kind == IN_FLOAT)
        x->inputs[0] = zov::floatAtom(static_cast<double>(n));
    else if (kind == IN_INT || kind == IN_FREE)
        x->inputs[0] = zov::longAtom(n);
    ifthen_bang(x);
}

// The counterpart of ifthen_int: 2.7 is stored as 2 in an int input and kept as 2.7 in a float or
// free one.
void ifthen_float(t_ifthen *x, double f)
{
    const char kind = x->kinds[0];
    if (kind == IN_INT)
        x->inputs[0] = zov::longAtom(truncated(f));
    else if (kind == IN_FLOAT || kind == IN_FREE)
        x->inputs[0] = zov::floatAtom(f);
    ifthen_bang(x);
}

// The whole list is stored before the single evaluation, so "3 4" sets inputs 1 and 2 and sends at
// most one message.
void ifthen_symbol(t_ifthen *x, t_symbol *, long argc, t_atom *argv)
{
    ifthen_lst(x, 1, argc, argv);
    ifthen_bang(x);
}

// Stores like ifthen_symbol but does not trigger.
void ifthen_set(t_ifthen *x, t_symbol *, long argc, t_atom *argv) { ifthen_lst(x, 1, argc, argv); }

// Side inlet N feeds input N+1, because input 1 belongs to the left inlet: "in1" stores $i2 and
// "in8" stores $i9. None of these methods triggers an evaluation.
void ifthen_in1(t_ifthen *x, t_atom_long n) { ifthenNumber(x, 2, zov::longAtom(n)); }
void ifthen_in2(t_ifthen *x, t_atom_long n) { ifthenNumber(x, 3, zov::longAtom(n)); }
void ifthen_in3(t_ifthen *x, t_atom_long n) { ifthenNumber(x, 4, zov::longAtom(n)); }
void ifthen_in4(t_ifthen *x, t_atom_long n) { ifthenNumber(x, 5, zov::longAtom(n)); }
void ifthen_in5(t_ifthen *x, t_atom_long n) { ifthenNumber(x, 6, zov::longAtom(n)); }
void ifthen_in6(t_ifthen *x, t_atom_long n) { ifthenNumber(x, 7, zov::longAtom(n)); }
void ifthen_in7(t_ifthen *x, t_atom_long n) { ifthenNumber(x, 8, zov::longAtom(n)); }
void ifthen_in8(t_ifthen *x, t_atom_long n) { ifthenNumber(x, 9, zov::longAtom(n)); }
void ifthen_ft1(t_ifthen *x, double f) { ifthenNumber(x, 2, zov::floatAtom(f)); }
void ifthen_ft2(t_ifthen *x, double f) { ifthenNumber(x, 3, zov::floatAtom(f)); }
void ifthen_ft3(t_ifthen *x, double f) { ifthenNumber(x, 4, zov::floatAtom(f)); }
void ifthen_ft4(t_ifthen *x, double f) { ifthenNumber(x, 5, zov::floatAtom(f)); }
void ifthen_ft5(t_ifthen *x, double f) { ifthenNumber(x, 6, zov::floatAtom(f)); }
void ifthen_ft6(t_ifthen *x, double f) { ifthenNumber(x, 7, zov::floatAtom(f)); }
void ifthen_ft7(t_ifthen *x, double f) { ifthenNumber(x, 8, zov::floatAtom(f)); }
void ifthen_ft8(t_ifthen *x, double f) { ifthenNumber(x, 9, zov::floatAtom(f)); }
// The symbol inlets take a whole list, so two atoms arriving at "sm1" fill inputs 2 and 3.
void ifthen_sm1(t_ifthen *x, t_symbol *, long argc, t_atom *argv) { ifthen_lst(x, 2, argc, argv); }
void ifthen_sm2(t_ifthen *x, t_symbol *, long argc, t_atom *argv) { ifthen_lst(x, 3, argc, argv); }
void ifthen_sm3(t_ifthen *x, t_symbol *, long argc, t_atom *argv) { ifthen_lst(x, 4, argc, argv); }
void ifthen_sm4(t_ifthen *x, t_symbol *, long argc, t_atom *argv) { ifthen_lst(x, 5, argc, argv); }
void ifthen_sm5(t_ifthen *x, t_symbol *, long argc, t_atom *argv) { ifthen_lst(x, 6, argc, argv); }
void ifthen_sm6(t_ifthen *x, t_symbol *, long argc, t_atom *argv) { ifthen_lst(x, 7, argc, argv); }
void ifthen_sm7(t_ifthen *x, t_symbol *, long argc, t_atom *argv) { ifthen_lst(x, 8, argc, argv); }
void ifthen_sm8(t_ifthen *x, t_symbol *, long argc, t_atom *argv) { ifthen_lst(x, 9, argc, argv); }
// Accepts a number and does nothing; it is bound to "in9" and "ft9", names that makeInlets does
// not produce.
void ifthen_ignore(t_ifthen *, double) {}

void ifthen_assist(t_ifthen *, void *, long which, long index, char *text)
{
    // The inlet index starts at 0, so the leftmost inlet is described as $i1 and $f1.
    if (which == ASSIST_INLET)
        assistText(text, "int = $i%ld, float = $f%ld", index + 1, index + 1);
    else if (index == 0)
        assistText(text, " Message Following \"then\" or \"else\"");
    else
        assistText(text, " Message if \"out2\" Follows then or else");
}

/* A branch's message buffer: "send" becomes a separator, "out2" chooses the second outlet,
   and each $i/$f/$s word a dollar argument that also claims a free input's kind. Null for an
   empty branch. */
t_binbuf *ifthen_initmsg(t_ifthen *x, long argc, t_atom *argv, long *outlet, long *count)
{
    *outlet = BRANCH_FIRST;
    if (argc <= 0)
        return nullptr;
    // The words are edited below, so the work is done on a copy and the caller's arguments stay as
    // they were.
    std::vector<t_atom> atoms(argv, argv + argc);
    static t_symbol *const sendWord = gensym("send"), *const out2Word = gensym("out2");
    // Only the first word of a branch is tested, so "send" or "out2" further on is ordinary
    // message text.
    if (atoms[0].a_type == ATOM_SYMBOL && atoms[0].a_w.w_sym == sendWord) {
        atoms[0].a_type = ATOM_SEMICOLON;
        atoms[0].a_w.w_long = 0;
        *outlet = BRANCH_SEND;
    } else if (atoms[0].a_type == ATOM_SYMBOL && atoms[0].a_w.w_sym == out2Word) {
        // "out2" is removed from the message. If it was the only word, nothing is left and the
        // branch counts as empty below.
        atoms.erase(atoms.begin());
        *outlet = BRANCH_SECOND;
    }
    for (t_atom &a : atoms) {
        char letter = 0;
        const long digit = isdollarsym(&a, &letter);
        if (!digit)
            continue;
        // "$f2" becomes dollar argument 2. The letter is not kept in the message; it survives only
        // as the input's kind.
        a.a_type = ATOM_DOLLAR;
        a.a_w.w_long = digit;
        char &kind = x->kinds[digit - 1];
        // The first use settles the kind: if the condition has $i1 and the message has $f1, input
        // 1 stays an int.
        if (kind == IN_FREE)
            kind = letter == 'i' ? IN_INT : letter == 'f' ? IN_FLOAT : IN_SYMBOL;
        // An input used only in a message raises the count too, so makeInlets also covers it.
        if (digit > *count)
            *count = digit;
    }
    if (atoms.empty())
        return nullptr;
    t_binbuf *b = binbuf_new();
    // If no buffer could be made, null is returned and the branch behaves as an empty one.
    if (b)
        binbuf_insert(b, nullptr, static_cast<long>(atoms.size()), atoms.data());
    return b;
}

// The object owns both buffers and the condition. Either buffer may be null, since a branch can be
// empty or absent.
void ifthen_free(t_ifthen *x)
{
    /* Message buffers are objects: freeing the object releases its storage too. */
    if (x->thenMsg)
        object_free(x->thenMsg);
    if (x->elseMsg)
        object_free(x->elseMsg);
    if (x->cond)
        freeobject(static_cast<t_object *>(x->cond));
}

// Gives inputs 2 to count their inlets. The name built here selects the method that receives the
// values: input 3 of kind float gets "ft2", which stores into input 3. An unused input below the
// count still gets an int inlet, so with only $i3 in use, input 2 has one as well.
void makeInlets(t_ifthen *x)
{
    char name[24];
    // Counts down because inlets, like outlets, are made from right to left.
    for (long m = x->count; m >= 2; --m) {
        const char kind = x->kinds[m - 1];
        const char *in = kind == IN_SYMBOL ? "symbol" : kind == IN_FLOAT ? "float" : "int";
        const char *prefix = kind == IN_SYMBOL ? "sm" : kind == IN_FLOAT ? "ft" : "in";
        // A tilde input has no method to receive values, so it gets no inlet.
        if (kind == IN_TILDE)
            continue;
        std::snprintf(name, sizeof name, "%s%ld", prefix, m - 1);
        inlet4(x, x, in, name);
    }
}

// Returns an index into the whole of argv, not relative to the starting point, or -1. Comparing
// pointers is enough because gensym gives one symbol per name.
long findWord(long from, long argc, t_atom *argv, t_symbol *word)
{
    for (long i = from; i < argc; ++i)
        if (argv[i].a_type == ATOM_SYMBOL && argv[i].a_w.w_sym == word)
            return i;
    return -1;
}

} // namespace

extern "C" {

// Returns the input number of a word such as "$f3", here 3 with the letter 'f', or 0 for any other
// atom. Zero can mean "no" because input numbers start at 1. The letter is written only on a
// match.
long isdollarsym(const t_atom *a, char *letter)
{
    if (!a || a->a_type != ATOM_SYMBOL || !a->a_w.w_sym)
        return 0;
    const char *s = a->a_w.w_sym->s_name;
    // The tests run from left to right and stop at the first mismatch, so a short name is never
    // read past its terminator.
    if (s[0] != '$' || (s[1] != 'f' && s[1] != 'i' && s[1] != 's') || s[2] < '1' || s[2] > '9')
        return 0;
    if (letter)
        *letter = s[1];
    return s[2] - '0';
}

void *ifthen_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_ifClass)
        return nullptr;
    // The first "then" ends the condition; everything before it is handed to expr_new.
    const long thenAt = argc > 0 && argv ? findWord(0, argc, argv, gensym("then")) : -1;
    if (thenAt < 0) {
        // There is no box object yet at this point, so the error is posted for the object bound to
        // "#B".
        object_error(zov::symbol_bound_object(gensym("#B")), "if: missing then");
        return nullptr;
    }
    t_atom types[EXPR_SLOTS];
    // Besides compiling, this reports in types the kind of each input the condition uses.
    void *cond = expr_new(thenAt, argv, types);
    if (!cond)
        return nullptr;
    auto *x = static_cast<t_ifthen *>(object_alloc(g_ifClass));
    if (!x) {
        // Until it is stored in x, the condition belongs to this function and has to be released
        // here.
        freeobject(static_cast<t_object *>(cond));
        return nullptr;
    }
    x->cond = cond;
    x->thenMsg = x->elseMsg = nullptr;
    x->thenOut = x->elseOut = nullptr;
    x->result = zov::longAtom(0);
    x->count = 1;
    for (int k = 0; k < EXPR_SLOTS; ++k) {
        x->kinds[k] = static_cast<char>(types[k].a_type);
        // With $i1 and $f4 in the condition the count becomes 4, even though inputs 2 and 3 are
        // unused.
        if (x->kinds[k] != IN_FREE && k + 1 > x->count)
            x->count = k + 1;
    }
    // In "$i1 then 5 else 6", "then" is at 1 and "else" at 3, so the first message is the one atom
    // at 2 and the second the one atom at 4.
    const long elseAt = findWord(thenAt + 1, argc, argv, gensym("else"));
    const long thenEnd = elseAt < 0 ? argc : elseAt;
    long thenChoice = BRANCH_SEND, elseChoice = BRANCH_SEND;
    // The "then" message is built before the "else" message, so it has first claim on inputs the
    // condition left free.
    x->thenMsg = ifthen_initmsg(x, thenEnd - thenAt - 1, argv + thenAt + 1, &thenChoice, &x->count);
    if (elseAt >= 0)
        x->elseMsg = ifthen_initmsg(x, argc - elseAt - 1, argv + elseAt + 1, &elseChoice, &x->count);
    /* The messages may have given free inputs a kind, so the inputs start after them. */
    for (int k = 0; k < EXPR_SLOTS; ++k) {
        if (x->kinds[k] == IN_FLOAT)
            x->inputs[k] = zov::floatAtom(0);
        else if (x->kinds[k] == IN_SYMBOL) {
            x->inputs[k].a_type = ATOM_SYMBOL;
            x->inputs[k].a_w.w_sym = nullptr;
        } else
            x->inputs[k] = zov::longAtom(0);
    }
    // A branch needs an outlet only if it has a message and that message is not a "send".
    const bool thenUses = x->thenMsg && thenChoice != BRANCH_SEND;
    const bool elseUses = x->elseMsg && elseChoice != BRANCH_SEND;
    t_outlet *second = nullptr, *first = nullptr;
    // The second outlet is made first so that it lies to the right of the first.
    if ((thenUses && thenChoice == BRANCH_SECOND) || (elseUses && elseChoice == BRANCH_SECOND))
        second = outlet_new(x, nullptr);
    // The first outlet is made even if both branches use "out2", so that "out2" still means the
    // second outlet.
    if (thenUses || elseUses)
        first = outlet_new(x, nullptr);
    x->thenOut = !thenUses ? nullptr : thenChoice == BRANCH_SECOND ? second : first;
    x->elseOut = !elseUses ? nullptr : elseChoice == BRANCH_SECOND ? second : first;
    // Comes last because the messages may still have changed the kinds and the count.
    makeInlets(x);
    return x;
}

void ifthen_initclass(void)
{
    using zov::asMethod;
    // A repeated call keeps the class already registered.
    if (g_ifClass)
        return;
    t_class *c = class_new("if", asMethod(&ifthen_new), asMethod(&ifthen_free), sizeof(t_ifthen), nullptr,
                           ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&ifthen_int), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&ifthen_float), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&ifthen_bang), "bang", 0);
    class_addmethod(c, asMethod(&ifthen_symbol), "symbol", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&ifthen_set), "set", ATOM_VARLIST, 0);
    // These names must match the strings makeInlets builds, since an inlet delivers its values to
    // the method of that name.
    class_addmethod(c, asMethod(&ifthen_in1), "in1", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&ifthen_ft1), "ft1", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&ifthen_sm1), "sm1", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&ifthen_in2), "in2", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&ifthen_ft2), "ft2", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&ifthen_sm2), "sm2", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&ifthen_in3), "in3", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&ifthen_ft3), "ft3", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&ifthen_sm3), "sm3", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&ifthen_in4), "in4", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&ifthen_ft4), "ft4", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&ifthen_sm4), "sm4", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&ifthen_in5), "in5", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&ifthen_ft5), "ft5", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&ifthen_sm5), "sm5", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&ifthen_in6), "in6", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&ifthen_ft6), "ft6", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&ifthen_sm6), "sm6", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&ifthen_in7), "in7", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&ifthen_ft7), "ft7", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&ifthen_sm7), "sm7", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&ifthen_in8), "in8", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&ifthen_ft8), "ft8", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&ifthen_sm8), "sm8", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&ifthen_ignore), "in9", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&ifthen_ignore), "ft9", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&ifthen_assist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdinletinfo), "inletinfo", ATOM_NOTCALLABLE, 0);
    g_ifClass = registerBoxClass(c);
}

} // extern "C"

/* Evaluation of stored messages: a message buffer's storage (eval) or an atom array (aeval)
   is read as messages separated by commas (same target) and semicolons (new target), dollar
   arguments are resolved, and each message is stacked and dispatched with typedmess. The two
   forms differ only in how atoms are read and in a few console texts. */
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "kernel/appservices.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"

namespace {

/* Reads the atoms of a message buffer's storage; type 0 ends it. */
class StorageReader {
public:
    explicit StorageReader(const t_evalstorage &storage) : storage_(storage) {}

    bool next(t_atom &a)
    {
        const unsigned char type = storage_.types[index_];
        if (type == ATOM_NONE)
            return false;
        ++index_;
        a.a_type = type;
        a.a_w.w_long = 0;
        if (type != ATOM_SEMICOLON && type != ATOM_COMMA) {
            std::memcpy(&a.a_w, storage_.values + offset_, sizeof a.a_w);
            offset_ += static_cast<long>(sizeof a.a_w);
        }
        return true;
    }

private:
    const t_evalstorage &storage_;
    long index_ = 0;
    long offset_ = 0;
};

/* Reads an atom array of a given count; an atom of type 0 ends it early. */
class ArrayReader {
public:
    ArrayReader(long count, const t_atom *atoms) : count_(count), atoms_(atoms) {}

    bool next(t_atom &a)
    {
        if (index_ >= count_ || atoms_[index_].a_type == ATOM_NONE)
            return false;
        a = atoms_[index_++];
        return true;
    }

private:
    long count_;
    const t_atom *atoms_;
    long index_ = 0;
};

bool isSeparator(const t_atom &a) { return a.a_type == ATOM_SEMICOLON || a.a_type == ATOM_COMMA; }

t_atom symbolAtom(t_symbol *s)
{
    t_atom a{};
    a.a_type = ATOM_SYMBOL;
    a.a_w.w_sym = s;
    return a;
}

t_symbol *dollarSymbol(t_atom_long n)
{
    char text[32];
    std::snprintf(text, sizeof text, "$%lld", static_cast<long long>(n));
    return gensym(text);
}

/* A symbol of "#", the given letter and a digit 1-9: an unfilled typed placeholder. */
bool isPlaceholder(const t_atom &a, char letter)
{
    if (a.a_type != ATOM_SYMBOL)
        return false;
    const char *text = a.a_w.w_sym->s_name;
    return text[0] == '#' && text[1] == letter && text[2] >= '1' && text[2] <= '9' && text[3] == '\0';
}

struct Dollars {
    long argc;
    t_atom *argv; /* argv[0] is "$0", argv[1..argc] the arguments */

    bool holds(t_atom_long n) const { return argv && n >= 1 && n <= argc; }
};

/* What the two forms post differently, and the placeholders only the array form knows. */
struct Dialect {
    bool arrayForm;

    void dollarOutOfRange(t_atom_long n) const
    {
        if (arrayForm)
            error("\"$\" variable out of range (%ld)", static_cast<long>(n));
        else
            error("\"$\" variable out of range");
    }

    void dollarSymbolOutOfRange() const
    {
        if (arrayForm)
            error("\"$\" symbol variable out of range");
        else
            error("\"$\" variable out of range");
    }

    void badArgument(const t_atom &a) const
    {
        if (arrayForm)
            error("bad argument (%d)", static_cast<int>(a.a_type));
        else
            error("%s: bad argument", atom_string(&a));
    }
};

/* The object a message names when there is no target; posts why when there is none. */
t_object *namedTarget(const t_atom &a, const Dollars &dollars)
{
    switch (a.a_type) {
    case ATOM_SYMBOL:
        return zov::symbol_message_target(a.a_w.w_sym);
    case ATOM_DOLLAR: {
        if (!dollars.holds(a.a_w.w_long)) {
            error("%s: argument out of range", atom_string(&a));
            return nullptr;
        }
        const t_atom &named = dollars.argv[a.a_w.w_long];
        if (named.a_type != ATOM_SYMBOL) {
            error("%s: not a symbol", atom_string(&named));
            return nullptr;
        }
        return zov::symbol_message_target(named.a_w.w_sym);
    }
    case ATOM_DOLLARSYM: {
        t_symbol *s = getdollsym(a.a_w.w_sym, dollars.argc, dollars.argv);
        if (!s) {
            error("%s: argument out of range", atom_string(&a));
            return nullptr;
        }
        return zov::symbol_message_target(s);
    }
    default:
        error("%s: not a symbol", atom_string(&a));
        return nullptr;
    }
}

/* The atom a message carries in place of a in; false when a cannot be an argument. */
bool resolvedArgument(const t_atom &a, const Dollars &dollars, const Dialect &dialect, t_atom &out)
{
    switch (a.a_type) {
    case ATOM_LONG:
    case ATOM_FLOAT:
        out = a;
        return true;
    case ATOM_SYMBOL:
        out = a;
        if (dialect.arrayForm && isPlaceholder(a, 'i')) {
            out.a_type = ATOM_LONG;
            out.a_w.w_long = 0;
        } else if (dialect.arrayForm && isPlaceholder(a, 'f')) {
            out.a_type = ATOM_FLOAT;
            out.a_w.w_float = 0.0;
        }
        return true;
    case ATOM_DOLLAR:
        if (dollars.holds(a.a_w.w_long)) {
            out = dollars.argv[a.a_w.w_long];
        } else {
            dialect.dollarOutOfRange(a.a_w.w_long);
            out = symbolAtom(dollarSymbol(a.a_w.w_long));
        }
        return true;
    case ATOM_DOLLARSYM:
        if (t_symbol *s = getdollsym(a.a_w.w_sym, dollars.argc, dollars.argv)) {
            out = symbolAtom(s);
        } else {
            dialect.dollarSymbolOutOfRange();
            out = symbolAtom(a.a_w.w_sym);
        }
        return true;
    default:
        dialect.badArgument(a);
        return false;
    }
}

void *dispatchStacked(t_object *target, long count, t_atom *atoms)
{
    const t_atom &first = atoms[0];
    if (first.a_type == ATOM_LONG)
        return typedmess(target, count == 1 ? sym_int : sym_list, static_cast<short>(count), atoms);
    if (first.a_type == ATOM_FLOAT)
        return typedmess(target, count == 1 ? sym_float : sym_list, static_cast<short>(count), atoms);
    if (first.a_type == ATOM_SYMBOL)
        return typedmess(target, first.a_w.w_sym, static_cast<short>(count - 1), atoms + 1);
    error("badly formed message");
    return nullptr;
}

/* Reads to the next separator; answers it (type 0 at the end). */
template <typename Reader>
short skipMessage(Reader &reader)
{
    t_atom a;
    while (reader.next(a)) {
        if (isSeparator(a))
            return a.a_type;
    }
    return ATOM_NONE;
}

/* How deep evaluations nest on this thread, and the innermost scope watching what one of them
   makes. */
thread_local long t_evaluationDepth = 0;
thread_local zov::MadeObjectScope *t_madeObjectScope = nullptr;

class EvaluationDepth {
public:
    EvaluationDepth() { ++t_evaluationDepth; }
    ~EvaluationDepth() { --t_evaluationDepth; }
    EvaluationDepth(const EvaluationDepth &) = delete;
    EvaluationDepth &operator=(const EvaluationDepth &) = delete;
};

void reportMade(const t_object *target, void *result)
{
    static t_symbol *const maker = gensym("#N");
    zov::MadeObjectScope *scope = t_madeObjectScope;
    if (scope && result && scope->depth == t_evaluationDepth && target && target == maker->s_thing)
        scope->callback(scope->context, static_cast<t_object *>(result));
}

template <typename Reader>
void *evaluate(Reader &reader, const Dollars &dollars, const Dialect &dialect, t_object *receiver, t_atom *stack,
               long stackSize)
{
    EvaluationDepth depth;
    t_object *target = receiver;
    void *result = nullptr;
    t_atom a;
    while (reader.next(a)) {
        if (a.a_type == ATOM_COMMA)
            continue;
        if (a.a_type == ATOM_SEMICOLON) {
            target = nullptr;
            continue;
        }
        if (!target) {
            target = namedTarget(a, dollars);
            if (!target && skipMessage(reader) == ATOM_NONE)
                break;
            continue;
        }
        long count = 0;
        bool usable = true;
        bool overflowed = false;
        short separator = ATOM_NONE;
        for (bool more = true; more; more = reader.next(a)) {
            if (isSeparator(a)) {
                separator = a.a_type;
                break;
            }
            if (!usable)
                continue;
            if (count >= stackSize) {
                usable = false;
                overflowed = true;
                continue;
            }
            usable = resolvedArgument(a, dollars, dialect, stack[count]);
            ++count;
        }
        if (overflowed)
            ouchstring("Message stack overflow");
        if (usable && count > 0) {
            result = dispatchStacked(target, count, stack);
            reportMade(target, result);
        }
        if (separator == ATOM_SEMICOLON)
            target = nullptr;
        else if (separator == ATOM_NONE)
            break;
    }
    return result;
}

} // namespace

zov::MadeObjectScope::MadeObjectScope(Callback callback, void *context)
    : callback(callback), context(context), depth(t_evaluationDepth + 1), outer(t_madeObjectScope)
{
    t_madeObjectScope = this;
}

zov::MadeObjectScope::~MadeObjectScope() { t_madeObjectScope = outer; }

extern "C" {

void *eval(const t_evalstorage *storage, long argc, t_atom *argv, t_object *receiver)
{
    /* Kept off the C stack: evaluation nests when a message evaluates another buffer. */
    std::unique_ptr<t_atom[]> stack(new (std::nothrow) t_atom[DISPATCH_EVAL_STACK]);
    if (!stack) {
        error("out of memory for the message stack");
        return nullptr;
    }
    return eval_internal(storage, argc, argv, receiver, stack.get(), DISPATCH_EVAL_STACK);
}

void *eval_internal(const t_evalstorage *storage, long argc, t_atom *argv, t_object *receiver, t_atom *stack,
                    long stacksize)
{
    if (!storage || !storage->types || !stack)
        return nullptr;
    StorageReader reader(*storage);
    return evaluate(reader, Dollars{argc, argv}, Dialect{false}, receiver, stack, stacksize);
}

void *aeval(long count, t_atom *atoms, long argc, t_atom *argv, t_object *receiver)
{
    if (count <= 0 || !atoms)
        return nullptr;
    t_atom local[DISPATCH_AEVAL_LOCAL];
    std::unique_ptr<t_atom[]> allocated;
    t_atom *stack = local;
    if (count + 1 > DISPATCH_AEVAL_LOCAL) {
        allocated.reset(new (std::nothrow) t_atom[count + 1]);
        stack = allocated.get();
        if (!stack) {
            error("out of memory for the message stack");
            return nullptr;
        }
    }
    ArrayReader reader(count, atoms);
    return evaluate(reader, Dollars{argc, argv}, Dialect{true}, receiver, stack, count + 1);
}

} // extern "C"

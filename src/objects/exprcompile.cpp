/* The expression compiler: text to tokens (getoken, atoif), tokens resolved in place
   (ex_match: groups, unary minus, functions, tables), tokens to a prefix list of nodes
   (ex_parse, which splits each range at its loosest operator, the last of equals).

   The text cursor is thread-local, so compilation from external code on any thread is safe.
   Group nesting and parse depth are bounded (EXPR_MAX_NESTING), which also bounds the depth
   of the compiled tree and so the evaluator's recursion. */
#include <cstring>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "objects/exprlang.h"

namespace {

// Non-null just while ex_new runs ex_lex; getoken refuses to work on a null cursor. The lex
// functions share it and on success leave it behind the text they read, so the nested getoken call
// in lexQuoted goes on at the right character.
thread_local const char *s_ex_str = nullptr;

enum { TOKEN_BLOCK = 200 };

struct OpText {
    const char *text;
    long word;
};

// Used for printing by opText, not for lexing. "-" stands here twice because subtraction and
// negation are different words with the same spelling.
const OpText g_opTexts[] = {
    {";", OP_SEMI}, {",", OP_COMMA}, {"||", OP_LOR}, {"&&", OP_LAND}, {"|", OP_OR},   {"^", OP_XOR},
    {"&", OP_AND},  {"!=", OP_NE},   {"==", OP_EQ},  {">=", OP_GE},   {">", OP_GT},   {"<=", OP_LE},
    {"<", OP_LT},   {">>", OP_SR},   {"<<", OP_SL},  {"-", OP_SUB},   {"+", OP_ADD},  {"%", OP_MOD},
    {"/", OP_DIV},  {"*", OP_MUL},   {"-", OP_NEG},  {"~", OP_NOT},   {"!", OP_LNOT}, {"]", OP_RB},
    {"[", OP_LB},   {")", OP_RP},    {"(", OP_LP},
};

const char *opText(long word)
{
    for (const OpText &o : g_opTexts)
        if (o.word == word)
            return o.text;
    return nullptr;
}

// The upper bits of an operator word hold how tightly it binds, and parseRange splits at the
// smallest level. In "1 + 2 * 3" the split has to fall at "+", so its level must be below that of
// "*".
long level(long word) { return word >> 16; }

t_object *owner(t_expr *x) { return x ? &x->exp_ob : nullptr; }

void setOp(exnode *t, long word)
{
    t->ex_type = ET_OP;
    t->ex_cont.v_op = word;
}

bool isOp(const exnode *t, long word) { return t->ex_type == ET_OP && t->ex_cont.v_op == word; }

// This set also limits quoted symbols, since lexQuoted reads its name through lexName: "my table"
// ends after "my" and then fails for want of a closing quote.
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '#';
}

void skipBlanks()
{
    while (*s_ex_str == ' ' || *s_ex_str == '\t')
        ++s_ex_str;
}

/* The operator at the cursor: 1 made, 0 none there, -1 error posted. */
int lexOperator(t_expr *x, exnode *t)
{
    // Looking one character ahead stays inside the string because getoken has already handled the
    // terminator: s_ex_str[0] is not 0 here, so s_ex_str[1] is at worst the terminator.
    const char c = s_ex_str[0], n = s_ex_str[1];
    long word = 0;
    int len = 1;
    switch (c) {
    // The two-character spelling wins over the one-character one, so "a<<2" is one shift and not
    // two comparisons. The comma expression sets len as a side effect of choosing the word.
    case '|': word = n == '|' ? (len = 2, OP_LOR) : OP_OR; break;
    case '&': word = n == '&' ? (len = 2, OP_LAND) : OP_AND; break;
    case '!': word = n == '=' ? (len = 2, OP_NE) : OP_LNOT; break;
    case '<': word = n == '=' ? (len = 2, OP_LE) : n == '<' ? (len = 2, OP_SL) : OP_LT; break;
    case '>': word = n == '=' ? (len = 2, OP_GE) : n == '>' ? (len = 2, OP_SR) : OP_GT; break;
    case '=':
        if (n != '=') {
            object_error(owner(x), " =");
            return -1;
        }
        word = OP_EQ;
        len = 2;
        break;
    case '~': word = OP_NOT; break;
    case '%': word = OP_MOD; break;
    case '*': word = OP_MUL; break;
    case '+': word = OP_ADD; break;
    case ',': word = OP_COMMA; break;
    // A minus is lexed as subtraction wherever it stands; matchNested turns it into OP_NEG once
    // the token before it is known.
    case '-': word = OP_SUB; break;
    case '/': word = OP_DIV; break;
    case '^': word = OP_XOR; break;
    case '(': word = OP_LP; break;
    case ')': word = OP_RP; break;
    case '[': word = OP_LB; break;
    case ']': word = OP_RB; break;
    case ';': object_error(owner(x), "expr: ';' not implemented\n"); return -1;
    // The cursor has not moved, so getoken can try the same text as a name.
    default: return 0;
    }
    setOp(t, word);
    s_ex_str += len;
    return 1;
}

int lexVariable(t_expr *x, exnode *t)
{
    const char *start = s_ex_str;
    uint64_t kind;
    switch (start[1]) {
    case 'i': case 'I': kind = ET_II; break;
    case 'f': case 'F': kind = ET_FI; break;
    case 's': case 'S': kind = ET_SI; break;
    case '~': kind = ET_TILDE; break;
    default: object_error(owner(x), "syntax error %s", start); return 1;
    }
    const char *number = start + 2;
    exnode n;
    uint64_t numberKind;
    // The slot number goes through the ordinary number reader, so "$i0x2" is accepted as slot
    // number 2, while "$i1.5" comes back as a float and is refused below. With no digits at all,
    // as in "$i", the value is 0 and fails the range check.
    const char *after = atoif(number, &n, &numberKind);
    if (!after) {
        object_error(owner(x), "syntax error %s", start);
        return 1;
    }
    if (numberKind != ET_INT) {
        object_error(owner(x), "syntax error %s", number);
        return 1;
    }
    // Users count from 1 and the code from 0: "$i1" is stored as slot 0. Checking before the
    // subtraction keeps the index into exp_var within 0..EXPR_SLOTS-1.
    if (n.ex_cont.v_int < 1 || n.ex_cont.v_int > EXPR_SLOTS) {
        object_error(owner(x), "inlet out of range: %s", number);
        return 1;
    }
    const t_atom_long slot = n.ex_cont.v_int - 1;
    // The first use of a slot fixes its kind and later uses must agree, so "$i1 + $f1" is an
    // error. The evaluator relies on this when it reads a slot's value through the member for that
    // kind.
    uint64_t &slotKind = x->exp_var[slot].ex_type;
    if (slotKind == 0)
        slotKind = kind;
    else if (slotKind != kind) {
        object_error(owner(x), "inlets can only have one type: %s", number);
        return 1;
    }
    t->ex_type = kind;
    t->ex_cont.v_int = slot;
    s_ex_str = after;
    return 0;
}

int lexName(t_expr *x, exnode *t)
{
    size_t len = 0;
    while (isNameChar(s_ex_str[len]))
        ++len;
    // Reached for a character that starts no token, such as "@". Without this check an empty name
    // would be made and the cursor would stay where it is.
    if (len == 0) {
        object_error(owner(x), "syntax error %s", s_ex_str);
        return 1;
    }
    // The token owns this handle from here on. It is released by resolveName when the name is
    // resolved, by lexQuoted for a quoted name, or by freeNames when compilation ends early.
    t_handle h = sysmem_newhandle(len + 1);
    if (!h) {
        object_error(owner(x), "out of memory");
        return 1;
    }
    std::memcpy(*h, s_ex_str, len);
    (*h)[len] = 0;
    t->ex_type = ET_NAME;
    t->ex_cont.v_name = h;
    s_ex_str += len;
    return 0;
}

/* A quoted symbol: a name (a symbol literal) or "$sN" (the symbol in slot N-1). A quote
   inside the quotes is refused rather than read as another quoted symbol. */
int lexQuoted(t_expr *x, exnode *t)
{
    const char *quote = s_ex_str;
    ++s_ex_str;
    if (*s_ex_str == '"' || *s_ex_str == 0) {
        object_error(owner(x), "empty symbol: %s", quote);
        return 1;
    }
    skipBlanks();
    exnode inner{};
    if (*s_ex_str == '"') {
        object_error(owner(x), "bad symbol name: %s", quote);
        return 1;
    }
    // The recursion goes one level at most, because a second quote has been refused just above.
    // The inner token lives in a local and not in the token list.
    if (getoken(x, &inner))
        return 1;
    if (inner.ex_type == ET_NAME) {
        t_symbol *s = nullptr;
        const int failed = ex_getsym(*inner.ex_cont.v_name, &s);
        // freeNames never sees the inner token, so its handle has to be released here, before the
        // result is looked at, to cover success and failure alike.
        sysmem_freehandle(inner.ex_cont.v_name);
        if (failed) {
            object_error(owner(x), "getoken: problms with ex_getsym");
            return 1;
        }
        t->ex_type = ET_SYM;
        t->ex_cont.v_sym = s;
    } else if (inner.ex_type == ET_SI) {
        t->ex_type = ET_VSYM;
        t->ex_cont.v_int = inner.ex_cont.v_int;
    } else {
        object_error(owner(x), "bad symbol name: %s", quote);
        return 1;
    }
    // Blanks are skipped before the name but not after it: " abc" is accepted with a leading
    // blank, "abc " with a trailing one is refused.
    if (*s_ex_str != '"') {
        object_error(owner(x), "missing '\"'");
        return 1;
    }
    ++s_ex_str;
    return 0;
}

/* Frees the name handles a token list still holds, up to its end token (or count tokens). */
void freeNames(exnode *tokens, long count)
{
    // Works on lists at any stage of matching: a resolved name has changed its type and is passed
    // over, so no handle is freed twice.
    for (long i = 0; i < count; ++i) {
        if (tokens[i].ex_type == ET_NAME)
            sysmem_freehandle(tokens[i].ex_cont.v_name);
        if (tokens[i].ex_type == ET_END)
            break;
    }
}

exnode *matchNested(t_expr *x, exnode *tokens, long closer, int depth);

/* Resolves a name token by what follows it: a function before "(", a table before "[". */
bool resolveName(t_expr *x, exnode *p)
{
    // On failure the token keeps both its ET_NAME type and its handle, which ex_new then releases
    // through freeNames. The handle must therefore be freed only together with the change of type.
    char **name = p->ex_cont.v_name;
    // The opener still has its plain operator form, because matchNested walks left to right and
    // converts it only on reaching it. Reading p + 1 is within the list, as a name is followed at
    // least by the end token.
    if (isOp(p + 1, OP_LP)) {
        const ex_funcs *f = find_func(*name);
        if (!f) {
            object_error(owner(x), "function %s not found", *name);
            return false;
        }
        sysmem_freehandle(name);
        p->ex_type = ET_FUNC;
        p->ex_cont.v_func = f;
        return true;
    }
    if (isOp(p + 1, OP_LB)) {
        t_symbol *s = nullptr;
        if (ex_getsym(*name, &s)) {
            object_error(owner(x), "problems with ex_getsym");
            return false;
        }
        sysmem_freehandle(name);
        p->ex_type = ET_TBL;
        p->ex_cont.v_sym = s;
        return true;
    }
    object_error(owner(x), "bad string \"%s\"", *name);
    return false;
}

// Walks one nesting level and returns its last token: the closer, or the end token when closer is
// 0. Tokens are rewritten in place, so parsing can later jump over a whole group through the
// opener's v_ptr instead of searching for its closer again.
exnode *matchNested(t_expr *x, exnode *tokens, long closer, int depth)
{
    if (depth > EXPR_MAX_NESTING) {
        object_error(owner(x), "expression too complex");
        return nullptr;
    }
    for (exnode *p = tokens; ; ++p) {
        const bool first = p == tokens;
        switch (p->ex_type) {
        case ET_END:
            if (closer) {
                object_error(owner(x), "open %s not matched", closer == OP_RP ? "parenthesis" : "bracket");
                return nullptr;
            }
            return p;
        case ET_OP: {
            const long op = p->ex_cont.v_op;
            if (closer && op == closer)
                return p;
            // Refuses crossed pairs such as "(1]". At the top level, where closer is 0, a stray
            // closer passes through here and is reported by parseRange.
            if ((closer == OP_RB && op == OP_RP) || (closer == OP_RP && op == OP_RB)) {
                object_error(owner(x), "parenthesis or brackets not matched");
                return nullptr;
            }
            if (op == OP_LP || op == OP_LB) {
                exnode *end = matchNested(x, p + 1, op == OP_LP ? OP_RP : OP_RB, depth + 1);
                if (!end)
                    return nullptr;
                p->ex_type = op == OP_LP ? ET_LP : ET_LB;
                p->ex_cont.v_ptr = end;
                // The walk resumes behind the closer. The closer itself stays an ET_OP token,
                // which the minus test below depends on: in "(1) - 2" the token before "-" is ")",
                // so it remains a subtraction.
                p = end;
            } else if (op == OP_SUB
                       && (first || (p[-1].ex_type == ET_OP && p[-1].ex_cont.v_op != OP_RP && p[-1].ex_cont.v_op != OP_RB))) {
                // A minus is a negation at the start of a level or after an operator other than a
                // closer. In "3 - -2" the first minus follows a number and stays OP_SUB, the
                // second follows an operator and becomes OP_NEG.
                p->ex_cont.v_op = OP_NEG;
            }
            break;
        }
        case ET_NAME:
            if (!resolveName(x, p))
                return nullptr;
            break;
        case ET_INT: case ET_FLT: case ET_SYM: case ET_VSYM:
        case ET_II: case ET_FI: case ET_SI: case ET_TILDE:
            break;
        default:
            object_error(owner(x), "ex_match: unexpected type, %ld", static_cast<long>(p->ex_type));
            return nullptr;
        }
    }
}

/* The end of the item that starts at p: a group with its closer, a function or table with
   its group, or one token; null (after a message) for a table or function without its group. */
exnode *itemEnd(t_expr *x, exnode *p)
{
    switch (p->ex_type) {
    case ET_LP: case ET_LB:
        return p->ex_cont.v_ptr + 1;
    case ET_FUNC:
        if (p[1].ex_type != ET_LP) {
            object_error(owner(x), "ex_parse: no parenthesis\n");
            return nullptr;
        }
        return p[1].ex_cont.v_ptr + 1;
    case ET_TBL: case ET_SI:
        // A bare "$s1" stands for a table whose name arrives in the slot, so it needs an index
        // just like a named table. The quoted form became ET_VSYM in lexQuoted and does not come
        // here.
        if (p[1].ex_type != ET_LB) {
            object_error(owner(x), "tables need left bracket");
            ex_print(p);
            return nullptr;
        }
        return p[1].ex_cont.v_ptr + 1;
    default:
        return p + 1;
    }
}

exnode *parseRange(t_expr *x, exnode *b, exnode *e, exnode *out, long *argc, int depth);

// Handles a range that is a single item. Like parseRange, it returns the position behind the last
// node written, or null after a failure.
exnode *parseSingle(t_expr *x, exnode *b, exnode *out, long *argc, int depth)
{
    switch (b->ex_type) {
    case ET_INT: case ET_FLT: case ET_II: case ET_FI: case ET_TILDE:
        *out = *b;
        return out + 1;
    case ET_SYM: case ET_VSYM:
        // argc doubles as a marker that the range belongs to a function's argument list. Groups
        // and table indexes pass null, so a symbol inside them is refused even within a call.
        if (!argc) {
            object_error(owner(x), "symbols allowed for functions only");
            ex_print(b);
            return nullptr;
        }
        *out = *b;
        return out + 1;
    case ET_TBL: case ET_SI:
        *out = *b;
        // b[1] is the opening bracket, so the index starts at b + 2 and ends before the closer.
        // The index nodes follow the table node directly, where eval_tab expects them.
        return parseRange(x, b + 2, b[1].ex_cont.v_ptr, out + 1, nullptr, depth + 1);
    case ET_FUNC: {
        exnode *close = b[1].ex_cont.v_ptr;
        if (close == b + 2) {
            object_error(owner(x), "missing argument");
            ex_print(b);
            return nullptr;
        }
        *out = *b;
        long counter = 0;
        exnode *next = parseRange(x, b + 2, close, out + 1, &counter, depth + 1);
        if (!next)
            return nullptr;
        // parseRange counts commas, not arguments: "min(1, 2)" leaves counter at 1, and 1 + 1
        // matches the 2 that min needs. This check is what lets eval_func read a fixed number of
        // operands with no count in the node list.
        if (counter + 1 != b->ex_cont.v_func->f_argc) {
            object_error(owner(x), "function \"%s\" needs %ld arguments", b->ex_cont.v_func->f_name,
                         b->ex_cont.v_func->f_argc);
            return nullptr;
        }
        return next;
    }
    case ET_LP: case ET_LB:
        if (b->ex_cont.v_ptr == b + 1) {
            object_error(owner(x), "empty \"%s\"", b->ex_type == ET_LP ? "()" : "[]");
            ex_print(b);
            return nullptr;
        }
        // Brackets around a value write no node of their own; the order of the prefix list already
        // expresses the grouping.
        return parseRange(x, b + 1, b->ex_cont.v_ptr, out, nullptr, depth + 1);
    case ET_OP:
        object_error(owner(x), "missing operand");
        ex_print(b);
        return nullptr;
    default:
        object_error(owner(x), "ex_parse: type = 0x%lx\n", static_cast<unsigned long>(b->ex_type));
        return nullptr;
    }
}

// Writes the items in [b, e) to out in prefix order. For "8 - 3 - 2" the split falls at the second
// minus, giving "- - 8 3 2", which evaluates as (8 - 3) - 2 = 3. Depth grows with each split as
// well as with each group, so a long flat chain also counts towards the limit.
exnode *parseRange(t_expr *x, exnode *b, exnode *e, exnode *out, long *argc, int depth)
{
    if (depth > EXPR_MAX_NESTING) {
        object_error(owner(x), "expression too complex");
        return nullptr;
    }
    if (b >= e)
        return nullptr;
    long count = 0, lowestIndex = 0;
    exnode *lowest = nullptr;
    for (exnode *p = b; p < e;) {
        // Steps by items and not by tokens: "min(1, 2)" is one item, so the comma and operators
        // inside a group are not considered for this range's split.
        exnode *next = itemEnd(x, p);
        if (!next)
            return nullptr;
        if (p->ex_type == ET_OP) {
            const long op = p->ex_cont.v_op;
            // A matched closer is jumped over together with its group, so one met here has no
            // opener.
            if (op == OP_RP || op == OP_RB) {
                object_error(owner(x), "missing operand");
                ex_print(b);
                return nullptr;
            }
            // A comma is legal only directly in an argument list and with something on both sides,
            // so "min(,1)" and "min(1,)" fail here.
            if (op == OP_COMMA && (!argc || count == 0 || next == e)) {
                object_error(owner(x), "illegal comma");
                ex_print(b);
                return nullptr;
            }
            if (next == e) {
                object_error(owner(x), "missing operand");
                ex_print(b);
                return nullptr;
            }
            // The "or equal" makes the last operator of a level win, which gives left-to-right
            // evaluation; a strict comparison would turn 8 - 3 - 2 into 8 - (3 - 2) = 7.
            if (!lowest || level(op) <= level(lowest->ex_cont.v_op)) {
                lowest = p;
                lowestIndex = count;
            }
        }
        ++count;
        p = next;
    }
    if (count == 1)
        return parseSingle(x, b, out, argc, depth);
    if (!lowest) {
        object_error(owner(x), "missing operation");
        ex_print(b);
        return nullptr;
    }
    const long op = lowest->ex_cont.v_op;
    const bool unary = op == OP_NEG || op == OP_NOT || op == OP_LNOT;
    if (count == 2) {
        if (lowestIndex != 0) {
            object_error(owner(x), "ex_parse: unary operator should be first");
            return nullptr;
        }
        if (!unary) {
            object_error(owner(x), "not a uniary operator");
            ex_print(b);
            return nullptr;
        }
        *out = *lowest;
        return parseRange(x, b + 1, e, out + 1, argc, depth + 1);
    }
    if (lowestIndex == 0) {
        object_error(owner(x), "missing operand");
        ex_print(b);
        return nullptr;
    }
    /* A unary operator to split at follows another operator ("- - 2": that one lacks its
       operand) or an operand ("2 ~ 3": two operands without operation between them). */
    if (unary) {
        const exnode &before = lowest[-1];
        const bool afterOperator = before.ex_type == ET_OP && before.ex_cont.v_op != OP_RP && before.ex_cont.v_op != OP_RB;
        object_error(owner(x), afterOperator ? "missing operand" : "missing operation");
        ex_print(b);
        return nullptr;
    }
    // A comma writes no node: the arguments simply follow one another behind the function node,
    // and only the count records them.
    if (op == OP_COMMA)
        ++*argc;
    else
        *out++ = *lowest;
    // The left side must be written completely first, since its end is where the right side begins
    // in the output.
    exnode *next = parseRange(x, b, lowest, out, argc, depth + 1);
    if (!next)
        return nullptr;
    return parseRange(x, lowest + 1, e, next, argc, depth + 1);
}

} // namespace

extern "C" {

const ex_funcs *find_func(const char *name)
{
    if (!name)
        return nullptr;
    // The comparison is case-sensitive, and has to be: "sum" and "Sum" are different functions
    // with different argument counts. The entry with a null name ends the search.
    for (const ex_funcs *f = g_ex_funcs; f->f_name; ++f)
        if (std::strcmp(f->f_name, name) == 0)
            return f;
    return nullptr;
}

int ex_getsym(const char *name, t_symbol **symbol)
{
    *symbol = name ? gensym(name) : nullptr;
    return *symbol ? 0 : 1;
}

// Reads an unsigned decimal, hexadecimal or fractional number and returns the position behind it,
// or null on bad text. Signs are left to the operator code. Integers wrap at 64 bits, so
// 0xFFFFFFFFFFFFFFFF becomes -1.
const char *atoif(const char *text, exnode *token, uint64_t *kind)
{
    const char *p = text;
    uint64_t base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    uint64_t value = 0;
    bool isFloat = false;
    double fraction = 0;
    float divisor = 10.0f;
    for (;; ++p) {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
            // A letter from a to f right after decimal digits is an error and not the start of a
            // name, so exponents are not supported: "2e3" is refused.
            if (base != 16 || isFloat) {
                error("expr: syntax error %s", text);
                return nullptr;
            }
            digit = (c | 0x20) - 'a' + 10;
        } else if (c == '.') {
            if (base == 16 || isFloat) {
                error("expr: syntax error %s", text);
                return nullptr;
            }
            isFloat = true;
            continue;
        } else
            break;
        if (isFloat) {
            /* Each fraction digit's share is a single-precision quotient, as stored patches expect. */
            fraction += static_cast<double>(static_cast<float>(digit) / divisor);
            divisor *= 10.0f;
        } else
            value = value * base + static_cast<uint64_t>(digit);
    }
    if (isFloat) {
        token->ex_type = ET_FLT;
        // The digits before the point were collected as an integer and those after it in fraction,
        // so "2.5" is 2 + 5/10 and ".5" is 0 + 5/10.
        token->ex_cont.v_flt = static_cast<double>(static_cast<t_atom_long>(value)) + fraction;
    } else {
        token->ex_type = ET_INT;
        token->ex_cont.v_int = static_cast<t_atom_long>(value);
    }
    *kind = token->ex_type;
    return p;
}

int getoken(t_expr *x, exnode *token)
{
    if (!s_ex_str) {
        object_error(owner(x), "getoken: expression string not set\n");
        return 1;
    }
    skipBlanks();
    const char c = *s_ex_str;
    if (c == 0) {
        token->ex_type = ET_END;
        token->ex_cont.v_int = 0;
        return 0;
    }
    // Numbers are tried before names, so a name cannot begin with a digit even though isNameChar
    // accepts digits.
    if ((c >= '0' && c <= '9') || c == '.') {
        uint64_t kind;
        const char *after = atoif(s_ex_str, token, &kind);
        if (!after)
            return 1;
        s_ex_str = after;
        return 0;
    }
    if (c == '$')
        return lexVariable(x, token);
    if (c == '"')
        return lexQuoted(x, token);
    const int op = lexOperator(x, token);
    if (op != 0)
        return op < 0 ? 1 : 0;
    return lexName(x, token);
}

// The caller owns the returned handle and the name handles inside its tokens. The count includes
// the end token.
t_handle ex_lex(t_expr *x, long *count)
{
    long room = TOKEN_BLOCK;
    t_handle h = sysmem_newhandle(sizeof(exnode) * room);
    if (!h) {
        object_error(owner(x), "out of memory");
        return nullptr;
    }
    long n = 0;
    for (;;) {
        if (n == room) {
            room += TOKEN_BLOCK;
            if (sysmem_resizehandle(h, sizeof(exnode) * room) != 0) {
                object_error(owner(x), "out of memory");
                freeNames(reinterpret_cast<exnode *>(*h), n);
                sysmem_freehandle(h);
                return nullptr;
            }
        }
        // Computed afresh on each pass because growing the handle may move its block; a token
        // pointer kept across a resize could dangle.
        exnode *t = reinterpret_cast<exnode *>(*h) + n;
        *t = exnode{};
        if (getoken(x, t)) {
            // Only the n finished tokens are covered; a failed getoken leaves no handle in the
            // token it was filling.
            freeNames(reinterpret_cast<exnode *>(*h), n);
            sysmem_freehandle(h);
            return nullptr;
        }
        ++n;
        if (t->ex_type == ET_END)
            break;
    }
    *count = n;
    return h;
}

exnode *ex_match(t_expr *x, exnode *tokens, long closer) { return matchNested(x, tokens, closer, 0); }

// Expects tokens that ex_match has already resolved, since itemEnd follows the group pointers set
// there. out needs room for as many nodes as there are tokens, because each node written comes
// from a token of its own.
exnode *ex_parse(t_expr *x, exnode *tokens, exnode *out, long *argc)
{
    if (!tokens || !out) {
        object_error(owner(x), "ex_parse: input is null, iptr = 0x%lx", reinterpret_cast<unsigned long>(tokens));
        return nullptr;
    }
    exnode *end = tokens;
    while (end->ex_type != ET_END)
        ++end;
    return parseRange(x, tokens, end, out, argc, 0);
}

void ex_print(exnode *tokens)
{
    for (exnode *t = tokens; t && t->ex_type != ET_END; ++t) {
        const long slot = static_cast<long>(t->ex_cont.v_int);
        switch (t->ex_type) {
        case ET_INT: post("%lld ", static_cast<long long>(t->ex_cont.v_int)); break;
        case ET_FLT: post("%f ", t->ex_cont.v_flt); break;
        case ET_NAME: post("%s ", *t->ex_cont.v_name); break;
        case ET_TBL: post("%s ", t->ex_cont.v_sym->s_name); break;
        case ET_FUNC: post("%s ", t->ex_cont.v_func->f_name); break;
        case ET_SYM: post("\"%s\" ", t->ex_cont.v_sym->s_name); break;
        case ET_VSYM: post("\"$s%ld\" ", slot); break;
        case ET_II: post("$i%ld ", slot); break;
        case ET_FI: post("$f%ld ", slot); break;
        case ET_SI: post("$s%ld ", slot); break;
        case ET_TILDE: post("$~%ld ", slot); break;
        case ET_LP: post("("); break;
        case ET_LB: post("["); break;
        case ET_OP: {
            const char *text = opText(t->ex_cont.v_op);
            if (text)
                post("%s ", text);
            else
                error("ex_print: bad op 0x%lx", static_cast<unsigned long>(t->ex_cont.v_op));
            break;
        }
        default: error("ex_print: bad type 0x%lx", static_cast<unsigned long>(t->ex_type)); break;
        }
    }
}

int ex_new(t_expr *x, const char *text)
{
    // The old program goes first, so after a failed compilation exp_stack is null rather than
    // still holding the previous expression.
    if (x->exp_stack) {
        sysmem_freeptr(x->exp_stack);
        x->exp_stack = nullptr;
    }
    if (!text)
        return 1;
    s_ex_str = text;
    long count = 0;
    t_handle h = ex_lex(x, &count);
    // The text is no longer needed: names were copied into handles and symbols resolved, so no
    // token points into it.
    s_ex_str = nullptr;
    if (!h)
        return 1;
    auto *tokens = reinterpret_cast<exnode *>(*h);
    // count nodes are always enough: operands and operators take one node each, brackets and
    // commas none, and the end token's place is left for the closing node.
    auto *block = reinterpret_cast<exnode *>(sysmem_newptr(sizeof(exnode) * count));
    exnode *end = nullptr;
    if (!block)
        object_error(owner(x), "out of memory");
    else if (ex_match(x, tokens, 0))
        end = ex_parse(x, tokens, block, nullptr);
    // Runs on success and failure alike. The token block can go because the parsed nodes hold
    // values, symbols and function entries, but no group pointers into it and no name handles.
    freeNames(tokens, count);
    sysmem_freehandle(h);
    if (!end) {
        sysmem_freeptr(block);
        return 1;
    }
    *end = exnode{};
    x->exp_stack = block;
    return 0;
}

} // extern "C"

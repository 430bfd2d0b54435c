/* Atom lists to and from other forms. The format builder fills fixed work arrays and allocates
   only the exact result; the text writer grows a string, so a user's text is never cut short
   or overrun whatever its length. */
#include "object/atomformats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"

namespace {

using zov::floatAtom;
using zov::longAtom;
using zov::objectAtom;
using zov::symbolAtom;

/* The most atoms atom_setparse allocates for. */
constexpr long parseLimit = 1048576;

using WorkArray = std::array<t_atom, ATOM_FORMAT_WORK_SIZE>;

// Room for count atoms that the caller then owns, or null when the count is negative or too large.
// A count of 0 would go through to the allocator, so the functions here settle an empty result
// before they call this.
t_atom *newAtoms(long count)
{
    // The limit is found by division because multiplying first could wrap round and ask for a
    // block far smaller than the atoms about to be written into it.
    if (count < 0 || count > PTRDIFF_MAX / static_cast<long>(sizeof(t_atom)))
        return nullptr;
    return reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(count) * sizeof(t_atom)));
}

/* The output convention: a caller's array when both its count and its array are given. */
bool callersArray(const long *ac, t_atom *const *av)
{
    // A negative count passes this test too, so whoever asks must still deal with a capacity below
    // 1 before writing.
    return *ac != 0 && *av;
}

// A null text becomes the symbol <NULL> instead of being dropped, so a z in a format still yields
// one atom and the atoms after it keep their places.
t_symbol *symbolOfText(const char *text)
{
    return gensym(text ? text : "<NULL>");
}

// The name of the atom's symbol, or the empty symbol's name when there is none, so that unpacking
// can store a string in either case. The pointer leads to the symbol's own name, not to a copy,
// and the receiver must not free it.
const char *textOf(const t_atom *a)
{
    t_symbol *s = atom_getsym(a);
    return s && s->s_name ? s->s_name : gensym("")->s_name;
}

/* ---- Building ---- */

/* The variable arguments in a record, so that helpers can take them in turn. */
struct Arguments {
    // On some platforms va_list is an array type and decays to a pointer when passed as a
    // parameter. Inside a struct passed by reference it behaves alike everywhere: a va_arg in a
    // helper moves on the same list its caller holds.
    va_list list;
};

/* Where built atoms go: count of capacity places of atoms. */
struct Output {
    t_atom *atoms;
    long capacity;
    long count;

    bool full() const { return count >= capacity; }
    long room() const { return capacity - count; }
    void add(const t_atom &a)
    {
        // Past the capacity an atom is dropped without an error, and count stays the number really
        // stored.
        if (!full())
            atoms[count++] = a;
    }
};

/* Appends count converted elements of an array, cut to the room left; a null array adds
   nothing. */
template <typename T, typename Convert>
void addArray(Output &out, int count, const T *values, Convert convert)
{
    if (!values || count < 1)
        return;
    long n = std::min<long>(count, out.room());
    for (long i = 0; i < n; ++i)
        out.add(convert(values[i]));
}

/* Atoms an object hands out into a work array (or, when it allocates anyway, into a block
   it gives back), appended as far as they fit. */
template <typename Fill>
void addProduced(Output &out, Fill fill)
{
    // The count and the array handed to fill are both non-zero, which by the output convention
    // makes the work array its target, with 2048 places.
    WorkArray work;
    long count = static_cast<long>(work.size());
    t_atom *atoms = work.data();
    fill(&count, &atoms);
    if (atoms && count > 0) {
        // There is room for at least one atom here, since atom_setformat_va takes a new letter
        // only while the output is not full. With 10 atoms produced and 4 places left, the first 4
        // are copied.
        long n = std::min(count, out.room());
        std::copy(atoms, atoms + n, out.atoms + out.count);
        out.count += n;
    }
    // A changed pointer means that fill allocated a block of its own. Its atoms are copied by now,
    // so it can go even if some of them did not fit.
    if (atoms != work.data())
        sysmem_freeptr(atoms);
}

// Null or empty text adds nothing, because atom_setparse then sets the count to 0.
void addParsed(Output &out, const char *text)
{
    addProduced(out, [text](long *ac, t_atom **av) { atom_setparse(ac, av, text); });
}

// The result code can be ignored: atom_setbinbuf sets the count to 0 before it looks at the
// buffer, so a null or empty one appends nothing.
void addBinbuf(Output &out, void *buf)
{
    addProduced(out, [buf](long *ac, t_atom **av) { atom_setbinbuf(ac, av, buf); });
}

// On failure the count is forced to 0, because the 2048 passed in might still stand there and be
// taken for that many atoms.
void addValue(Output &out, void *obj)
{
    addProduced(out, [obj](long *ac, t_atom **av) {
        if (object_getvalueof(obj, ac, av) != ZOV_ERR_NONE)
            *ac = 0;
    });
}

void addAttributeValue(Output &out, t_symbol *name, void *obj)
{
    addProduced(out, [name, obj](long *ac, t_atom **av) {
        if (object_attr_getvalueof(obj, name, ac, av) != ZOV_ERR_NONE)
            *ac = 0;
    });
}

/* Takes the arguments of one format letter and appends its atoms. */
void addLetter(Output &out, char letter, Arguments &args)
{
    // Each case has to take exactly the arguments its letter stands for, even when the atoms no
    // longer fit, or the following letters would read the wrong ones. An unknown character takes
    // none, which is why a format may contain spaces.
    switch (letter) {
    case 'a': {
        auto *a = va_arg(args.list, t_atom *);
        out.add(a ? *a : longAtom(0));
        break;
    }
    case 'b':
        addBinbuf(out, va_arg(args.list, void *));
        break;
    case 'c':
    case 'l':
        // A char in variable arguments is promoted to int, so c and l read the same type.
        out.add(longAtom(va_arg(args.list, int)));
        break;
    case 'x':
        out.add(longAtom(va_arg(args.list, t_atom_long)));
        break;
    case 'f':
    case 'd':
        // A float argument arrives as a double, so f and d are one case here. In storeLetter they
        // stay apart, because there they are pointers to different types.
        out.add(floatAtom(va_arg(args.list, double)));
        break;
    case 's':
        out.add(symbolAtom(va_arg(args.list, t_symbol *)));
        break;
    case 'o':
        out.add(objectAtom(va_arg(args.list, void *)));
        break;
    case 'z':
        out.add(symbolAtom(symbolOfText(va_arg(args.list, const char *))));
        break;
    case 'p':
        addParsed(out, va_arg(args.list, const char *));
        break;
    case 'v':
        addValue(out, va_arg(args.list, void *));
        break;
    case '@': {
        // Read in a statement of its own: the order in which call arguments are evaluated is
        // unspecified, so two va_arg calls in one argument list could swap the name and the
        // object.
        auto *name = va_arg(args.list, t_symbol *);
        addAttributeValue(out, name, va_arg(args.list, void *));
        break;
    }
    case 'A': {
        // The count is taken first for the same reason as the name above. The array pointer is
        // consumed even if the count is 0, so the next letter finds its own argument.
        int n = va_arg(args.list, int);
        addArray(out, n, va_arg(args.list, t_atom *), [](const t_atom &a) { return a; });
        break;
    }
    case 'C': {
        int n = va_arg(args.list, int);
        addArray(out, n, va_arg(args.list, unsigned char *), [](unsigned char v) { return longAtom(v); });
        break;
    }
    case 'X': {
        int n = va_arg(args.list, int);
        addArray(out, n, va_arg(args.list, t_atom_long *), [](t_atom_long v) { return longAtom(v); });
        break;
    }
    case 'L': {
        // The width of long differs between platforms, 32 bits on 64-bit Windows and 64 bits on
        // 64-bit macOS, so the same format can expect differently sized elements. X always means
        // t_atom_long.
        post("atom_setformat: warning! 'L' is ambiguous!");
        int n = va_arg(args.list, int);
        addArray(out, n, va_arg(args.list, long *), [](long v) { return longAtom(v); });
        break;
    }
    case 'F': {
        int n = va_arg(args.list, int);
        addArray(out, n, va_arg(args.list, float *), [](float v) { return floatAtom(v); });
        break;
    }
    case 'D': {
        int n = va_arg(args.list, int);
        addArray(out, n, va_arg(args.list, double *), [](double v) { return floatAtom(v); });
        break;
    }
    case 'S': {
        int n = va_arg(args.list, int);
        addArray(out, n, va_arg(args.list, t_symbol **), [](t_symbol *v) { return symbolAtom(v); });
        break;
    }
    case 'O': {
        int n = va_arg(args.list, int);
        addArray(out, n, va_arg(args.list, void **), [](void *v) { return objectAtom(v); });
        break;
    }
    case 'Z': {
        int n = va_arg(args.list, int);
        auto **texts = va_arg(args.list, const char **);
        if (!texts) {
            // Unlike the other arrays, a null array of texts still yields atoms, one <NULL> for
            // each text asked for. With n at 3 and room for 2, two are added; a negative n adds
            // none.
            for (long i = 0, cut = std::min<long>(n, out.room()); i < cut; ++i)
                out.add(symbolAtom(symbolOfText(nullptr)));
        } else {
            addArray(out, n, texts, [](const char *v) { return symbolAtom(symbolOfText(v)); });
        }
        break;
    }
    default:
        break;
    }
}

/* ---- Unpacking ---- */

/* Where unpacking reads: the atoms and the next one to take. */
struct Input {
    const t_atom *atoms;
    long count;
    long next;

    long left() const { return count - next; }
};

// Converts the next atom into the variable the next argument points to. T is deduced from the
// converter's return type, so the converter chosen in storeLetter decides which kind of pointer
// the caller has to pass.
template <typename T>
void storeOne(Arguments &args, Input &in, T (*convert)(const t_atom *))
{
    if (auto *to = va_arg(args.list, T *))
        *to = convert(&in.atoms[in.next]);
    // This runs for a null pointer as well, so the format lll with a null second pointer stores
    // the first and the third atom.
    ++in.next;
}

// Unpacks a run of atoms through one of the atom_get..._array functions, whose last parameter
// fixes the element type the caller's array must have.
template <typename T>
void storeArray(Arguments &args, Input &in, t_zov_err (*reader)(long, t_atom *, long, T *))
{
    int requested = va_arg(args.list, int);
    auto *to = va_arg(args.list, T *);
    // With 4 atoms left a request for 10 becomes 4, and a negative request becomes 0. The caller
    // is not told, and the elements from n on keep what they held.
    long n = std::clamp<long>(requested, 0, in.left());
    // Passing n as both counts rules out a mismatch, so the reader's result carries no news and is
    // dropped. The cast only satisfies the signature; the readers do not write to the source
    // atoms.
    reader(n, const_cast<t_atom *>(in.atoms + in.next), n, to);
    in.next += n;
}

// Keeps the low 8 bits without clamping, so 300 becomes 44.
char charOf(const t_atom *a) { return static_cast<char>(atom_getlong(a)); }

float narrowFloatOf(const t_atom *a) { return static_cast<float>(atom_getfloat(a)); }

t_object *objectOf(const t_atom *a) { return static_cast<t_object *>(atom_getobj(a)); }

// Hands the atom back unchanged, so that whole atoms can go through storeOne and readArray like
// converted values.
t_atom atomOf(const t_atom *a) { return *a; }

void storeLetter(Input &in, char letter, Arguments &args)
{
    switch (letter) {
    case 'a':
        storeOne(args, in, &atomOf);
        break;
    case 'c':
        storeOne(args, in, &charOf);
        break;
    case 'l':
    case 'x':
        // Both letters store what atom_getlong returns, so l needs a variable as wide as x does,
        // although in building a list it takes a 32-bit int.
        storeOne(args, in, &atom_getlong);
        break;
    case 'f':
        storeOne(args, in, &narrowFloatOf);
        break;
    case 'd':
        storeOne(args, in, &atom_getfloat);
        break;
    case 's':
        storeOne(args, in, &atom_getsym);
        break;
    case 'z':
        storeOne(args, in, &textOf);
        break;
    case 'o':
        storeOne(args, in, &objectOf);
        break;
    case 'A':
        storeArray(args, in, &atom_getatom_array);
        break;
    case 'C':
        storeArray(args, in, &atom_getchar_array);
        break;
    case 'X':
        storeArray(args, in, &atom_getlong_array);
        break;
    case 'L':
        post("atom_getformat: warning! 'L' is ambiguous!");
        storeArray(args, in, &atom_getplatformlong_array);
        break;
    case 'F':
        storeArray(args, in, &atom_getfloat_array);
        break;
    case 'D':
        storeArray(args, in, &atom_getdouble_array);
        break;
    case 'S':
        storeArray(args, in, &atom_getsym_array);
        break;
    case 'O':
        storeArray(args, in, &atom_getobj_array);
        break;
    case 'Z': {
        int requested = va_arg(args.list, int);
        auto **to = va_arg(args.list, const char **);
        long n = std::clamp<long>(requested, 0, in.left());
        // The same steps as storeArray, with textOf as the converter. A null array is not written,
        // yet its n atoms are used up.
        for (long i = 0; to && i < n; ++i)
            to[i] = textOf(&in.atoms[in.next + i]);
        in.next += n;
        break;
    }
    default:
        break;
    }
}

/* ---- Plain arrays ---- */

template <typename T, typename Convert>
t_zov_err readArray(long ac, const t_atom *av, long count, T *vals, Convert convert)
{
    if (ac >= 1 && count >= 1 && av && vals) {
        long n = std::min(ac, count);
        for (long i = 0; i < n; ++i)
            vals[i] = convert(&av[i]);
    }
    // The result depends on the two numbers alone, not on null arrays. Five atoms into 3 places
    // fill all 3 and give ZOV_ERR_GENERIC; three atoms into 5 places give ZOV_ERR_NONE and leave
    // the last two as they were.
    return count < ac ? ZOV_ERR_GENERIC : ZOV_ERR_NONE;
}

/* ---- Text ---- */

bool hasSpace(std::string_view text)
{
    return text.find(' ') != std::string_view::npos;
}

/* Inside double quotes only a quote mark or a backslash needs a backslash. */
void appendQuotedBody(std::string &out, std::string_view text)
{
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
}

// The prefix goes inside the quotes as it is, so it may hold only characters that need no
// backslash there, such as the $ of a dollar symbol.
void appendQuoted(std::string &out, std::string_view prefix, std::string_view text)
{
    out += '"';
    out.append(prefix);
    appendQuotedBody(out, text);
    out += '"';
}

bool escapedInBareSymbol(char c)
{
    return c == '"' || c == '\\' || c == ',' || c == ';' || c == '$';
}

// A space is missing from the white characters on purpose of the call path: with no plain flag
// set, a text containing one has already been sent to appendQuoted by quotes().
void appendEscaped(std::string &out, std::string_view text, bool escapeWhiteSpace)
{
    for (char c : text) {
        bool white = c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        if (escapedInBareSymbol(c) || (escapeWhiteSpace && white))
            out += '\\';
        out += c;
    }
}

// ATOM_GETTEXT_QUOTE_SYMBOLS wins when both flags are set. With neither, only a space brings on
// the quotes: the symbol a b is written "a b", while a,b is written a\,b.
bool quotes(std::string_view text, long flags)
{
    return (flags & ATOM_GETTEXT_QUOTE_SYMBOLS) || (!(flags & ATOM_GETTEXT_PLAIN_SYMBOLS) && hasSpace(text));
}

void appendSymbol(std::string &out, std::string_view text, long flags)
{
    if (quotes(text, flags))
        appendQuoted(out, "", text);
    else if (flags & ATOM_GETTEXT_PLAIN_SYMBOLS)
        out.append(text);
    else
        appendEscaped(out, text, false);
}

/* Unquoted, a dollar symbol is "$" and its escaped text, which the tokenizer reads back as
   the same dollar symbol; white space is escaped too, or it would cut the atom in two. */
void appendDollarSymbol(std::string &out, std::string_view text, long flags)
{
    if (quotes(text, flags)) {
        appendQuoted(out, "$", text);
        return;
    }
    out += '$';
    if (flags & ATOM_GETTEXT_PLAIN_SYMBOLS)
        out.append(text);
    else
        appendEscaped(out, text, true);
}

// Writes fixed notation without an exponent, so 1e20 comes out as all its digits. High precision
// is tested first and wins over two decimals when both flags are set.
void appendFloat(std::string &out, double value, long flags)
{
    int decimals = 6;
    if (flags & ATOM_GETTEXT_HIGH_PRECISION)
        decimals = 12;
    else if (flags & ATOM_GETTEXT_TWO_DECIMALS)
        decimals = 2;
    char digits[400]; // the largest double with 12 decimals takes 322 characters
    char *end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals).ptr;
    std::string_view text(digits, static_cast<size_t>(end - digits));
    std::size_t point = text.find('.');
    // An infinity or a NaN has no point and is left as to_chars wrote it.
    if (point != std::string_view::npos && !(flags & ATOM_GETTEXT_KEEP_ZEROS)) {
        std::size_t last = text.find_last_not_of('0');
        // 1.500000 becomes 1.5, and 3.000000 becomes 3. with its point kept, which tells a whole
        // float from an integer in the text.
        text = text.substr(0, std::max(last, point) + 1);
    }
    out.append(text);
}

void appendInteger(std::string &out, t_atom_long value)
{
    // A 64-bit integer takes at most 20 characters with its sign, so to_chars cannot run out of
    // room and its error code needs no test.
    char digits[24];
    char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

/* An object's own text when it gives one ("getvaluetext"), else its class name. */
void appendObject(std::string &out, t_object *x)
{
    // Tested before the object is sent a message or asked for its class, since both need a live
    // object behind the pointer.
    if (!x || x->o_magic != OBJECT_VALIDITY) {
        out += "<nogood_object>";
        return;
    }
    long size = 0;
    char *text = nullptr;
    // The object is expected to allocate the text and give it away, so both paths below free it.
    // If it writes neither variable, they stay 0 and null and the class name is used.
    object_method(x, gensym("getvaluetext"), &size, &text);
    if (size > 0 && text) {
        // Stops at the reported size or at the first terminator, whichever comes first, so it does
        // not matter whether the size includes the terminator.
        out.append(text, strnlen(text, static_cast<size_t>(size)));
        sysmem_freeptr(text);
        return;
    }
    sysmem_freeptr(text);
    t_symbol *classname = object_classname(x);
    out += classname && classname->s_name ? classname->s_name : "<unknown>";
}

bool hasText(const t_symbol *s)
{
    return s && s->s_name;
}

// An atom type without a case here, or a symbol without a name, is written as <unknown> rather
// than left out, so the reader can see that something stood there.
void appendAtom(std::string &out, const t_atom &a, long flags)
{
    switch (a.a_type) {
    case ATOM_LONG:
        appendInteger(out, a.a_w.w_long);
        break;
    case ATOM_FLOAT:
        appendFloat(out, a.a_w.w_float, flags);
        break;
    case ATOM_SYMBOL:
        if (hasText(a.a_w.w_sym))
            appendSymbol(out, a.a_w.w_sym->s_name, flags);
        else
            out += "<unknown>";
        break;
    case ATOM_OBJECT:
        appendObject(out, a.a_w.w_obj);
        break;
    case ATOM_SEMICOLON:
        out += ';';
        break;
    case ATOM_COMMA:
        out += ',';
        break;
    case ATOM_DOLLAR:
        // The atom holds the number after the sign, so a value of 1 is written $1.
        out += '$';
        appendInteger(out, a.a_w.w_long);
        break;
    case ATOM_DOLLARSYM:
        if (hasText(a.a_w.w_sym))
            appendDollarSymbol(out, a.a_w.w_sym->s_name, flags);
        else
            out += "<unknown>";
        break;
    default:
        out += "<unknown>";
        break;
    }
}

std::string atomsText(long ac, const t_atom *av, long flags)
{
    std::string_view separator = (flags & ATOM_GETTEXT_COMMA_SEPARATED) ? ", " : " ";
    std::string out;
    for (long i = 0; i < ac; ++i) {
        appendAtom(out, av[i], flags);
        // A comma atom follows its neighbour directly: 1, a comma and 2 give "1, 2" with the
        // default separator. A semicolon atom gets no such treatment and is set off like a value.
        if (i + 1 < ac && av[i + 1].a_type != ATOM_COMMA)
            out.append(separator);
    }
    return out;
}

/* Hands the text out by the output convention. */
t_zov_err deliverText(std::string_view text, long *textsize, char **text_out, bool emptyAllocatedSizeIsZero)
{
    if (*textsize > 0 && *text_out) {
        // One place is kept for the terminator, so a size of 4 turns hello into hel. The caller's
        // size is not changed and the result is still 0, so a cut does not show in either.
        std::size_t n = std::min(text.size(), static_cast<std::size_t>(*textsize - 1));
        std::memcpy(*text_out, text.data(), n);
        (*text_out)[n] = '\0';
        return ZOV_ERR_NONE;
    }
    // Even an empty text gets a block of one byte that the caller must free. For an empty atom
    // list the stored size is 0 all the same, so the size does not tell whether there is a block.
    char *block = sysmem_newptr(text.size() + 1);
    if (!block)
        return ZOV_ERR_OUT_OF_MEM;
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    *text_out = block;
    *textsize = emptyAllocatedSizeIsZero ? 0 : static_cast<long>(text.size() + 1);
    return ZOV_ERR_NONE;
}

/* ---- Parsing ---- */

/* The atoms of the text, up to limit. */
long countAtoms(const char *text, long length, long limit)
{
    // A trial run of the tokenizer: readatom moves the position on by one atom a turn and
    // overwrites the same atom, because only the number is wanted. The limit is tested first, so a
    // huge text is not read to its end.
    zov::TokenBuffer token;
    char *start = const_cast<char *>(text);
    long position = 0;
    long count = 0;
    t_atom atom;
    while (count < limit && readatom(token.get(), &start, &position, length, &atom))
        ++count;
    return count;
}

} // namespace

extern "C" {

t_zov_err atom_setformat(long *ac, t_atom **av, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    t_zov_err result = atom_setformat_va(ac, av, fmt, args);
    va_end(args);
    return result;
}

t_zov_err atom_setformat_va(long *ac, t_atom **av, const char *fmt, va_list args)
{
    if (!ac || !av)
        return ZOV_ERR_INVALID_PTR;
    bool intoCallers = callersArray(ac, av);
    // Only a negative count gets here, as 0 already means that an array is to be allocated.
    if (intoCallers && *ac < 1) {
        *ac = 0;
        return ZOV_ERR_NONE;
    }
    WorkArray work;
    Output out{intoCallers ? *av : work.data(), intoCallers ? *ac : static_cast<long>(work.size()), 0};
    Arguments remaining;
    // The helpers use up this copy, which leaves the caller's own list untouched. It needs its own
    // va_end, and no return may come between the two.
    va_copy(remaining.list, args);
    // Once the output is full, the letters left over are not looked at and their arguments are not
    // read.
    for (const char *p = fmt; p && *p && !out.full(); ++p)
        addLetter(out, *p, remaining);
    va_end(remaining.list);
    *ac = out.count;
    // An empty result allocates nothing and leaves *av as it was, so a caller that frees *av
    // afterwards has to set it to null first.
    if (intoCallers || out.count == 0)
        return ZOV_ERR_NONE;
    t_atom *result = newAtoms(out.count);
    if (!result) {
        *ac = 0;
        return ZOV_ERR_OUT_OF_MEM;
    }
    std::copy(work.data(), work.data() + out.count, result);
    *av = result;
    return ZOV_ERR_NONE;
}

t_zov_err atom_getformat(long ac, t_atom *av, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    t_zov_err result = atom_getformat_va(ac, av, fmt, args);
    va_end(args);
    return result;
}

t_zov_err atom_getformat_va(long ac, t_atom *av, const char *fmt, va_list args)
{
    // Null atoms count as none, and a negative ac makes left() negative. The loop then does not
    // run and the variables keep their values, so callers should give them defaults beforehand.
    Input in{av, av ? ac : 0, 0};
    Arguments remaining;
    va_copy(remaining.list, args);
    for (const char *p = fmt; p && *p && in.left() > 0; ++p)
        storeLetter(in, *p, remaining);
    va_end(remaining.list);
    return ZOV_ERR_NONE;
}

t_zov_err atom_gettext(long ac, t_atom *av, long *textsize, char **text, long flags)
{
    if (!textsize || !text)
        return ZOV_ERR_GENERIC;
    // Tested ahead of the atoms pointer, so an empty list may come with a null av and still gives
    // an empty text.
    if (ac == 0)
        return deliverText("", textsize, text, true);
    if (ac < 0 || !av)
        return ZOV_ERR_GENERIC;
    return deliverText(atomsText(ac, av, flags), textsize, text, false);
}

t_zov_err atom_setparse(long *ac, t_atom **av, const char *parsestr)
{
    if (!ac || !av) {
        if (ac)
            *ac = 0;
        return ZOV_ERR_NONE;
    }
    // This and the capacity must be taken before *ac is set to 0 below, since the incoming count
    // serves both as the sign of a caller's array and as its size.
    bool intoCallers = callersArray(ac, av);
    long capacity = intoCallers ? *ac : 0;
    *ac = 0;
    if (!parsestr || !*parsestr || (intoCallers && capacity < 1))
        return ZOV_ERR_NONE;
    std::string_view text(parsestr);
    if (intoCallers) {
        *ac = zov::textToAtoms(text, *av, capacity);
        return ZOV_ERR_NONE;
    }
    // The text is read twice: this pass finds the exact size of the block, and textToAtoms then
    // fills it with that count as its capacity.
    long count = countAtoms(parsestr, static_cast<long>(text.size()), parseLimit);
    if (count == 0)
        return ZOV_ERR_NONE;
    t_atom *atoms = newAtoms(count);
    // Failure to allocate looks the same as a text without atoms: the count is 0 and *av is
    // untouched.
    if (!atoms)
        return ZOV_ERR_NONE;
    *ac = zov::textToAtoms(text, atoms, count);
    *av = atoms;
    return ZOV_ERR_NONE;
}

t_zov_err atom_setbinbuf(long *ac, t_atom **av, void *buf)
{
    if (!ac || !av)
        return ZOV_ERR_GENERIC;
    bool intoCallers = callersArray(ac, av);
    // A negative capacity becomes 0, which makes wanted 0 and keeps the loop from writing.
    long capacity = intoCallers ? std::max(*ac, 0L) : 0;
    *ac = 0;
    long held = buf ? static_cast<long>(binbuf_countatoms(buf)) : 0;
    if (held < 1)
        return ZOV_ERR_NONE;
    t_atom *atoms = intoCallers ? *av : newAtoms(held);
    if (!atoms)
        return ZOV_ERR_GENERIC;
    /* A caller's array gets what fits: copying on past its capacity would overrun it. */
    long wanted = intoCallers ? std::min(held, capacity) : held;
    // The two variables are the reading position that binbuf_getatom carries from one call to the
    // next, so they start at 0 and must not be changed in between.
    long typeIndex = 0;
    long valueOffset = 0;
    long count = 0;
    // The loop may end before wanted is reached, so the count reported is that of the atoms really
    // read.
    while (count < wanted && binbuf_getatom(buf, &typeIndex, &valueOffset, &atoms[count]) == 0)
        ++count;
    if (!intoCallers)
        *av = atoms;
    *ac = count;
    return ZOV_ERR_NONE;
}

t_zov_err atom_setattrval(long *ac, t_atom **av, t_symbol *attrname, t_object *obj)
{
    // Only the object is tested here. The count and array go on as they came, and the result of
    // the object side is returned unchanged.
    if (!obj)
        return ZOV_ERR_INVALID_PTR;
    return object_attr_getvalueof(obj, attrname, ac, av);
}

t_zov_err atom_setobjval(long *ac, t_atom **av, t_object *obj)
{
    if (!obj)
        return ZOV_ERR_INVALID_PTR;
    return object_getvalueof(obj, ac, av);
}

t_zov_err atom_getchar_array(long ac, t_atom *av, long count, unsigned char *vals)
{
    // Keeps the low 8 bits without clamping, so 256 becomes 0 and -1 becomes 255.
    return readArray(ac, av, count, vals, [](const t_atom *a) { return static_cast<unsigned char>(atom_getlong(a)); });
}

t_zov_err atom_getlong_array(long ac, t_atom *av, long count, t_atom_long *vals)
{
    return readArray(ac, av, count, vals, &atom_getlong);
}

t_zov_err atom_getplatformlong_array(long ac, t_atom *av, long count, long *vals)
{
    // Where long has 32 bits, a larger value loses its upper half here; atom_getlong_array keeps
    // it whole.
    return readArray(ac, av, count, vals, [](const t_atom *a) { return static_cast<long>(atom_getlong(a)); });
}

t_zov_err atom_getfloat_array(long ac, t_atom *av, long count, float *vals)
{
    return readArray(ac, av, count, vals, &narrowFloatOf);
}

t_zov_err atom_getdouble_array(long ac, t_atom *av, long count, double *vals)
{
    return readArray(ac, av, count, vals, &atom_getfloat);
}

t_zov_err atom_getsym_array(long ac, t_atom *av, long count, t_symbol **vals)
{
    return readArray(ac, av, count, vals, &atom_getsym);
}

t_zov_err atom_getatom_array(long ac, t_atom *av, long count, t_atom *vals)
{
    return readArray(ac, av, count, vals, &atomOf);
}

t_zov_err atom_getobj_array(long ac, t_atom *av, long count, t_object **vals)
{
    return readArray(ac, av, count, vals, &objectOf);
}

} // extern "C"

namespace {

/* Plain values into atoms, by the same rule as readArray in the other direction. */
template <typename T, typename Set>
t_zov_err writeArray(long ac, t_atom *av, long count, const T *vals, Set set)
{
    if (ac >= 1 && count >= 1 && av && vals) {
        long n = std::min(ac, count);
        for (long i = 0; i < n; ++i)
            set(&av[i], vals[i]);
    }
    // Three values into 2 atoms store 2 and give ZOV_ERR_GENERIC. Two values into 3 atoms give
    // ZOV_ERR_NONE, and the third atom keeps its old contents.
    return count > ac ? ZOV_ERR_GENERIC : ZOV_ERR_NONE;
}

// Serves the unsigned char, long and t_atom_long arrays, as each element widens to t_atom_long in
// the call. A byte of 200 is stored as 200, not as a negative number.
void setInteger(t_atom *a, t_atom_long v) { atom_setlong(a, v); }

void setFloat(t_atom *a, double v) { atom_setfloat(a, v); }

} // namespace

extern "C" {

t_zov_err atom_setchar_array(long ac, t_atom *av, long count, unsigned char *vals)
{
    return writeArray(ac, av, count, vals, &setInteger);
}

t_zov_err atom_setlong_array(long ac, t_atom *av, long count, t_atom_long *vals)
{
    return writeArray(ac, av, count, vals, &setInteger);
}

t_zov_err atom_setplatformlong_array(long ac, t_atom *av, long count, long *vals)
{
    return writeArray(ac, av, count, vals, &setInteger);
}

t_zov_err atom_setfloat_array(long ac, t_atom *av, long count, float *vals)
{
    return writeArray(ac, av, count, vals, &setFloat);
}

t_zov_err atom_setdouble_array(long ac, t_atom *av, long count, double *vals)
{
    return writeArray(ac, av, count, vals, &setFloat);
}

t_zov_err atom_setsym_array(long ac, t_atom *av, long count, t_symbol **vals)
{
    return writeArray(ac, av, count, vals, [](t_atom *a, t_symbol *v) { atom_setsym(a, v); });
}

t_zov_err atom_setobj_array(long ac, t_atom *av, long count, t_object **vals)
{
    return writeArray(ac, av, count, vals, [](t_atom *a, t_object *v) { atom_setobj(a, v); });
}

t_zov_err atom_setatom_array(long ac, t_atom *av, long count, t_atom *vals)
{
    // Type and value are copied together, so the list may mix kinds. Symbols and objects are
    // shared by pointer, not duplicated.
    return writeArray(ac, av, count, vals, [](t_atom *a, const t_atom &v) { *a = v; });
}

} // extern "C"

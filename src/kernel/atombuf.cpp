/* Atom buffers. Text goes through the tokenizer and the atom writer of atomtext.h, the "set"
   conversion is the message buffers' own, and evaluation is the dispatcher's aeval. */
#include "kernel/atombuf.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"

namespace {

// Keeps the byte size of the largest buffer, with one t_atom_long set aside, within a long.
constexpr long kMaxAtoms = (LONG_MAX - static_cast<long>(sizeof(t_atom_long))) / static_cast<long>(sizeof(t_atom));

// Counts at least one atom: an empty buffer takes as much as one of 1 atom, because allocate
// writes a_argv[0] in either case.
t_ptr_uint blockBytes(long count)
{
    return offsetof(t_atombuf, a_argv) + static_cast<t_ptr_uint>(std::max(count, 1L)) * sizeof(t_atom);
}

/* An atom buffer of count atoms, left for the caller to fill; null (with an error line) when
   memory ran out. */
t_atombuf *allocate(long count)
{
    // A negative count makes an empty buffer. A count above kMaxAtoms skips the allocation and
    // takes the same error path as a lack of memory.
    count = std::max(count, 0L);
    auto *x = count <= kMaxAtoms ? reinterpret_cast<t_atombuf *>(sysmem_newptr(blockBytes(count))) : nullptr;
    if (!x) {
        error("atombuf: out of memory for %ld atoms", count);
        return nullptr;
    }
    x->a_argc = count;
    // Only the first atom is given a value; the rest of the block is not set here.
    x->a_argv[0] = t_atom{};
    return x;
}

/* Stores made in place of the buffer *x points to. */
void replaceWith(t_atombuf **x, t_atombuf *made)
{
    // Frees the old buffer, so callers must be done copying from it, including any argv that
    // points into it.
    atombuf_free(*x);
    *x = made;
}

t_atom symbolAtom(t_symbol *s)
{
    t_atom a{};
    a.a_type = ATOM_SYMBOL;
    a.a_w.w_sym = s;
    return a;
}

bool isSubpatcherName(const t_atom &a)
{
    // Symbols are compared by address, which works because gensym gives one symbol per name.
    return a.a_type == ATOM_SYMBOL && (a.a_w.w_sym == gensym("patcher") || a.a_w.w_sym == gensym("p"));
}

/* The form an atom takes in a patcher file; false for the types that have none. */
bool savedForm(const t_atom &a, t_atom &out)
{
    switch (a.a_type) {
    case ATOM_LONG:
    case ATOM_FLOAT:
        out = a;
        return true;
    case ATOM_SYMBOL: {
        std::string escaped;
        // The symbol is swapped for its escaped text only when appendSlashed answers true;
        // otherwise the atom is kept as it is, as is one with a null symbol or name.
        if (a.a_w.w_sym && a.a_w.w_sym->s_name && zov::appendSlashed(escaped, a.a_w.w_sym->s_name))
            out = symbolAtom(gensym(escaped.c_str()));
        else
            out = a;
        return true;
    }
    case ATOM_SEMICOLON:
        out = symbolAtom(gensym(";"));
        return true;
    case ATOM_COMMA:
        out = symbolAtom(gensym(","));
        return true;
    case ATOM_DOLLAR:
    case ATOM_DOLLARSYM: {
        std::string text;
        // Dollar atoms are written out as text and that text becomes a plain symbol.
        zov::writeAtom(text, a);
        out = symbolAtom(gensym(text.c_str()));
        return true;
    }
    default:
        return false;
    }
}

/* The new atoms beside the old ones: before them when first, after them otherwise. */
void addAtoms(t_atombuf **x, long argc, t_atom *argv, bool first)
{
    if (!x)
        return;
    // A missing list counts as no atoms; the buffer is then rebuilt with its old contents, or made
    // empty where there was none.
    if (argc < 0 || !argv)
        argc = 0;
    long old = *x ? static_cast<long>((*x)->a_argc) : 0;
    // Compared by subtraction, so that old + argc cannot overflow. On either failure *x keeps its
    // old buffer.
    if (argc > kMaxAtoms - old) {
        error("atombuf: out of memory for %ld atoms", old);
        return;
    }
    t_atombuf *made = allocate(old + argc);
    if (!made)
        return;
    // With 3 old atoms and 2 new ones, prepending puts the new at 0 and the old at 2, and
    // appending puts the new at 3 and the old at 0.
    long at = first ? 0 : old;
    if (argc)
        std::memcpy(made->a_argv + at, argv, static_cast<size_t>(argc) * sizeof(t_atom));
    if (old)
        std::memcpy(made->a_argv + (first ? argc : 0), (*x)->a_argv, static_cast<size_t>(old) * sizeof(t_atom));
    // Only the new atoms are converted, as the old ones are already in the buffer's form. The test
    // matters: start 0 with 0 atoms means the whole buffer to atombuf_set, so prepending nothing
    // would convert the old atoms again.
    if (argc)
        atombuf_set(made, at, argc);
    replaceWith(x, made);
}

} // namespace

extern "C" {

t_atombuf *atombuf_new(long argc, t_atom *argv)
{
    // With null atoms the buffer still has argc places, left for the caller to fill.
    t_atombuf *x = allocate(argc);
    if (x && argv && x->a_argc > 0)
        std::memcpy(x->a_argv, argv, static_cast<size_t>(x->a_argc) * sizeof(t_atom));
    return x;
}

void atombuf_free(t_atombuf *x)
{
    if (x)
        sysmem_freeptr(x);
}

short atombuf_count(t_atombuf *x)
{
    if (!x)
        return 0;
    // Capped because the result is a short: 40000 atoms answer 32767, where a bare cast could turn
    // negative. Code that needs the true count reads a_argc.
    return static_cast<short>(std::min<t_atom_long>(x->a_argc, SHRT_MAX));
}

t_atombuf *atombuf_frombinbuf(t_binbuf *b, long typeIndex, long valueOffset, long atomsBefore)
{
    t_atom_long total = binbuf_countatoms(b);
    // Room for what follows the cursor: 10 atoms in all with 4 before it gives 6. More before than
    // in all gives an empty buffer.
    t_atombuf *x = allocate(static_cast<long>(std::max<t_atom_long>(total - atomsBefore, 0)));
    if (!x)
        return nullptr;
    /* A cursor that does not match atomsBefore must not make us claim atoms we never read. */
    long n = 0;
    // The cursor is this function's own copy, so the caller's position does not move.
    while (n < x->a_argc && binbuf_getatom(b, &typeIndex, &valueOffset, &x->a_argv[n]) == 0)
        n++;
    x->a_argc = n;
    return x;
}

long atombuf_text(t_atombuf **x, char **text, long size)
{
    return atombuf_text_flags(x, text, size, 0);
}

long atombuf_text_flags(t_atombuf **x, char **text, long size, long flags)
{
    if (!x)
        return 1;
    std::vector<t_atom> atoms;
    // Null or empty text is not an error: it leaves atoms empty, and *x becomes an empty buffer.
    if (text && *text && size > 0) {
        zov::TokenBuffer token;
        char *cursor = *text;
        long position = 0;
        t_atom a;
        while (position < size && readatom_flags(token.get(), &cursor, &position, size, &a, flags)) {
            // Checked after a further atom has been read, so a text of exactly ATOMBUF_TEXT_MAX
            // atoms passes without a report. A longer one is cut to that many and still answers 0.
            if (atoms.size() == ATOMBUF_TEXT_MAX) {
                bug("atombuf_text");
                break;
            }
            atoms.push_back(a);
        }
    }
    // The old buffer is let go only once the new one exists, so a failure answers 1 and leaves *x
    // usable.
    t_atombuf *made = atombuf_new(static_cast<long>(atoms.size()), atoms.data());
    if (!made)
        return 1;
    replaceWith(x, made);
    return 0;
}

long atombuf_totext(t_atombuf *x, char **text, long *size)
{
    return atombuf_totext_flags(x, text, size, 0);
}

long atombuf_totext_flags(t_atombuf *x, char **text, long *size, long flags)
{
    if (!text || !size)
        return 1;
    std::string out;
    if (x) {
        // Four characters an atom is only a first guess to save reallocations; the string grows as
        // needed.
        out.reserve(static_cast<size_t>(x->a_argc) * 4);
        for (t_atom_long i = 0; i < x->a_argc; i++)
            zov::writeListAtom(out, x->a_argv[i], flags);
    }
    // The handle is unlocked while its size changes, then put back in the state the caller had it
    // in.
    long wasLocked = sysmem_lockhandle(text, 0);
    bool stored = x && zov::textIntoHandle(text, out);
    // A null buffer shrinks the handle to one byte, sets the size to 0 and answers 1.
    if (!x)
        sysmem_resizehandle(text, 1);
    sysmem_lockhandle(text, wasLocked);
    *size = stored ? static_cast<long>(out.size()) : 0;
    return stored ? 0 : 1;
}

void atombuf_set(t_atombuf *x, long start, long num)
{
    if (!x)
        return;
    long count = static_cast<long>(x->a_argc);
    // Start 0 with num 0 stands for the whole buffer. From any other start, a num of 0 does
    // nothing.
    if (start == 0 && num == 0)
        num = count;
    if (start < 0 || start >= count || num <= 0)
        return;
    // The range is clipped to the buffer: of 5 atoms, start 3 and num 10 convert the last 2.
    zov::convertSetAtoms(std::min(num, count - start), x->a_argv + start);
}

void atombuf_replace(t_atombuf **x, t_symbol *, long argc, t_atom *argv)
{
    if (!x)
        return;
    t_atombuf *made = atombuf_new(argc, argv);
    if (!made)
        return;
    // Converted before it is put in place, so *x never points to a half-made buffer.
    atombuf_set(made, 0, 0);
    replaceWith(x, made);
}

void atombuf_prepend(t_atombuf **x, t_symbol *, long argc, t_atom *argv)
{
    addAtoms(x, argc, argv, true);
}

void atombuf_append(t_atombuf **x, t_symbol *, long argc, t_atom *argv)
{
    addAtoms(x, argc, argv, false);
}

void atombuf_subst(t_atombuf *x, t_atom *atom, long index)
{
    // The atom is stored as given, without the "set" conversion; an index outside the buffer is
    // ignored.
    if (x && atom && index >= 0 && index < x->a_argc)
        x->a_argv[index] = *atom;
}

long atombuf_replaceargs(t_atombuf *x, long argc, t_atom *argv, char marker, long makeplaceholder)
{
    if (!x)
        return 0;
    long replaced = 0;
    // Runs through the whole buffer even after a hit, since the call does the replacing. The
    // answer is 1 when anything was replaced, not how many.
    for (t_atom_long i = 0; i < x->a_argc; i++)
        if (atom_replacearg(&x->a_argv[i], argc, argv, marker, makeplaceholder, 0))
            replaced = 1;
    return replaced;
}

long atombuf_replacepoundargs(t_atombuf *x, long argc, t_atom *argv)
{
    return atombuf_replaceargs(x, argc, argv, '#', 0);
}

long atombuf_next(t_atombuf *x, long *index, t_atom *out)
{
    // Past the last atom the answer is 1 and *index stays put, so a caller can start at 0 and loop
    // until the result is not 0.
    if (!x || !index || !out || *index < 0 || *index >= x->a_argc)
        return 1;
    *out = x->a_argv[(*index)++];
    return 0;
}

long atombuf_firstatom(t_atombuf *x, t_atom *out)
{
    long index = 0;
    return atombuf_next(x, &index, out);
}

void *atombuf_eval(t_atombuf *x, long argc, t_atom *argv, void *receiver)
{
    if (!x || x->a_argc <= 0)
        return nullptr;
    if (argc < 0 || !argv)
        argc = 0;
    // Arguments beyond ATOMBUF_EVAL_ARGS are dropped, as the array below has a fixed size.
    argc = std::min<long>(argc, ATOMBUF_EVAL_ARGS);
    // Place 0 holds a long of 0 and the arguments start at place 1, so that argument n is
    // dollars[n]. The argc passed on does not count place 0.
    t_atom dollars[ATOMBUF_EVAL_ARGS + 1];
    dollars[0] = t_atom{};
    dollars[0].a_type = ATOM_LONG;
    std::copy(argv, argv + argc, dollars + 1);
    /* A message may replace or free this very buffer (a box retyping itself) while the rest
       is still to be read: evaluate a copy. */
    std::vector<t_atom> atoms(x->a_argv, x->a_argv + x->a_argc);
    return aeval(static_cast<long>(atoms.size()), atoms.data(), argc, argc ? dollars : nullptr,
                 static_cast<t_object *>(receiver));
}

// The answer is 1 for a leading "patcher" or "p", plus 2 for a semicolon or comma anywhere: "p
// name" gives 1, a list with a comma 2, "p" followed by a semicolon 3, and anything else 0.
long atombuf_misc(t_atombuf *x)
{
    if (!x || x->a_argc <= 0)
        return 0;
    bool subpatcher = isSubpatcherName(x->a_argv[0]);
    // Handled apart, so a lone semicolon or comma answers 0 and not 2.
    if (x->a_argc == 1)
        return subpatcher ? 1 : 0;
    const t_atom *end = x->a_argv + x->a_argc;
    const t_atom *begin = x->a_argv;
    bool separated = std::any_of(begin, end, [](const t_atom &a) {
        return a.a_type == ATOM_SEMICOLON || a.a_type == ATOM_COMMA;
    });
    if (separated)
        return subpatcher ? 3 : 2;
    return subpatcher ? 1 : 0;
}

void atombuf_save(t_atombuf *x, t_atom *out, long max)
{
    if (!x || !out)
        return;
    long n = static_cast<long>(std::min<t_atom_long>(x->a_argc, max));
    for (long i = 0; i < n; i++) {
        t_atom saved;
        // An atom with no saved form leaves its place in out untouched, and later atoms keep their
        // own index. A caller that may meet such atoms should fill out beforehand.
        if (savedForm(x->a_argv[i], saved))
            out[i] = saved;
    }
}

// Reads a list such as s 3 5 into a handle of plain integers. Answers 1 when the list does not
// begin with s or an argument is missing, and -1 when the handle cannot be made; in both cases *h
// and *count are not written.
long atombuf_gethandle(long argc, t_atom *argv, t_handle *h, long *count, t_symbol *s)
{
    if (!h || !count || !s || argc < 1 || !argv || argv[0].a_type != ATOM_SYMBOL || argv[0].a_w.w_sym != s)
        return 1;
    long n = 0;
    // Takes the run of longs right after the name and stops at the first other type, floats
    // included: s 3 5 x 7 gives n = 2, a warning, and a table of 3 and 5.
    while (1 + n < argc && argv[1 + n].a_type == ATOM_LONG)
        n++;
    if (1 + n < argc)
        warn("extra baggage after %s", s->s_name);
    t_handle table = sysmem_newhandle(static_cast<t_ptr_uint>(n) * sizeof(t_atom_long));
    if (!table)
        return -1;
    for (long i = 0; i < n; i++)
        std::memcpy(*table + i * sizeof(t_atom_long), &argv[1 + i].a_w.w_long, sizeof(t_atom_long));
    *h = table;
    *count = n;
    return 0;
}

} // extern "C"

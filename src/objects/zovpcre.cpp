/* The regular-expression object, over PCRE2. A pattern is compiled (and JIT compiled where
   the library can) once per "set"; "execute" walks the subject match by match. An empty match
   is retried at the same place as a non-empty anchored match before the walk moves on by one
   character, so every place is tried once and no match starts inside a UTF-8 sequence.

   Limits: patterns come from patcher files, so a match must not run away. Every match runs
   under ZOVPCRE_MATCH_LIMIT steps and ZOVPCRE_DEPTH_LIMIT levels of backtracking; the
   interpreter keeps its backtracking on the heap, bounded at ZOVPCRE_HEAP_LIMIT_KB, and JIT
   code on its own stack, bounded at ZOVPCRE_JIT_STACK_MAX. A limit that is reached ends
   "execute" with its code. The codes are those the class has always answered (-8 match limit,
   -21 depth or heap, -27 JIT stack, -10 bad UTF-8), so external code keeps its comparisons.

   The subject's UTF-8 is checked by the first attempt only: checking it again on every later
   attempt would make a walk over many matches quadratic. */
#include "objects/zovpcre.h"

// pcre2.h needs the width defined before it is included. With 8, plain names such as pcre2_match
// mean the functions that work on bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/commonsymbols.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

// Set once by zovpcre_init and used by zovpcre_new to allocate, so the init call has to come
// first.
t_class *g_zovpcreClass = nullptr;

// Pair 0 is the whole match and pair n is group n, hence one pair more than there are groups.
constexpr int kPairs = ZOVPCRE_MAX_GROUPS + 1;
constexpr int kVectorSize = 3 * kPairs; // 768: whole match and 255 groups
constexpr long kTokenMax = ATOMTEXT_TOKEN_SIZE - 1;

// The compiled code keeps a pointer to its character tables, so the tables are freed after it. The
// library's free functions accept null, which lets a half-finished compile hand over just the
// parts it has.
void releasePattern(pcre2_code *re, pcre2_match_context *context, const unsigned char *tables)
{
    pcre2_match_context_free(context);
    pcre2_code_free(re);
    if (tables)
        pcre2_maketables_free(nullptr, tables);
}

/* The library's code as the class answers it. */
int answerCode(int rc)
{
    if (rc >= 0 || rc == PCRE2_ERROR_NOMATCH)
        return rc;
    // The UTF-8 errors are a run of negative codes with ERR21 the lowest, so the range is tested
    // downwards from ERR1.
    if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21)
        return ZOVPCRE_ERROR_BADUTF8;
    switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT: return ZOVPCRE_ERROR_MATCHLIMIT;
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT: return ZOVPCRE_ERROR_RECURSIONLIMIT;
    case PCRE2_ERROR_JIT_STACKLIMIT: return ZOVPCRE_ERROR_JITSTACKLIMIT;
    case PCRE2_ERROR_NOMEMORY: return ZOVPCRE_ERROR_NOMEMORY;
    default: return ZOVPCRE_ERROR_INTERNAL;
    }
}

/* One attempt from start into data; the library's count or negative code, with the offset
   pairs that data holds copied into ovector (-1 for an unset group). */
int attempt(t_zovpcre *x, const char *subject, long length, long start, uint32_t options, pcre2_match_data *data,
            int *ovector)
{
    size_t jitSize = 0;
    // The JIT stack is made at the first attempt that has JIT code to run and is kept for later
    // ones. It is assigned to the match context, so a new context needs a new assignment;
    // zovpcre_compile therefore clears x->jitstack. If none can be made, the match runs with the
    // library's default stack.
    if (!x->jitstack && pcre2_pattern_info(x->re, PCRE2_INFO_JITSIZE, &jitSize) == 0 && jitSize) {
        x->jitstack = pcre2_jit_stack_create(32 * 1024, ZOVPCRE_JIT_STACK_MAX, nullptr);
        if (x->jitstack)
            pcre2_jit_stack_assign(x->extra, nullptr, x->jitstack);
    }
    const int rc = pcre2_match(x->re, reinterpret_cast<PCRE2_SPTR>(subject), static_cast<PCRE2_SIZE>(length),
                               static_cast<PCRE2_SIZE>(start), options, data, x->extra);
    // A failed attempt leaves ovector alone, so it still holds the offsets of the match before.
    if (rc >= 0) {
        const int pairs = static_cast<int>(pcre2_get_ovector_count(data));
        const PCRE2_SIZE *found = pcre2_get_ovector_pointer(data);
        // A count of 0 means the pattern set more groups than data has pairs, and then every pair
        // is filled. Otherwise the count is one more than the highest group that took part. Pairs
        // beyond it are not written, so callers must go by the count.
        const int set = rc == 0 ? pairs : std::min(rc, pairs);
        for (int i = 0; i < 2 * set; ++i)
            ovector[i] = found[i] == PCRE2_UNSET ? -1 : static_cast<int>(found[i]);
    }
    return rc;
}

/* Match data for `pairs` offset pairs, freed with its scope. */
struct MatchData {
    // Creation can fail, so users test data for null before matching.
    explicit MatchData(int pairs) : data(pcre2_match_data_create(static_cast<uint32_t>(pairs), nullptr)) {}
    ~MatchData() { pcre2_match_data_free(data); }
    // A copy would free the same match data twice.
    MatchData(const MatchData &) = delete;
    MatchData &operator=(const MatchData &) = delete;
    pcre2_match_data *data;
};

// Whether a carriage return and a line feed count as one newline for the compiled pattern.
bool crlfIsNewline(t_zovpcre *x, bool *utf8)
{
    // The compiled code is asked, as a pattern may choose its own newline or UTF mode by a leading
    // item such as (*CRLF) or (*UTF).
    uint32_t options = 0;
    pcre2_pattern_info(x->re, PCRE2_INFO_ALLOPTIONS, &options);
    *utf8 = (options & PCRE2_UTF) != 0;
    uint32_t newline = 0;
    pcre2_pattern_info(x->re, PCRE2_INFO_NEWLINE, &newline);
    return newline == PCRE2_NEWLINE_CRLF || newline == PCRE2_NEWLINE_ANY || newline == PCRE2_NEWLINE_ANYCRLF;
}

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Groups are held as atoms, so numbers are turned back into text here: a long in decimal and a
// float with six places, 1.5 giving "1.500000". A null symbol adds nothing.
void appendGroupText(std::string &out, const t_atom &group)
{
    char number[64];
    switch (group.a_type) {
    case ATOM_SYMBOL:
        out += group.a_w.w_sym ? group.a_w.w_sym->s_name : "";
        return;
    case ATOM_LONG:
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(group.a_w.w_long));
        break;
    default:
        std::snprintf(number, sizeof number, "%f", atom_getfloat(&group));
        break;
    }
    out += number;
}

// Frees the group arrays that collectResult has made while they are still held only by this
// vector. A walk that stops on an error would lose them otherwise.
void freeHeld(std::vector<t_atom> &atoms)
{
    for (t_atom &a : atoms)
        if (a.a_type == ATOM_OBJECT && a.a_w.w_obj)
            object_free(a.a_w.w_obj);
    atoms.clear();
}

// Null means that the atom at this index is no group array or that the index is past the end.
// zovpcre_substitute uses this to tell whether a match was followed by its groups. The array still
// belongs to results and is not freed by the caller.
t_atomarray *groupArrayAt(t_atomarray *results, t_atom_long index)
{
    t_atom a;
    if (atomarray_getindex(results, index, &a) != 0 || a.a_type != ATOM_OBJECT || !a.a_w.w_obj)
        return nullptr;
    if (object_classname(a.a_w.w_obj) != gensym("atomarray"))
        return nullptr;
    return static_cast<t_atomarray *>(static_cast<void *>(a.a_w.w_obj));
}

/* A matched or captured text as one atom (see zovpcre_append_single_atom). */
t_atom textAtom(const char *text, long length)
{
    t_atom a;
    // Text with white space at either end skips the reader and becomes a symbol with its spaces
    // kept. Empty text and text too long for a token take the same way.
    if (length > 0 && length <= kTokenMax && !isSpace(text[0]) && !isSpace(text[length - 1])) {
        std::string copy(text, static_cast<size_t>(length));
        char *p = copy.data();
        long position = 0;
        zov::TokenBuffer token;
        // The reader's atom is taken only when it used the text up to its last byte; a text that
        // it reads only in part stays whole as a symbol.
        if (readatom(token.get(), &p, &position, length, &a) == 1 && position == length)
            return a;
    }
    atom_setsym(&a, gensym(std::string(text, static_cast<size_t>(std::max(length, 0L))).c_str()));
    return a;
}

/* One match into the atoms of the offsets and results arrays. Atom arrays copy themselves
   whole on every append, so a walk collects its atoms here and makes the arrays once. */
void collectResult(std::vector<t_atom> &bounds, std::vector<t_atom> &found, const char *subject, long length,
                   const int *ovector, int count)
{
    // An empty match at the very end of the subject is left out, so a pattern such as "b*" on an
    // empty subject collects nothing.
    if (ovector[0] == ovector[1] && ovector[0] == length)
        return;
    t_atom a;
    atom_setlong(&a, ovector[0]);
    // Each match adds exactly two atoms to bounds, but one or two to found: the matched text and,
    // if groups took part, an array of them. zovpcre_substitute depends on this layout.
    bounds.push_back(a);
    atom_setlong(&a, ovector[1]);
    bounds.push_back(a);
    found.push_back(textAtom(subject + ovector[0], ovector[1] - ovector[0]));
    if (count < 2)
        return;
    std::vector<t_atom> groups;
    // An unset group before the last one becomes an empty text so that the numbers of later groups
    // hold. For (a)|(b) on "b" the count is 3, and the array is an empty symbol followed by "b".
    for (int i = 1; i < count; ++i) {
        const int start = ovector[2 * i];
        const int end = ovector[2 * i + 1];
        groups.push_back(start < 0 || end < start ? textAtom("", 0) : textAtom(subject + start, end - start));
    }
    t_atomarray *array = atomarray_new(static_cast<long>(groups.size()), groups.data());
    atomarray_flags(array, 1);
    atom_setobj(&a, array);
    found.push_back(a);
}

} // namespace

extern "C" {

t_zov_err zovpcre_init(void)
{
    // A second call finds the class already there and does nothing.
    if (g_zovpcreClass)
        return 0;
    common_symbols_init();
    t_class *c = class_new("zovpcre", zov::asMethod(&zovpcre_new), zov::asMethod(&zovpcre_free),
                           sizeof(t_zovpcre), nullptr, ATOM_NOTCALLABLE, 0);
    if (!c)
        return -1;
    class_addmethod(c, zov::asMethod(&zovpcre_execute), "execute", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&zovpcre_set_regex), "set", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&zovpcre_set_substitution_string), "set_substitution_string",
                    ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_zovpcreClass = c;
    return 0;
}

// A pattern that fails to compile still gives an object, with re null; execute answers -1 until a
// later "set" succeeds. The substitution is looked at only when a pattern is given.
t_zovpcre *zovpcre_new(const char *pattern, const char *substitution)
{
    auto *x = static_cast<t_zovpcre *>(object_alloc(g_zovpcreClass));
    if (!x)
        return nullptr;
    // The fields must be null before zovpcre_compile runs, because it frees whatever pattern,
    // context and stack they hold.
    x->re = nullptr;
    x->extra = nullptr;
    x->substitution = nullptr;
    x->tables = nullptr;
    x->jitstack = nullptr;
    if (pattern) {
        zovpcre_compile(x, pattern);
        if (substitution)
            zovpcre_set_substitution_string(x, substitution);
    }
    return x;
}

void zovpcre_free(t_zovpcre *x)
{
    releasePattern(x->re, x->extra, x->tables);
    x->re = nullptr;
    x->extra = nullptr;
    x->tables = nullptr;
    pcre2_jit_stack_free(x->jitstack);
    x->jitstack = nullptr;
    if (x->substitution)
        object_free(x->substitution);
    x->substitution = nullptr;
}

// Everything new is built in local variables first and put into the object only after the compile
// succeeds, so a bad pattern leaves the earlier one working.
t_zov_err zovpcre_compile(t_zovpcre *x, const char *pattern)
{
    if (!pattern) {
        object_error(&x->ob, "PCRE compile error %s", "no pattern");
        return -1;
    }
    const unsigned char *tables = pcre2_maketables(nullptr);
    pcre2_compile_context *compiling = pcre2_compile_context_create(nullptr);
    pcre2_match_context *context = pcre2_match_context_create(nullptr);
    if (!tables || !compiling || !context) {
        object_error(&x->ob, "PCRE compile error %s", "out of memory");
        pcre2_compile_context_free(compiling);
        releasePattern(nullptr, context, tables);
        return -1;
    }
    // Tables made for the current C locale replace the built-in ones. The compile context can go
    // right after compiling, but the tables must last as long as the code.
    pcre2_set_character_tables(compiling, tables);
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code *re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &code,
                                   &offset, compiling);
    pcre2_compile_context_free(compiling);
    if (!re) {
        PCRE2_UCHAR message[256];
        if (pcre2_get_error_message(code, message, sizeof message) < 0)
            message[0] = 0;
        object_error(&x->ob, "PCRE compile error %s", reinterpret_cast<const char *>(message));
        releasePattern(nullptr, context, tables);
        return -1;
    }
    // Without JIT the interpreter runs the pattern: a JIT failure is no error.
    pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
    // The limits live in the match context, which every attempt passes, so they hold for each
    // match by itself and not for the walk as a whole.
    pcre2_set_match_limit(context, ZOVPCRE_MATCH_LIMIT);
    pcre2_set_depth_limit(context, ZOVPCRE_DEPTH_LIMIT);
    pcre2_set_heap_limit(context, ZOVPCRE_HEAP_LIMIT_KB);
    // The old context is freed before the JIT stack that was assigned to it, and the null stack
    // makes attempt assign a fresh one to the new context.
    releasePattern(x->re, x->extra, x->tables);
    pcre2_jit_stack_free(x->jitstack);
    x->jitstack = nullptr;
    x->re = re;
    x->extra = context;
    x->tables = tables;
    return 0;
}

t_zov_err zovpcre_set_regex(t_zovpcre *x, const char *pattern)
{
    return zovpcre_compile(x, pattern);
}

// A null text is stored as an empty string, which still counts as a substitution: execute then
// removes each match. The object keeps the returned string and frees it at the next call or when
// it is itself freed.
t_string *zovpcre_set_substitution_string(t_zovpcre *x, const char *text)
{
    if (x->substitution)
        object_free(x->substitution);
    x->substitution = string_new(text ? text : "");
    return x->substitution;
}

void zovpcre_append_single_atom(t_atomarray *array, const char *text, long length)
{
    t_atom a = textAtom(text, length);
    atomarray_appendatom(array, &a);
}

// Adds one match with a single append to each array; an empty match at the end of the subject adds
// no atoms.
void zovpcre_add_result(t_atomarray *offsets, t_atomarray *results, const char *subject, long length,
                        const int *ovector, int count)
{
    std::vector<t_atom> bounds, found;
    collectResult(bounds, found, subject, length, ovector, count);
    atomarray_appendatoms(offsets, static_cast<t_atom_long>(bounds.size()), bounds.data());
    atomarray_appendatoms(results, static_cast<t_atom_long>(found.size()), found.data());
}

// offsets and *results are filled only on success, after the whole walk. No match at all answers
// -1, the same as a missing pattern or subject.
t_zov_err zovpcre_do_execute(t_zovpcre *x, const char *subject, t_atomarray *offsets, t_atomarray **results)
{
    if (!x->re || !x->extra || !subject)
        return -1;
    const size_t fullLength = std::strlen(subject);
    // Offsets are kept as int, so a longer subject could not be described.
    if (fullLength > 0x7fffffff)
        return ZOVPCRE_ERROR_BADLENGTH;
    const long length = static_cast<long>(fullLength);
    MatchData match(kPairs);
    if (!match.data)
        return ZOVPCRE_ERROR_NOMEMORY;
    int ovector[kVectorSize];
    int rc = attempt(x, subject, length, 0, 0, match.data, ovector);
    if (rc < 0)
        return answerCode(rc);
    // The pattern has more groups than the vector has pairs. A console line says so, and the match
    // goes on with the groups that fit.
    if (rc == 0) {
        object_error(&x->ob, "too many substrings, max: %d\n", ZOVPCRE_MAX_GROUPS);
        rc = ZOVPCRE_MAX_GROUPS + 1;
    }
    std::vector<t_atom> bounds, found;
    collectResult(bounds, found, subject, length, ovector, rc);
    bool utf8 = false;
    const bool crlf = crlfIsNewline(x, &utf8);
    // Take "b*" on "ab". The first match is empty at 0 and is kept; a non-empty one at 0 fails, so
    // the walk moves to 1 and finds "b" from 1 to 2. At 2 there is an empty match, which
    // collectResult drops, and the loop ends there. The offsets are 0 0 1 2.
    for (;;) {
        const long start = ovector[1];
        uint32_t options = PCRE2_NO_UTF_CHECK;
        const bool wasEmpty = ovector[0] == ovector[1];
        if (wasEmpty) {
            // Nothing can follow an empty match at the end, and without this test the same place
            // would be tried again.
            if (ovector[0] == length)
                break;
            options |= PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
        }
        rc = attempt(x, subject, length, start, options, match.data, ovector);
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (!wasEmpty)
                break;
            // start + 1 could fall inside a newline or a character. Where CR LF counts as one
            // newline both bytes are passed together, and in UTF-8 the bytes of the form 10xxxxxx
            // are skipped to reach the next character. That keeps the offset valid for
            // PCRE2_NO_UTF_CHECK.
            long next = start + 1;
            if (crlf && start < length - 1 && subject[start] == '\r' && subject[start + 1] == '\n')
                next = start + 2;
            if (utf8)
                while (next < length && (static_cast<unsigned char>(subject[next]) & 0xc0) == 0x80)
                    ++next;
            // The next attempt is a normal one from there: the vector no longer reads as empty.
            ovector[0] = static_cast<int>(start);
            ovector[1] = static_cast<int>(next);
            if (next > length)
                break;
            continue;
        }
        // An error in the middle of a walk, such as a limit reached, throws away the matches found
        // so far.
        if (rc < 0) {
            freeHeld(found);
            return answerCode(rc);
        }
        if (rc == 0) {
            object_error(&x->ob, "too many substrings, max: %d\n", ZOVPCRE_MAX_GROUPS);
            rc = ZOVPCRE_MAX_GROUPS + 1;
        }
        collectResult(bounds, found, subject, length, ovector, rc);
    }
    // This happens when the first attempt matched only the empty text at the end of the subject;
    // it is answered as no match.
    if (found.empty())
        return -1;
    atomarray_appendatoms(offsets, static_cast<t_atom_long>(bounds.size()), bounds.data());
    *results = atomarray_new(static_cast<long>(found.size()), found.data());
    atomarray_flags(*results, 1);
    return 0;
}

// Builds the replacement for one match: "%n" gives group n and "%%" a percent sign. With the
// groups foo and bar, "%2-%1" gives "bar-foo". The caller frees the new string.
t_string *zovpcre_prepare_substitution_string(const char *text, t_atomarray *groups)
{
    const size_t length = text ? std::strlen(text) : 0;
    // A reference needs at least two characters, so a shorter text is copied as it stands.
    if (length < 2)
        return string_new(text ? text : "");
    const t_atom_long available = groups ? atomarray_getsize(groups) : 0;
    std::string out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        // A percent sign at the very end has nothing after it and is copied like any other
        // character.
        if (text[i] != '%' || i + 1 == length) {
            out += text[i++];
            continue;
        }
        const char next = text[i + 1];
        if (next == '%') {
            out += '%';
            i += 2;
            continue;
        }
        char *end = nullptr;
        errno = 0;
        // Base 0 follows C notation, so "%010" means group 8 and "%0x1" group 1. All the digits
        // that follow are taken: "%10" is group ten, never group one and a zero.
        const long number = std::strtol(text + i + 1, &end, 0);
        if (end == text + i + 1) {
            out += '%';
            out += next;
            i += 2;
            continue;
        }
        // A number past the last group ends the expansion. The rest of the text is added as it
        // stands without this percent sign, so "a%3b" with one group gives "a3b".
        if (number > available || errno == ERANGE) {
            error("only %d backreferences in result\n", static_cast<int>(available));
            out += text + i + 1;
            break;
        }
        // "%0" and negative numbers name no group (a negative one would read before them).
        if (number >= 1) {
            t_atom group;
            if (atomarray_getindex(groups, number - 1, &group) == 0)
                appendGroupText(out, group);
        }
        i = static_cast<size_t>(end - text);
    }
    return string_new(out.c_str());
}

// Copies the subject into output with each match replaced. With the offsets 0 0 1 2 on "ab" and
// the replacement "X", the empty match puts "X" first, "a" is copied, "b" becomes "X", and the
// result is "XaX".
t_zov_err zovpcre_substitute(t_zovpcre *x, const char *subject, t_atomarray *offsets, t_atomarray *results,
                             t_string *output)
{
    t_atom_long count = 0;
    t_atom *bounds = nullptr;
    atomarray_getatoms64(offsets, &count, &bounds);
    // Each match has a start and an end, so an odd count cannot be paired up.
    if (count % 2 != 0) {
        object_error(&x->ob, "substring result array malformed\n");
        return -1;
    }
    const long length = static_cast<long>(std::strlen(subject));
    const char *replacementText = x->substitution ? string_getptr(x->substitution) : "";
    if (!replacementText)
        replacementText = "";
    const t_atom_long resultCount = results ? atomarray_getsize(results) : 0;
    std::string out;
    long copied = 0;
    t_atom_long index = 0;
    for (t_atom_long pair = 0; pair + 1 < count; pair += 2) {
        // The clamps keep copied <= start <= end <= length, so the lengths passed to append below
        // cannot go negative or past the subject, even if the array holds offsets that overlap or
        // run backwards.
        const long start = std::clamp<long>(static_cast<long>(atom_getlong(&bounds[pair])), copied, length);
        const long end = std::clamp<long>(static_cast<long>(atom_getlong(&bounds[pair + 1])), start, length);
        t_string *prepared = nullptr;
        // index walks results beside the pairs: one step for the match's text and one more if a
        // group array follows it. Once results run out, the replacement text is used as it is,
        // with its references unexpanded.
        if (index < resultCount) {
            t_atomarray *groups = groupArrayAt(results, index + 1);
            if (groups)
                ++index;
            prepared = zovpcre_prepare_substitution_string(replacementText, groups);
            ++index;
        }
        out.append(subject + copied, static_cast<size_t>(start - copied));
        const char *replacement = prepared ? string_getptr(prepared) : replacementText;
        out += replacement ? replacement : "";
        copied = end;
        if (prepared)
            object_free(prepared);
    }
    // What follows the last match is copied as it is; with no matches this is the whole subject.
    out.append(subject + copied, static_cast<size_t>(length - copied));
    string_append(output, out.c_str());
    return 0;
}

// The offsets are needed only for the substitution, so they are made and freed here. *results goes
// to the caller, who then owns it, or is freed when results is null. If substituting fails the
// answer is -1, *substituted is not set, and the results are still handed over.
t_zov_err zovpcre_execute(t_zovpcre *x, const char *subject, t_atomarray **results, t_string **substituted)
{
    t_atomarray *offsets = atomarray_new(0, nullptr);
    t_atomarray *found = nullptr;
    t_zov_err rc = zovpcre_do_execute(x, subject, offsets, &found);
    if (rc != 0) {
        object_free(offsets);
        return rc;
    }
    if (x->substitution && substituted) {
        t_string *out = string_new("");
        if (zovpcre_substitute(x, subject, offsets, found, out) == 0) {
            *substituted = out;
        } else {
            object_free(out);
            rc = -1;
        }
    }
    object_free(offsets);
    if (results)
        *results = found;
    else
        object_free(found);
    return rc;
}

} // extern "C"

// Makes a single attempt from the start and writes plain offsets instead of atoms. offsets needs
// room for 2 * pairs ints. The length is given, so the subject needs no terminating NUL.
int zov::objects::zovpcreFirstMatch(t_zovpcre *x, const char *subject, long length, int *offsets, int pairs)
{
    if (!x || !x->re || !x->extra || !subject || length < 0 || length > 0x7fffffff || pairs < 1)
        return -1;
    MatchData match(pairs);
    if (!match.data)
        return ZOVPCRE_ERROR_NOMEMORY;
    const int rc = attempt(x, subject, length, 0, 0, match.data, offsets);
    // A count of 0 from the library means more groups than pairs, so all the pairs are filled and
    // their number is the answer.
    return rc < 0 ? answerCode(rc) : rc == 0 ? pairs : rc;
}

/* The regular-expression object. A pattern is compiled and studied (JIT where the library
   has it) once per "set"; "execute" walks the subject match by match. An empty match is
   retried at the same place as a non-empty anchored match before the walk moves on by one
   character, so every place is tried once and no match starts inside a UTF-8 sequence.

   Limits: patterns come from patcher files, so a match must not run away. The interpreter
   recurses on the C stack once per backtracking level: its recursion limit is sized from the
   library's frame size and the calling thread's stack. JIT code keeps its own stack, bounded at
   ZOVPCRE_JIT_STACK_MAX. Both run under ZOVPCRE_MATCH_LIMIT steps. A limit that is reached
   ends "execute" with the library's code (-8 match limit, -21 recursion, -27 JIT stack).

   The subject's UTF-8 is checked by the first attempt only: checking it again on every later
   attempt would make a walk over many matches quadratic. */
#include "objects/zovpcre.h"

#include <pcre.h>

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
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

t_class *g_zovpcreClass = nullptr;

constexpr int kVectorSize = 3 * (ZOVPCRE_MAX_GROUPS + 1); // 768: whole match and 255 groups
constexpr long kTokenMax = ATOMTEXT_TOKEN_SIZE - 1;

// The interpreter's bytes of C stack per recursion, asked of the library once.
long recursionFrameSize()
{
    static const long size = [] {
        int answer = pcre_exec(nullptr, nullptr, nullptr, -999, -999, 0, nullptr, 0);
        return answer < 0 ? static_cast<long>(-answer) : 1024L;
    }();
    return size;
}

// At most a quarter of the calling thread's stack (and never more than 1 MB) for recursion.
unsigned long recursionLimit()
{
    t_ptr_uint stack = systhread_getstacksize();
    if (stack == 0)
        stack = 256 * 1024;
    const t_ptr_uint budget = std::min<t_ptr_uint>(stack / 4, 1024 * 1024);
    return std::max<unsigned long>(budget / static_cast<t_ptr_uint>(recursionFrameSize()), 16);
}

void releasePattern(pcre *re, pcre_extra *extra, const unsigned char *tables)
{
    if (extra)
        pcre_free_study(extra);
    if (re)
        pcre_free(re);
    if (tables)
        pcre_free(const_cast<unsigned char *>(tables));
}

int attempt(t_zovpcre *x, const char *subject, long length, long start, int options, int *ovector)
{
    pcre_extra *extra = x->extra;
    extra->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    extra->match_limit = ZOVPCRE_MATCH_LIMIT;
    // A thread's stack does not change size; asking for it can read /proc, so once per thread.
    thread_local const unsigned long limit = recursionLimit();
    extra->match_limit_recursion = limit;
    int jit = 0;
    if (pcre_fullinfo(x->re, extra, PCRE_INFO_JIT, &jit) == 0 && jit) {
        if (!x->jitstack)
            x->jitstack = pcre_jit_stack_alloc(32 * 1024, ZOVPCRE_JIT_STACK_MAX);
        if (x->jitstack)
            pcre_assign_jit_stack(extra, nullptr, x->jitstack);
    }
    return pcre_exec(x->re, extra, subject, static_cast<int>(length), static_cast<int>(start), options, ovector,
                     kVectorSize);
}

// Whether a carriage return and a line feed count as one newline for the compiled pattern.
bool crlfIsNewline(t_zovpcre *x, bool *utf8)
{
    unsigned long options = 0;
    pcre_fullinfo(x->re, x->extra, PCRE_INFO_OPTIONS, &options);
    *utf8 = (options & PCRE_UTF8) != 0;
    unsigned long newline = options & 0x700000;
    if (newline == 0) {
        int built = 0;
        pcre_config(PCRE_CONFIG_NEWLINE, &built);
        switch (built) {
        case 13: newline = PCRE_NEWLINE_CR; break;
        case 10: newline = PCRE_NEWLINE_LF; break;
        case 3338: newline = PCRE_NEWLINE_CRLF; break;
        case -2: newline = PCRE_NEWLINE_ANYCRLF; break;
        case -1: newline = PCRE_NEWLINE_ANY; break;
        default: break;
        }
    }
    return newline == PCRE_NEWLINE_CRLF || newline == PCRE_NEWLINE_ANY || newline == PCRE_NEWLINE_ANYCRLF;
}

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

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

void freeHeld(std::vector<t_atom> &atoms)
{
    for (t_atom &a : atoms)
        if (a.a_type == ATOM_OBJECT && a.a_w.w_obj)
            object_free(a.a_w.w_obj);
    atoms.clear();
}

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
    if (length > 0 && length <= kTokenMax && !isSpace(text[0]) && !isSpace(text[length - 1])) {
        std::string copy(text, static_cast<size_t>(length));
        char *p = copy.data();
        long position = 0;
        zov::TokenBuffer token;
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
    if (ovector[0] == ovector[1] && ovector[0] == length)
        return;
    t_atom a;
    atom_setlong(&a, ovector[0]);
    bounds.push_back(a);
    atom_setlong(&a, ovector[1]);
    bounds.push_back(a);
    found.push_back(textAtom(subject + ovector[0], ovector[1] - ovector[0]));
    if (count < 2)
        return;
    std::vector<t_atom> groups;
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

t_zovpcre *zovpcre_new(const char *pattern, const char *substitution)
{
    auto *x = static_cast<t_zovpcre *>(object_alloc(g_zovpcreClass));
    if (!x)
        return nullptr;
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
    if (x->jitstack)
        pcre_jit_stack_free(x->jitstack);
    x->jitstack = nullptr;
    if (x->substitution)
        object_free(x->substitution);
    x->substitution = nullptr;
}

t_zov_err zovpcre_compile(t_zovpcre *x, const char *pattern)
{
    if (!pattern) {
        object_error(&x->ob, "PCRE compile error %s", "no pattern");
        return -1;
    }
    const unsigned char *tables = pcre_maketables();
    const char *message = nullptr;
    int offset = 0;
    pcre *re = pcre_compile(pattern, PCRE_UTF8, &message, &offset, tables);
    if (!re) {
        object_error(&x->ob, "PCRE compile error %s", message ? message : "");
        releasePattern(nullptr, nullptr, tables);
        return -1;
    }
    // The extra block is always made: it carries the match limits.
    pcre_extra *extra = pcre_study(re, PCRE_STUDY_JIT_COMPILE | PCRE_STUDY_EXTRA_NEEDED, &message);
    if (message || !extra) {
        object_error(&x->ob, "PCRE study error %s", message ? message : "");
        releasePattern(re, extra, tables);
        return -1;
    }
    releasePattern(x->re, x->extra, x->tables);
    x->re = re;
    x->extra = extra;
    x->tables = tables;
    return 0;
}

t_zov_err zovpcre_set_regex(t_zovpcre *x, const char *pattern)
{
    return zovpcre_compile(x, pattern);
}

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

void zovpcre_add_result(t_atomarray *offsets, t_atomarray *results, const char *subject, long length,
                        const int *ovector, int count)
{
    std::vector<t_atom> bounds, found;
    collectResult(bounds, found, subject, length, ovector, count);
    atomarray_appendatoms(offsets, static_cast<t_atom_long>(bounds.size()), bounds.data());
    atomarray_appendatoms(results, static_cast<t_atom_long>(found.size()), found.data());
}

t_zov_err zovpcre_do_execute(t_zovpcre *x, const char *subject, t_atomarray *offsets, t_atomarray **results)
{
    if (!x->re || !x->extra || !subject)
        return -1;
    const size_t fullLength = std::strlen(subject);
    if (fullLength > 0x7fffffff)
        return PCRE_ERROR_BADLENGTH;
    const long length = static_cast<long>(fullLength);
    int ovector[kVectorSize];
    int rc = attempt(x, subject, length, 0, 0, ovector);
    if (rc < 0)
        return rc;
    if (rc == 0) {
        object_error(&x->ob, "too many substrings, max: %d\n", ZOVPCRE_MAX_GROUPS);
        rc = ZOVPCRE_MAX_GROUPS + 1;
    }
    std::vector<t_atom> bounds, found;
    collectResult(bounds, found, subject, length, ovector, rc);
    bool utf8 = false;
    const bool crlf = crlfIsNewline(x, &utf8);
    for (;;) {
        const long start = ovector[1];
        int options = PCRE_NO_UTF8_CHECK;
        const bool wasEmpty = ovector[0] == ovector[1];
        if (wasEmpty) {
            if (ovector[0] == length)
                break;
            options |= PCRE_NOTEMPTY_ATSTART | PCRE_ANCHORED;
        }
        rc = attempt(x, subject, length, start, options, ovector);
        if (rc == PCRE_ERROR_NOMATCH) {
            if (!wasEmpty)
                break;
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
        if (rc < 0) {
            freeHeld(found);
            return rc;
        }
        if (rc == 0) {
            object_error(&x->ob, "too many substrings, max: %d\n", ZOVPCRE_MAX_GROUPS);
            rc = ZOVPCRE_MAX_GROUPS + 1;
        }
        collectResult(bounds, found, subject, length, ovector, rc);
    }
    if (found.empty())
        return -1;
    atomarray_appendatoms(offsets, static_cast<t_atom_long>(bounds.size()), bounds.data());
    *results = atomarray_new(static_cast<long>(found.size()), found.data());
    atomarray_flags(*results, 1);
    return 0;
}

t_string *zovpcre_prepare_substitution_string(const char *text, t_atomarray *groups)
{
    const size_t length = text ? std::strlen(text) : 0;
    if (length < 2)
        return string_new(text ? text : "");
    const t_atom_long available = groups ? atomarray_getsize(groups) : 0;
    std::string out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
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
        const long number = std::strtol(text + i + 1, &end, 0);
        if (end == text + i + 1) {
            out += '%';
            out += next;
            i += 2;
            continue;
        }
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

t_zov_err zovpcre_substitute(t_zovpcre *x, const char *subject, t_atomarray *offsets, t_atomarray *results,
                             t_string *output)
{
    t_atom_long count = 0;
    t_atom *bounds = nullptr;
    atomarray_getatoms64(offsets, &count, &bounds);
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
        const long start = std::clamp<long>(static_cast<long>(atom_getlong(&bounds[pair])), copied, length);
        const long end = std::clamp<long>(static_cast<long>(atom_getlong(&bounds[pair + 1])), start, length);
        t_string *prepared = nullptr;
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
    out.append(subject + copied, static_cast<size_t>(length - copied));
    string_append(output, out.c_str());
    return 0;
}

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

/* "zovpcre": one compiled regular expression (PCRE2, UTF-8) and an optional substitution text,
   a "nobox" class for code. "execute" finds every match of a subject and answers the matched
   texts, each followed by its captured groups, as atoms; with a substitution text it also
   answers the subject with every match replaced ("%1".."%n" quote groups, "%%" a percent).
   Patterns may come from patcher files: every match runs under a match limit, a depth limit,
   a heap limit and a bounded JIT stack, so a pathological pattern ends with a limit code
   instead of hanging or exhausting memory. */
#ifndef ZOV_OBJECTS_ZOVPCRE_H
#define ZOV_OBJECTS_ZOVPCRE_H

#include "data/stringobject.h"
#include "kernel/atomarray.h"
#include "kernel/types.h"

struct pcre2_real_code_8;
struct pcre2_real_match_context_8;
struct pcre2_real_jit_stack_8;

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _zovpcre {
    t_object ob;
    struct pcre2_real_code_8 *re;             /* the compiled pattern (JIT compiled where it can), or null */
    struct pcre2_real_match_context_8 *extra; /* its match limits and JIT stack, or null */
    t_string *substitution;                   /* owned; null without a substitution text */
    const unsigned char *tables;              /* the character tables of re, or null */
    struct pcre2_real_jit_stack_8 *jitstack;  /* made with the first JIT match; owned */
} t_zovpcre;

/* The limits every match runs under: steps, backtracking depth, the interpreter's heap (in
   kibibytes) and the JIT stack (in bytes). */
enum {
    ZOVPCRE_MATCH_LIMIT = 10000000,
    ZOVPCRE_DEPTH_LIMIT = 100000,
    ZOVPCRE_HEAP_LIMIT_KB = 64 * 1024,
    ZOVPCRE_JIT_STACK_MAX = 4 * 1024 * 1024,
    ZOVPCRE_MAX_GROUPS = 255
};

/* The codes "execute" answers with besides 0: those of the library the class was first
   written for, which external code compares against. */
enum {
    ZOVPCRE_ERROR_NOMATCH = -1,
    ZOVPCRE_ERROR_NOMEMORY = -6,
    ZOVPCRE_ERROR_MATCHLIMIT = -8,
    ZOVPCRE_ERROR_BADUTF8 = -10,
    ZOVPCRE_ERROR_INTERNAL = -14,
    ZOVPCRE_ERROR_RECURSIONLIMIT = -21,
    ZOVPCRE_ERROR_JITSTACKLIMIT = -27,
    ZOVPCRE_ERROR_BADLENGTH = -32
};

/* Registers "zovpcre" in "nobox" with "execute", "set" and "set_substitution_string"; 0. A
   second call does nothing. */
t_zov_err zovpcre_init(void);

/* Made through object_new(gensym("nobox"), gensym("zovpcre"), pattern, substitution); either
   text may be null. The object is made even when the pattern does not compile. */
t_zovpcre *zovpcre_new(const char *pattern, const char *substitution);
void zovpcre_free(t_zovpcre *x);

/* Compiles the pattern in place of the current one; on a compile error the current one stays
   (the error is posted). 0, or -1 on an error. */
t_zov_err zovpcre_set_regex(t_zovpcre *x, const char *pattern);
t_zov_err zovpcre_compile(t_zovpcre *x, const char *pattern);

/* Replaces the substitution text with a copy; answers the new string object (owned by x). */
t_string *zovpcre_set_substitution_string(t_zovpcre *x, const char *text);

/* Every match of subject. 0 with *results (an atom array the caller frees with object_free)
   and, when x has a substitution text and substituted is given, *substituted (a string the
   caller frees). Negative otherwise: the library's code of the first attempt (-1 no match) or
   of a later failed attempt (a limit, say), or -1 without a pattern, when only an empty match
   at the end was found, or when substituting failed (*results is then still set). */
t_zov_err zovpcre_execute(t_zovpcre *x, const char *subject, t_atomarray **results, t_string **substituted);

/* The steps of execute, for code that drives them itself. do_execute fills offsets (pairs of
   start and end) and results; it answers as execute. */
t_zov_err zovpcre_do_execute(t_zovpcre *x, const char *subject, t_atomarray *offsets, t_atomarray **results);
void zovpcre_add_result(t_atomarray *offsets, t_atomarray *results, const char *subject, long length,
                        const int *ovector, int count);
t_zov_err zovpcre_substitute(t_zovpcre *x, const char *subject, t_atomarray *offsets, t_atomarray *results,
                             t_string *output);
/* A new string: the substitution text with its "%" forms filled from groups (an atom array
   of the match's groups, or null). */
t_string *zovpcre_prepare_substitution_string(const char *text, t_atomarray *groups);
/* Appends length bytes of text as one atom: the atom they read as when one atom spans them
   all (42 an integer, 3.50 a float), else one symbol of the whole text. */
void zovpcre_append_single_atom(t_atomarray *array, const char *text, long length);

#ifdef __cplusplus
}

namespace zov::objects {

/* The first match of subject (length bytes) under the object's limits: the number of pairs
   set in offsets (start and end; -1 for a group that took no part), at most `pairs`, or a
   negative code as "execute" answers. */
int zovpcreFirstMatch(t_zovpcre *x, const char *subject, long length, int *offsets, int pairs);

} // namespace zov::objects
#endif

#endif

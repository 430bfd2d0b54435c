/* The text form of atoms: the tokenizer that cuts message text into atoms (current and older
   dialect), the writers that turn atoms back into text that reads back the same, and the small
   atom utilities everything else uses (comparison, conversion, copying, diagnostics texts,
   placeholder replacement). Number conversion never depends on the C locale. */
#ifndef ZOV_KERNEL_ATOMTEXT_H
#define ZOV_KERNEL_ATOMTEXT_H

#include "kernel/types.h"
#include "zov/atomtext.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ATOMTEXT_TOKEN_SIZE = 32768,      /* the token buffer readatom writes into; a token is at most 32,767 bytes */
    ATOMTEXT_WORK_SIZE = 32768,       /* the buffers of one written atom and of the diagnostics texts */
    READATOM_COMMA_ORDINARY = 1,      /* readatom_flags: commas are ordinary characters */
    READATOM_SEMICOLON_ORDINARY = 2,  /* readatom_flags: semicolons are ordinary characters */
    SLASH_KEEP_COMMA = 1,             /* slash_flags: commas are not escaped */
    SLASH_KEEP_SEMICOLON = 2          /* slash_flags: semicolons are not escaped */
};

/* Reads the next atom of text[*position .. length) into *atom, using token (ATOMTEXT_TOKEN_SIZE
   bytes) for the token's text, and moves *position past what it consumed. Answers 1 with the
   atom, 0 when only white space is left. */
long readatom_flags(char *token, char **text, long *position, long length, t_atom *atom, long flags);
long readatom_new_flags(char *token, char **text, long *position, long length, t_atom *atom, long flags);
long readatom_old(char *token, char **text, long *position, long length, t_atom *atom);
/* Switches readatom to the older dialect (process-wide); answers the previous setting. */
long cmdlex_setoldreadatom(long flag);

/* Tokenizes a NUL-terminated text into atoms. A positive *count on entry is the capacity of
   atoms; otherwise the capacity is 32,767, the largest 16-bit count. On return *count holds
   the atoms written. Answers 0, or -1 (with a console error) when the text held more atoms than
   fit and the rest was left out, -2 for a null argument. */
t_zov_err text_toatoms(const char *text, short *count, t_atom *atoms);
t_zov_err textToAtoms(const char *text, short *count, t_atom *atoms);

/* Appends one atom, in the plain form followed by a space, to the end of the text. */
void appendatom(const t_atom *atom, char *text);

/* Short texts of one atom for console messages, in a per-thread buffer valid until the same
   thread calls the same function again. */
char *attostr(long type, const union word *value);

t_atom_long atom_toint(const t_atom *atom);
double atom_tofloat(const t_atom *atom);

t_zov_err copyatoms(long n, const t_atom *source, long *count, t_atom **destination);
t_zov_err cloneatoms(long n, const t_atom *source, long *count, t_atom **destination);

long atom_replacearg(t_atom *atom, long argc, const t_atom *argv, char marker, long makeplaceholder,
                     long keep);

/* out holds ATOMTEXT_WORK_SIZE bytes. Answers 1 when out holds the escaped text, 0 when the text
   needs no escaping (out is then empty). */
long slash(char *out, const char *text);
long slash_flags(char *out, const char *text, long flags);
/* Replaces *s by the symbol of its text with the backslash escapes removed. */
void unslash(t_symbol **s);
/* Quotes the text in place when it holds a space or looks like a decimal number; text holds
   ATOMTEXT_WORK_SIZE bytes. */
void requote(char *text);
/* Removes the trailing zeros of a "%f" text and applies the float tidy ("2.299999" -> "2.3"). */
void eatzeros(char *text);

#ifdef __cplusplus
}

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zov {

/* The ATOMTEXT_TOKEN_SIZE bytes readatom writes a token into: the calling thread's own buffer,
   or a fresh one while that is taken by an outer read. Never cleared: readatom writes each
   token with its terminator, and clearing 32 KB cost more than tokenizing a box's text. */
class TokenBuffer {
public:
    TokenBuffer();
    ~TokenBuffer();
    TokenBuffer(const TokenBuffer &) = delete;
    TokenBuffer &operator=(const TokenBuffer &) = delete;
    char *get() const { return token_; }

private:
    char *token_;
    bool own_;
};

/* The bounded forms that the kernel's own callers use. */

/* Appends every atom of the text to atoms. flags as readatom_flags; the dialect follows the
   process-wide setting. */
void textToAtoms(std::string_view text, std::vector<t_atom> &atoms, long flags = 0);
/* Tokenizes into at most capacity atoms; answers how many were written and sets *complete
   (when given) to whether the whole text fit. */
long textToAtoms(std::string_view text, t_atom *atoms, long capacity, bool *complete = nullptr);

/* atoms_totext into a buffer of size bytes (NUL included); the text is cut to fit. Answers the
   length the text had before its final space was removed, counting only what was written. */
long atomsToText(char *text, std::size_t size, long count, const t_atom *atoms);

/* Appends one atom written so that it reads back the same: integers "%lld", floats tidied,
   symbols escaped and quoted, dollars, "(class)" for objects, ";" and a carriage return,
   ",", "???" for other types. flags as slash_flags. No separator is added. */
void writeAtom(std::string &out, const t_atom &atom, long flags = 0);

/* Appends one atom of a list written as text: writeAtom's form, with one space before it
   unless it is the first, a semicolon or comma, or follows a semicolon. */
void writeListAtom(std::string &out, const t_atom &atom, long flags = 0);

/* Appends the escaped form slash_flags makes of a text; answers false, appending nothing, when
   the text needs no escaping. */
bool appendSlashed(std::string &out, std::string_view text, long flags = 0);

/* The plain text of one atom as appendatom writes it, without the space. */
void appendPlainAtom(std::string &out, const t_atom &atom);

/* The atom_string text of one atom, appended. */
void appendAtomString(std::string &out, const t_atom &atom);

} // namespace zov
#endif

#endif

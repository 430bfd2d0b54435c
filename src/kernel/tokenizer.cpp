/* Cutting message text into atoms, in the current dialect and in the older one that old
   patcher text and the clipboard's older text were written in. */
#include <atomic>
#include <cstring>
#include <memory>

#include "kernel/atomnumber.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/symbols.h"

namespace {

std::atomic<bool> oldDialect{false};

constexpr long tokenLimit = ATOMTEXT_TOKEN_SIZE - 1;
constexpr short largestShortCount = 32767;

// The C locale's space class, fixed so that the locale cannot change how text is cut. A NUL
// byte inside a counted text is no text at all, so it separates like white space.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
}

bool isSeparator(char c, long flags)
{
    return (c == ';' && !(flags & READATOM_SEMICOLON_ORDINARY)) || (c == ',' && !(flags & READATOM_COMMA_ORDINARY));
}

void setSeparator(char c, char *token, t_atom *atom)
{
    atom->a_type = c == ';' ? ATOM_SEMICOLON : ATOM_COMMA;
    atom->a_w.w_long = 0;
    token[0] = c;
    token[1] = '\0';
}

void setSymbol(const char *text, t_atom *atom)
{
    atom->a_type = ATOM_SYMBOL;
    atom->a_w.w_sym = gensym(text);
}

// Steps shared by both dialects once the token is collected: dollars, then numbers, then
// symbols. The token starts with "$" exactly when the text did.
void classifyToken(const char *token, long length, bool startedWithDollar, t_atom *atom)
{
    if (startedWithDollar && length >= 2 && token[1] >= '0' && token[1] <= '9') {
        if (length == 2) {
            atom->a_type = ATOM_DOLLAR;
            atom->a_w.w_long = token[1] - '0';
            return;
        }
        if (token[2] < '1' || token[2] > '9') {
            atom->a_type = ATOM_DOLLARSYM;
            atom->a_w.w_sym = gensym(token + 1);
            return;
        }
    }
    if (zov::readNumberToken(std::string_view(token, static_cast<size_t>(length)), atom))
        return;
    setSymbol(token, atom);
}

long skipSpace(const char *text, long position, long length)
{
    while (position < length && isSpace(text[position]))
        ++position;
    return position;
}

struct Cursor {
    const char *text;
    long position;
    long length;
};

// Reads one token of the current dialect; answers 0 for an empty one.
long readOneNew(char *token, Cursor &in, t_atom *atom, long flags)
{
    in.position = skipSpace(in.text, in.position, in.length);
    if (in.position >= in.length)
        return 0;
    char first = in.text[in.position];
    if (isSeparator(first, flags)) {
        ++in.position;
        setSeparator(first, token, atom);
        return 1;
    }
    long n = 0;
    bool quoting = false;
    bool quoted = false;
    while (in.position < in.length && n < tokenLimit) {
        char c = in.text[in.position];
        if (c == '\\') {
            if (++in.position < in.length) {
                if (in.text[in.position] != '\0')
                    token[n++] = in.text[in.position];
                ++in.position;
            }
            continue;
        }
        if (c == '"') {
            ++in.position;
            quoting = !quoting;
            quoted = quoted || !quoting;
            continue;
        }
        if (!quoting && (isSpace(c) || isSeparator(c, flags)))
            break;
        ++in.position;
        if (c != '\0')
            token[n++] = c;
    }
    token[n] = '\0';
    if (quoted) {
        setSymbol(token, atom);
        return 1;
    }
    if (n == 0)
        return 0;
    classifyToken(token, n, first == '$', atom);
    return 1;
}

// The older dialect keeps the quote marks of a quoted stretch without white space; they are
// put back around the stretch when its closing mark arrives.
void closeOldQuote(char *token, long &n, long openedAt, bool sawSpace)
{
    if (sawSpace || n + 2 > tokenLimit)
        return;
    std::memmove(token + openedAt + 1, token + openedAt, static_cast<size_t>(n - openedAt));
    token[openedAt] = '"';
    token[n + 1] = '"';
    n += 2;
}

long readOneOld(char *token, Cursor &in, t_atom *atom)
{
    in.position = skipSpace(in.text, in.position, in.length);
    if (in.position >= in.length)
        return 0;
    char first = in.text[in.position];
    if (first == ';' || first == ',') {
        ++in.position;
        setSeparator(first, token, atom);
        return 1;
    }
    long n = 0;
    bool quoting = false;
    bool sawSpace = false;
    long openedAt = 0;
    while (in.position < in.length && n < tokenLimit) {
        char c = in.text[in.position];
        if (c == '\\') {
            if (++in.position < in.length) {
                if (in.text[in.position] != '\0')
                    token[n++] = in.text[in.position];
                ++in.position;
            }
            continue;
        }
        if (c == ';' || c == ',')
            break;
        if (c == '"') {
            ++in.position;
            if (quoting)
                closeOldQuote(token, n, openedAt, sawSpace);
            else {
                openedAt = n;
                sawSpace = false;
            }
            quoting = !quoting;
            continue;
        }
        if (!quoting && isSpace(c))
            break;
        if (quoting && isSpace(c))
            sawSpace = true;
        ++in.position;
        if (c != '\0')
            token[n++] = c;
    }
    if (quoting && openedAt == n)
        token[n++] = ' ';
    token[n] = '\0';
    if (n == 0)
        return 0;
    classifyToken(token, n, first == '$', atom);
    return 1;
}

bool validArguments(const char *token, char **text, const long *position)
{
    return token && text && *text && position && *position >= 0;
}

// A token can come out empty before the end only in degenerate text (an escaped NUL byte);
// reading on keeps such a text from ending the atoms early. Every pass consumes text.
template <typename ReadOne>
long readUntilAtomOrEnd(char *token, char **text, long *position, long length, ReadOne readOne)
{
    if (!validArguments(token, text, position))
        return 0;
    token[0] = '\0';
    Cursor in{*text, *position, length};
    long found = 0;
    while (!found && in.position < in.length)
        found = readOne(in);
    *position = in.position;
    return found;
}

} // namespace

long readatom_new_flags(char *token, char **text, long *position, long length, t_atom *atom, long flags)
{
    if (!atom)
        return 0;
    return readUntilAtomOrEnd(token, text, position, length,
                              [&](Cursor &in) { return readOneNew(token, in, atom, flags); });
}

long readatom_old(char *token, char **text, long *position, long length, t_atom *atom)
{
    if (!atom)
        return 0;
    return readUntilAtomOrEnd(token, text, position, length, [&](Cursor &in) { return readOneOld(token, in, atom); });
}

long readatom_flags(char *token, char **text, long *position, long length, t_atom *atom, long flags)
{
    if (oldDialect.load(std::memory_order_relaxed))
        return readatom_old(token, text, position, length, atom);
    return readatom_new_flags(token, text, position, length, atom, flags);
}

long readatom(char *token, char **text, long *position, long length, t_atom *atom)
{
    return readatom_flags(token, text, position, length, atom, 0);
}

long cmdlex_setoldreadatom(long flag)
{
    return oldDialect.exchange(flag != 0, std::memory_order_relaxed) ? 1 : 0;
}

namespace zov {

namespace {

// Made on a thread's first read, so that threads that never tokenize carry no buffer.
thread_local std::unique_ptr<char[]> t_token;
thread_local bool t_tokenTaken = false;

} // namespace

TokenBuffer::TokenBuffer() : token_(nullptr), own_(t_tokenTaken)
{
    if (own_) {
        token_ = new char[ATOMTEXT_TOKEN_SIZE];
        return;
    }
    if (!t_token)
        t_token.reset(new char[ATOMTEXT_TOKEN_SIZE]);
    token_ = t_token.get();
    t_tokenTaken = true;
}

TokenBuffer::~TokenBuffer()
{
    if (own_)
        delete[] token_;
    else
        t_tokenTaken = false;
}

namespace {

// Calls each(atom) for the atoms of the text until it answers false; answers whether the
// whole text was read.
template <typename Each>
bool readAll(std::string_view text, long flags, Each each)
{
    TokenBuffer token;
    char *start = const_cast<char *>(text.data());
    long position = 0;
    long length = static_cast<long>(text.size());
    t_atom atom;
    while (readatom_flags(token.get(), &start, &position, length, &atom, flags)) {
        if (!each(atom))
            return false;
    }
    return true;
}

} // namespace

void textToAtoms(std::string_view text, std::vector<t_atom> &atoms, long flags)
{
    readAll(text, flags, [&](const t_atom &atom) {
        atoms.push_back(atom);
        return true;
    });
}

long textToAtoms(std::string_view text, t_atom *atoms, long capacity, bool *complete)
{
    long count = 0;
    bool whole = readAll(text, 0, [&](const t_atom &atom) {
        if (count >= capacity)
            return false;
        atoms[count++] = atom;
        return true;
    });
    if (complete)
        *complete = whole;
    return count;
}

} // namespace zov

t_zov_err text_toatoms(const char *text, short *count, t_atom *atoms)
{
    if (!text || !count || !atoms)
        return ZOV_ERR_INVALID_PTR;
    long capacity = *count > 0 ? *count : largestShortCount;
    bool complete = true;
    long written = zov::textToAtoms(std::string_view(text), atoms, capacity, &complete);
    *count = static_cast<short>(written);
    if (!complete) {
        error("text_toatoms: text holds more than %ld atoms, the rest is left out", capacity);
        return ZOV_ERR_GENERIC;
    }
    return ZOV_ERR_NONE;
}

t_zov_err textToAtoms(const char *text, short *count, t_atom *atoms)
{
    return text_toatoms(text, count, atoms);
}

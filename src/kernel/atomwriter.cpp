/* Atoms written as text: the escaping and quoting that make a symbol read back as the same
   symbol, the float tidy that writes 2.299999 as 2.3, the plain form of atoms_totext and the
   short diagnostics texts. Floats go through std::to_chars, which ignores the C locale. */
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "kernel/atomnumber.h"
#include "kernel/atomtext.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

constexpr std::size_t workLimit = ATOMTEXT_WORK_SIZE - 1;
constexpr std::size_t quotedLimit = ATOMTEXT_WORK_SIZE - 2;

void appendInteger(std::string &out, t_atom_long value)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendFixed(std::string &out, double value, int decimals)
{
    char digits[400]; // the largest double with six decimals takes 316 characters
    auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals).ptr;
    out.append(digits, end);
}

std::string_view symbolText(const t_symbol *s)
{
    return s && s->s_name ? std::string_view(s->s_name) : std::string_view();
}

std::string_view objectClassText(t_object *x)
{
    return x ? symbolText(object_classname(x)) : std::string_view("NULL");
}

bool needsSlash(char c, long flags)
{
    return c == '"' || c == '\\' || (c == ';' && !(flags & SLASH_KEEP_SEMICOLON)) ||
           (c == ',' && !(flags & SLASH_KEEP_COMMA));
}

// The escaped text, cut at limit bytes without leaving half an escape at the end. Answers
// false when the text needs no escaping (out is then untouched). A leading "$" and digit 1-9
// gets a backslash so that it reads back as a symbol, not a dollar; the characters after it
// are escaped too, or a quote mark or semicolon in such a name would break the text apart.
bool slashText(std::string &out, std::string_view text, long flags, std::size_t limit)
{
    bool dollar = text.size() >= 2 && text[0] == '$' && text[1] >= '1' && text[1] <= '9';
    bool any = dollar;
    for (char c : text)
        any = any || needsSlash(c, flags);
    if (!any)
        return false;
    std::size_t start = out.size();
    if (dollar)
        out += '\\';
    for (char c : text) {
        std::size_t need = needsSlash(c, flags) ? 2 : 1;
        if (out.size() - start + need > limit)
            break;
        if (need == 2)
            out += '\\';
        out += c;
    }
    return true;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An optional minus, then decimal digits with at most one point among them, at least one digit.
bool looksDecimal(std::string_view text)
{
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    int points = 0;
    bool digit = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i]))
            digit = true;
        else if (text[i] == '.' && points == 0)
            ++points;
        else
            return false;
    }
    return digit;
}

bool wantsQuotes(std::string_view text)
{
    return text.find(' ') != std::string_view::npos || looksDecimal(text);
}

// Inside quotes only the escapes before a quote mark or a backslash matter.
std::string quotedForm(std::string_view text)
{
    std::string out = "\"";
    const std::size_t contentLimit = quotedLimit - 2;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view piece = text.substr(i, 1);
        if (text[i] == '\\') {
            if (++i >= text.size())
                break;
            bool kept = text[i] == '"' || text[i] == '\\';
            piece = kept ? text.substr(i - 1, 2) : text.substr(i, 1);
        }
        if (out.size() - 1 + piece.size() > contentLimit)
            break;
        out.append(piece);
    }
    out += '"';
    return out;
}

// Symbols that requote leaves bare but that would read back as something else: the empty
// symbol, which would vanish, one holding a tab or a line break, which would split, and
// hexadecimal numbers such as 0x1F.
bool readsBackAsOther(std::string_view written)
{
    if (written.empty() || written.find_first_of("\t\n\v\f\r") != std::string_view::npos)
        return true;
    t_atom probe;
    return written.size() > 2 && written[0] == '0' && written[1] == 'x' && zov::readNumberToken(written, &probe);
}

// Most names are plain words: nothing to escape or quote, checked in one pass.
bool writesBare(std::string_view text, long flags)
{
    if (text.empty() || text[0] == '$' || text[0] == '-' || text[0] == '.' || isDigit(text[0]))
        return false;
    for (char c : text) {
        if (needsSlash(c, flags) || c == ' ' || (c >= '\t' && c <= '\r'))
            return false;
    }
    return true;
}

void writeSymbol(std::string &out, const t_symbol *s, long flags)
{
    std::string_view text = symbolText(s);
    if (writesBare(text, flags)) {
        out.append(text);
        return;
    }
    std::string slashed;
    if (slashText(slashed, text, flags, workLimit))
        text = slashed;
    if (wantsQuotes(text) || readsBackAsOther(text))
        out += quotedForm(text);
    else
        out.append(text);
}

void writeDollarSymbol(std::string &out, const t_symbol *s, long flags)
{
    out += '$';
    std::string_view text = symbolText(s);
    if (!slashText(out, text, flags, workLimit))
        out.append(text);
}

// The magnitude of a decimal integer text plus one; "-2" becomes "-3", "99" becomes "100".
std::string incrementintegerpart(std::string_view integer)
{
    std::string out(integer);
    std::size_t first = !out.empty() && out[0] == '-' ? 1 : 0;
    std::size_t i = out.size();
    while (i > first) {
        --i;
        if (out[i] != '9') {
            ++out[i];
            return out;
        }
        out[i] = '0';
    }
    out.insert(first, 1, '1');
    return out;
}

bool integerPartAtLeastTwo(std::string_view integer)
{
    std::size_t i = !integer.empty() && integer[0] == '-' ? 1 : 0;
    while (i < integer.size() && integer[i] == '0')
        ++i;
    std::size_t significant = integer.size() - i;
    return significant > 1 || (significant == 1 && integer[i] >= '2');
}

// The tidy of a fraction of five or more digits: repeating nines round up, a run of zeros
// ends it. Answers the new text.
std::string correctfloat(std::string_view integer, std::string_view fraction)
{
    int d0 = fraction[0] - '0', d1 = fraction[1] - '0', d2 = fraction[2] - '0', d3 = fraction[3] - '0';
    std::string whole(integer);
    whole += '.';
    if (d1 == 9 && d2 == 9) {
        if (d0 == 9)
            return incrementintegerpart(integer) + ".";
        return whole + static_cast<char>('0' + d0 + 1);
    }
    if (d2 == 9 && (d3 == 8 || d3 == 9))
        return whole + static_cast<char>('0' + d0) + static_cast<char>('0' + d1 + 1);
    if (d2 == 0 && d3 == 0) {
        if (d1 != 0)
            return whole + static_cast<char>('0' + d0) + static_cast<char>('0' + d1);
        return d0 != 0 ? whole + static_cast<char>('0' + d0) : whole;
    }
    if (d1 == 0 && d2 == 0)
        return d0 != 0 ? whole + static_cast<char>('0' + d0) : whole;
    return whole.append(fraction);
}

// Trailing zeros go (the point stays); then the tidy, for values of magnitude two or more.
std::string tidyFloatText(std::string_view text)
{
    std::size_t point = text.rfind('.');
    if (point == std::string_view::npos)
        return std::string(text);
    std::size_t end = text.size();
    while (end > point + 1 && text[end - 1] == '0')
        --end;
    std::string_view integer = text.substr(0, point);
    std::string_view fraction = text.substr(point + 1, end - point - 1);
    bool allDigits = true;
    for (char c : fraction)
        allDigits = allDigits && isDigit(c);
    if (fraction.size() < 5 || !allDigits || !integerPartAtLeastTwo(integer))
        return std::string(text.substr(0, end));
    return correctfloat(integer, fraction);
}

void cutInto(char *buffer, std::size_t size, std::string_view text)
{
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The per-thread buffers of atom_string and attostr: a console line posted from the timer
// thread must not be garbled by one posted from the main thread.
thread_local char atomStringBuffer[ATOMTEXT_WORK_SIZE];
thread_local char attostrBuffer[ATOMTEXT_WORK_SIZE];

void appendDiagnostic(std::string &out, long type, const union word &value, bool floatsToo)
{
    switch (type) {
    case ATOM_LONG:
        appendInteger(out, value.w_long);
        break;
    case ATOM_FLOAT:
        if (floatsToo)
            appendFixed(out, value.w_float, 2);
        else
            out += '?';
        break;
    case ATOM_SYMBOL:
        out.append(symbolText(value.w_sym));
        break;
    case ATOM_OBJECT:
        out.append(objectClassText(value.w_obj));
        break;
    case ATOM_DOLLAR:
        out += '$';
        appendInteger(out, value.w_long);
        break;
    case ATOM_DOLLARSYM:
        out += '$';
        out.append(symbolText(value.w_sym));
        break;
    case ATOM_SEMICOLON:
        out += ';';
        break;
    case ATOM_COMMA:
        out += ',';
        break;
    case ATOM_NONE:
        out += "(end)";
        break;
    default:
        out += '?';
        break;
    }
}

} // namespace

namespace zov {

void writeAtom(std::string &out, const t_atom &atom, long flags)
{
    switch (atom.a_type) {
    case ATOM_LONG:
        appendInteger(out, atom.a_w.w_long);
        break;
    case ATOM_FLOAT: {
        std::string text;
        appendFixed(text, atom.a_w.w_float, 6);
        out += tidyFloatText(text);
        break;
    }
    case ATOM_SYMBOL:
        writeSymbol(out, atom.a_w.w_sym, flags);
        break;
    case ATOM_DOLLAR:
        out += '$';
        appendInteger(out, atom.a_w.w_long);
        break;
    case ATOM_DOLLARSYM:
        writeDollarSymbol(out, atom.a_w.w_sym, flags);
        break;
    case ATOM_OBJECT:
        out += '(';
        out.append(objectClassText(atom.a_w.w_obj));
        out += ')';
        break;
    case ATOM_SEMICOLON:
        out += ";\r";
        break;
    case ATOM_COMMA:
        out += ',';
        break;
    default:
        out += "???";
        break;
    }
}

void writeListAtom(std::string &out, const t_atom &atom, long flags)
{
    bool separator = atom.a_type == ATOM_SEMICOLON || atom.a_type == ATOM_COMMA;
    bool afterSemicolon = out.size() >= 2 && out[out.size() - 2] == ';' && out.back() == '\r';
    if (!out.empty() && !separator && !afterSemicolon)
        out += ' ';
    writeAtom(out, atom, flags);
}

bool appendSlashed(std::string &out, std::string_view text, long flags)
{
    return slashText(out, text, flags, workLimit);
}

void appendPlainAtom(std::string &out, const t_atom &atom)
{
    switch (atom.a_type) {
    case ATOM_LONG:
        appendInteger(out, atom.a_w.w_long);
        break;
    case ATOM_FLOAT:
        appendFixed(out, atom.a_w.w_float, 6);
        break;
    case ATOM_SYMBOL:
        out.append(symbolText(atom.a_w.w_sym));
        break;
    case ATOM_OBJECT:
        out.append(objectClassText(atom.a_w.w_obj));
        break;
    case ATOM_DOLLAR:
        out += '$';
        appendInteger(out, atom.a_w.w_long);
        break;
    case ATOM_DOLLARSYM:
        out += '$';
        out.append(symbolText(atom.a_w.w_sym));
        break;
    default:
        break;
    }
}

void appendAtomString(std::string &out, const t_atom &atom)
{
    appendDiagnostic(out, atom.a_type, atom.a_w, true);
}

long atomsToText(char *text, std::size_t size, long count, const t_atom *atoms)
{
    if (!text || size == 0)
        return 0;
    std::string out;
    for (long i = 0; atoms && i < count; ++i) {
        std::string one;
        appendPlainAtom(one, atoms[i]);
        if (one.empty() && atoms[i].a_type != ATOM_SYMBOL)
            continue;
        one += ' ';
        out.append(one, 0, workLimit);
        if (out.size() >= size - 1)
            break;
    }
    cutInto(text, size, out);
    long written = static_cast<long>(std::strlen(text));
    if (written > 0 && text[written - 1] == ' ')
        text[written - 1] = '\0';
    return written;
}

} // namespace zov

void appendatom(const t_atom *atom, char *text)
{
    if (!atom || !text || atom->a_type < ATOM_LONG || atom->a_type > ATOM_DOLLARSYM)
        return;
    std::string one;
    zov::appendPlainAtom(one, *atom);
    if (one.empty() && atom->a_type != ATOM_SYMBOL)
        return;
    one += ' ';
    std::size_t n = std::min(one.size(), workLimit);
    char *end = text + std::strlen(text);
    std::memcpy(end, one.data(), n);
    end[n] = '\0';
}

long atoms_totext(char *text, long count, const t_atom *atoms)
{
    if (!text)
        return 0;
    text[0] = '\0';
    if (!atoms)
        return 0;
    char *end = text;
    for (long i = 0; i < count; ++i) {
        appendatom(&atoms[i], end);
        end += std::strlen(end);
    }
    long length = static_cast<long>(end - text);
    if (length > 0 && text[length - 1] == ' ')
        text[length - 1] = '\0';
    return length;
}

char *atom_string(const t_atom *atom)
{
    std::string out;
    if (atom)
        zov::appendAtomString(out, *atom);
    else
        out = "?";
    cutInto(atomStringBuffer, sizeof atomStringBuffer, out);
    return atomStringBuffer;
}

char *attostr(long type, const union word *value)
{
    std::string out;
    union word none{};
    appendDiagnostic(out, type, value ? *value : none, false);
    cutInto(attostrBuffer, sizeof attostrBuffer, out);
    return attostrBuffer;
}

long slash(char *out, const char *text)
{
    return slash_flags(out, text, 0);
}

long slash_flags(char *out, const char *text, long flags)
{
    if (!out)
        return 0;
    std::string escaped;
    bool changed = text && slashText(escaped, text, flags, workLimit);
    cutInto(out, ATOMTEXT_WORK_SIZE, escaped);
    return changed ? 1 : 0;
}

void unslash(t_symbol **s)
{
    if (!s || !*s || !(*s)->s_name || !std::strchr((*s)->s_name, '\\'))
        return;
    std::string out;
    for (const char *p = (*s)->s_name; *p; ++p) {
        if (*p == '\\' && !*++p)
            break;
        out += *p;
    }
    *s = gensym(out.c_str());
}

void requote(char *text)
{
    if (!text || !wantsQuotes(text))
        return;
    std::string quoted = quotedForm(text);
    cutInto(text, ATOMTEXT_WORK_SIZE, quoted);
}

void eatzeros(char *text)
{
    if (!text)
        return;
    std::string tidy = tidyFloatText(text);
    cutInto(text, tidy.size() + 1, tidy);
}

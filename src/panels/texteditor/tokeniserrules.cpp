/*
 * Reads names, numbers, strings, comments and operators from a code document through an iterator
 * that the caller passes along. The readers peek at the next character to choose and then advance
 * over what they take, so the iterator carries the progress. A result of -1 from the symbol or
 * stray reader means nothing was taken and another reader can try. Names are read into a
 * fixed-size ReadName, which the keyword tables and function lists then look up.
 */
#include "panels/texteditor/tokeniserrules.h"

#include <cstring>

#include <unicode/uchar.h>

namespace zov::texteditor {

bool ReadName::equals(const char *ascii) const
{
    const int n = static_cast<int>(std::strlen(ascii));
    // Only the first kNameStored characters are held, so a longer name cannot be compared in full
    // and counts as different.
    if (n != length || n > kNameStored)
        return false;
    for (int i = 0; i < n; ++i)
        if (text[i] != static_cast<juce::juce_wchar>(static_cast<unsigned char>(ascii[i])))
            return false;
    return true;
}

KeywordTable::KeywordTable(std::initializer_list<const char *> words)
{
    for (const char *w : words) {
        const auto n = std::strlen(w);
        // Length 4 goes to table 2, length 9 to table 5. Words of one character or more than 16
        // are dropped, matching the early return in contains. The pointers are stored without
        // copying, so the words must outlive the table, as string literals do.
        if (n >= 2 && n <= 6)
            byLength_[n - 2].push_back(w);
        else if (n >= 7 && n <= static_cast<size_t>(kLongestKeyword))
            byLength_[5].push_back(w);
    }
}

bool KeywordTable::contains(const ReadName &name) const
{
    if (name.length < 2 || name.length > kLongestKeyword)
        return false;
    // This must pick the same table as the constructor does for that length.
    const auto &table = byLength_[name.length <= 6 ? name.length - 2 : 5];
    for (const char *w : table)
        if (name.equals(w))
            return true;
    return false;
}

void FunctionLists::add(const juce::String &name, bool toSecond)
{
    (toSecond ? second : core).addIfNotAlreadyThere(name);
}

namespace {

bool listHolds(const juce::StringArray &list, const ReadName &name)
{
    for (const auto &entry : list) {
        auto p = entry.getCharPointer();
        int i = 0;
        // An entry shorter than the name yields its final zero, which differs from the name's
        // character and ends the loop before it runs past the entry. An entry that is longer fails
        // the isEmpty test: "abs" does not match the name "ab".
        for (; i < name.length; ++i)
            if (p.getAndAdvance() != name.text[i])
                break;
        if (i == name.length && p.isEmpty())
            return true;
    }
    return false;
}

} // namespace

int FunctionLists::typeOf(const ReadName &name) const
{
    // Besides setting the limit, this keeps listHolds within the stored characters. A name present
    // in both lists counts as a core function.
    if (name.length > kLongestKeyword)
        return -1;
    if (listHolds(core, name))
        return tokenCoreFunction;
    if (listHolds(second, name))
        return tokenUserFunction;
    return -1;
}

/* Letters of any script, whatever the process's locale (the C library's answer depends on it). */
bool isLetter(juce::juce_wchar c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_isalpha(static_cast<UChar32>(c)) != 0;
}

bool isNameStart(juce::juce_wchar c) { return isLetter(c) || c == '@' || c == '_'; }

bool isNameChar(juce::juce_wchar c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

ReadName readName(juce::CodeDocument::Iterator &source)
{
    ReadName name;
    while (isNameChar(source.peekNextChar())) {
        const juce::juce_wchar c = source.nextChar();
        // Characters past the array are still taken and counted: a name of 20 letters stores 18
        // and has length 20, which the lookups then reject.
        if (name.length < kNameStored)
            name.text[name.length] = c;
        ++name.length;
    }
    return name;
}

namespace {

bool isDecimal(juce::juce_wchar c) { return c >= '0' && c <= '9'; }
bool isOctal(juce::juce_wchar c) { return c >= '0' && c <= '7'; }
bool isHex(juce::juce_wchar c) { return isDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int skipDigits(juce::CodeDocument::Iterator &source, bool (*digit)(juce::juce_wchar))
{
    int n = 0;
    while (digit(source.peekNextChar())) {
        source.skip();
        ++n;
    }
    return n;
}

// Succeeds only with a point, an exponent or an f suffix: "1.5", "2e-3" and "3f" are floats, while
// "12" is left to the integer readers. A failure can leave the iterator advanced, so the caller
// must restore it.
bool parseFloat(juce::CodeDocument::Iterator &source)
{
    int digits = skipDigits(source, isDecimal);
    bool point = false, exponent = false;
    if (source.peekNextChar() == '.') {
        source.skip();
        point = true;
        digits += skipDigits(source, isDecimal);
    }
    if (digits == 0)
        return false;
    const juce::juce_wchar e = source.peekNextChar();
    if (e == 'e' || e == 'E') {
        source.skip();
        const juce::juce_wchar sign = source.peekNextChar();
        if (sign == '+' || sign == '-')
            source.skip();
        if (skipDigits(source, isDecimal) == 0)
            return false;
        exponent = true;
    }
    const juce::juce_wchar f = source.peekNextChar();
    if (f == 'f' || f == 'F') {
        source.skip();
        return true;
    }
    return point || exponent;
}

bool parseHex(juce::CodeDocument::Iterator &source)
{
    if (source.nextChar() != '0')
        return false;
    const juce::juce_wchar x = source.nextChar();
    if (x != 'x' && x != 'X')
        return false;
    return skipDigits(source, isHex) > 0 && skipNumberSuffix(source);
}

bool parseOctal(juce::CodeDocument::Iterator &source)
{
    // A lone "0" is not octal, because an octal digit must follow; parseDecimal takes it.
    if (source.nextChar() != '0' || !isOctal(source.peekNextChar()))
        return false;
    skipDigits(source, isOctal);
    return skipNumberSuffix(source);
}

bool parseDecimal(juce::CodeDocument::Iterator &source)
{
    return skipDigits(source, isDecimal) > 0 && skipNumberSuffix(source);
}

} // namespace

// "10L" stands; "12ab" does not, because a letter follows the digits.
bool skipNumberSuffix(juce::CodeDocument::Iterator &source)
{
    const juce::juce_wchar c = source.peekNextChar();
    if (c == 'l' || c == 'L' || c == 'u' || c == 'U')
        source.skip();
    const juce::juce_wchar next = source.peekNextChar();
    return !isLetter(next) && !(next >= '0' && next <= '9');
}

int parseNumber(juce::CodeDocument::Iterator &source)
{
    // The attempts consume text even when they fail, so each starts again from this copy. The
    // float must come first: parseDecimal would accept the "3" of "3.5" and stop at the point.
    const juce::CodeDocument::Iterator start = source;
    if (parseFloat(source))
        return tokenFloat;
    source = start;
    if (parseHex(source))
        return tokenInteger;
    source = start;
    if (parseOctal(source))
        return tokenInteger;
    source = start;
    if (parseDecimal(source))
        return tokenInteger;
    source = start;
    return 0;
}

int readNumberOrStray(juce::CodeDocument::Iterator &source)
{
    const juce::juce_wchar c = source.peekNextChar();
    // In "7up" no number stands, so the 7 alone is taken as an error and "up" is left to be read
    // as a name.
    if (c >= '0' && c <= '9')
        if (const int number = parseNumber(source))
            return number;
    if (isNameStart(c))
        return -1;
    source.skip();
    return tokenError;
}

void skipQuotedString(juce::CodeDocument::Iterator &source)
{
    const juce::juce_wchar quote = source.nextChar();
    for (;;) {
        const juce::juce_wchar c = source.nextChar();
        // nextChar gives 0 at the end of the text, which ends an unclosed string. Line breaks do
        // not end it.
        if (c == 0 || c == quote)
            return;
        if (c == '\\')
            source.skip();
    }
}

void skipBlockComment(juce::CodeDocument::Iterator &source)
{
    bool star = false;
    for (;;) {
        const juce::juce_wchar c = source.nextChar();
        if (c == 0 || (star && c == '/'))
            return;
        star = c == '*';
    }
}

bool skipIf(juce::CodeDocument::Iterator &source, juce::juce_wchar c)
{
    if (source.peekNextChar() != c)
        return false;
    source.skip();
    return true;
}

// Operators are read as long as possible by taking optional further characters one at a time.
int readCStyleSymbol(juce::CodeDocument::Iterator &source)
{
    const juce::juce_wchar c = source.peekNextChar();
    switch (c) {
    case '{': case '}': case '(': case ')': case '[': case ']':
        source.skip();
        return tokenBracket;
    case ',': case ':': case ';':
        source.skip();
        return tokenPunctuation;
    case '"': case '\'':
        skipQuotedString(source);
        return tokenString;
    case '/':
        source.skip();
        if (skipIf(source, '='))
            return tokenOperator;
        if (skipIf(source, '/')) {
            source.skipToEndOfLine();
            return tokenComment;
        }
        if (skipIf(source, '*')) {
            skipBlockComment(source);
            return tokenComment;
        }
        return tokenOperator;
    case '-': {
        source.skip();
        // A minus directly before a number becomes part of its token: "-3.5" is one float. When no
        // number follows, parseNumber puts the iterator back just after the minus, and "--" or
        // "-=" is tried.
        if (const int number = parseNumber(source))
            return number;
        if (!skipIf(source, '-'))
            skipIf(source, '=');
        return tokenOperator;
    }
    case '+':
        source.skip();
        if (!skipIf(source, '+'))
            skipIf(source, '=');
        return tokenOperator;
    case '!': case '%': case '*': case '=':
        source.skip();
        skipIf(source, '=');
        return tokenOperator;
    case '&': case '|': case '^':
        source.skip();
        // For '&' this takes "&=", "&&", "&&=" or the single character.
        if (!skipIf(source, '=') && skipIf(source, c))
            skipIf(source, '=');
        return tokenOperator;
    case '<': case '>':
        source.skip();
        if (!skipIf(source, '=') && skipIf(source, '<'))
            skipIf(source, '=');
        return tokenOperator;
    case '?': case '~':
        source.skip();
        return tokenOperator;
    case '.':
        // ".5" is a float. Otherwise the iterator is back on the dot, which is then taken as
        // punctuation.
        if (const int number = parseNumber(source))
            return number;
        source.skip();
        return tokenPunctuation;
    default:
        return -1;
    }
}

} // namespace zov::texteditor

/* What the three own tokenisers share: the token types, the number reading every language uses
   alike, names (letters of any script, digits, '@' and '_'), keyword tables looked up by the
   name's length only, and the two run-time function lists of each language. */
#ifndef ZOV_PANELS_TEXTEDITOR_TOKENISERRULES_H
#define ZOV_PANELS_TEXTEDITOR_TOKENISERRULES_H

#include <juce_gui_extra/juce_gui_extra.h>

#include <initializer_list>
#include <vector>

namespace zov::texteditor {

enum TokenType {
    tokenError = 0,
    tokenComment,
    tokenKeyword,
    tokenIdentifier,
    tokenInteger,
    tokenFloat,
    tokenString,
    tokenOperator,
    tokenBracket,
    tokenPunctuation,
    tokenCoreFunction,
    tokenUserFunction,
    tokenNamedConstant,
};

/* The longest name compared with keywords, constants and the function lists is 16 characters;
   longer names keep their first 18 for the tests and are never looked up. */
constexpr int kNameStored = 18;
constexpr int kLongestKeyword = 16;

/* A name read from the text: its length and its first kNameStored characters. */
struct ReadName {
    juce::juce_wchar text[kNameStored + 1] = {};
    int length = 0;
    bool equals(const char *ascii) const;
};

/* Keywords of one language: per length 2 to 6 a table, 7 to 16 one further table. */
class KeywordTable {
public:
    KeywordTable(std::initializer_list<const char *> words);
    bool contains(const ReadName &name) const;

private:
    std::vector<const char *> byLength_[6]; // [0..4] lengths 2..6, [5] lengths 7..16
};

/* The core and second function lists of one language (the names loadable code adds): filled
   and read on the main thread only (syntax_addtoken moves other threads' calls there). */
struct FunctionLists {
    juce::StringArray core, second;
    void add(const juce::String &name, bool toSecond);
    int typeOf(const ReadName &name) const; // tokenCoreFunction, tokenUserFunction or -1
};

bool isLetter(juce::juce_wchar c);
bool isNameStart(juce::juce_wchar c);
bool isNameChar(juce::juce_wchar c);
/* Reads the name starting at the iterator (its first character a name start). */
ReadName readName(juce::CodeDocument::Iterator &source);

/* The shared number rules: a float, hexadecimal, octal or decimal literal starting at the
   iterator, whose type comes back (tokenFloat or tokenInteger); 0 leaves the iterator where it
   was. A leading sign is the caller's. */
int parseNumber(juce::CodeDocument::Iterator &source);
/* One of l, L, u, U is taken; the number stands when no letter or digit follows. */
bool skipNumberSuffix(juce::CodeDocument::Iterator &source);

/* What a character that starts no symbol begins: a number (its type), a digit alone or a
   character that starts no name either (tokenError, taken), or a name (-1, nothing taken). */
int readNumberOrStray(juce::CodeDocument::Iterator &source);

/* A quoted string whose opening quote is next: to the same quote or the end of the text, a
   backslash taking the character after it. */
void skipQuotedString(juce::CodeDocument::Iterator &source);
/* After a slash-star: to the first star-slash, both taken, or the end of the text. */
void skipBlockComment(juce::CodeDocument::Iterator &source);
/* The next character is taken when it is `c`. */
bool skipIf(juce::CodeDocument::Iterator &source, juce::juce_wchar c);

/* The operators and brackets the expression language and JavaScript share (their first
   character next); -1 when the character starts none of them. */
int readCStyleSymbol(juce::CodeDocument::Iterator &source);

} // namespace zov::texteditor

#endif

/*
 * Splits Lua, JavaScript and expression-language text into tokens for the code editor. Each call
 * reads one token and returns its number, which is also the index of its name in the type-name
 * list and the value that selects its colour. The expression language and JavaScript share one
 * reader; Lua has its own, because of its long brackets, its "--" comments and its ".." operator.
 * A name is looked up among the keywords first and then in the language's two function lists,
 * which are file-wide and can grow while the program runs.
 */
#include "panels/texteditor/codetokenisers.h"

#include "panels/texteditor/syntaxcolours.h"

namespace zov::texteditor {

namespace {

const KeywordTable &exprKeywords()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and no order of static initialisation matters.
    static const KeywordTable table{
        "if", "do", "or", "in",
        "for", "xor", "and", "not", "out", "in1", "in2", "in3", "in4", "in5", "in6", "in7", "in8", "in9",
        "else", "out1", "out2", "out3", "out4", "out5", "out6", "out7", "out8", "out9",
        "in10", "in11", "in12", "in13", "in14", "in15", "in16", "in17", "in18", "in19",
        "out10", "out11", "out12", "out13", "out14", "out15", "out16", "out17", "out18", "out19",
        "while", "break",
        "return",
        "continue"};
    return table;
}

const KeywordTable &luaKeywords()
{
    static const KeywordTable table{
        "if", "do", "or", "in",
        "for", "and", "not", "end", "nil",
        "else", "true", "then",
        "while", "break", "false", "local", "until",
        "return", "repeat", "elseif",
        "function"};
    return table;
}

const KeywordTable &jsKeywords()
{
    static const KeywordTable table{
        "if", "do", "or", "in",
        "for", "int", "new", "try", "xor", "and", "var", "not",
        "void", "this", "true", "with", "else", "null", "enum", "case", "goto",
        "while", "bitor", "break", "catch", "class", "compl", "const", "false", "throw", "final", "or_eq",
        "return", "typeof", "and_eq", "bitand", "delete", "double", "extern", "friend", "inline",
        "not_eq", "public", "sizeof", "static", "switch", "xor_eq",
        "continue", "default", "instanceof", "private", "protected", "function", "volatile"};
    return table;
}

/* Expression language, Lua, JavaScript: the main thread's (syntax_addtoken). */
FunctionLists g_functionLists[3];

// Thirteen names, each in lower and in upper case, 26 in all. A mixed spelling such as "Pi" is not
// listed.
const char *const kNamedConstants[] = {
    "pi", "twopi", "halfpi", "invpi", "degtorad", "radtodeg", "e", "ln2", "ln10", "log10e", "log2e",
    "sqrt2", "sqrt1_2",
    "PI", "TWOPI", "HALFPI", "INVPI", "DEGTORAD", "RADTODEG", "E", "LN2", "LN10", "LOG10E", "LOG2E",
    "SQRT2", "SQRT1_2"};

juce::StringArray typeNames(const char *keyword, const char *core, const char *second, bool constants)
{
    // The order is fixed by the token numbers: getDefaultColourScheme takes the position of a name
    // here as its token type. With constants, the extra name comes last, at index 12, so the
    // others keep their places.
    juce::StringArray names{"Error", "Comment", keyword, "Identifier", "Integer literal", "Float literal",
                            "String literal", "Operator", "Bracket", "Punctuation", core, second};
    if (constants)
        names.add("Expr Named Constant");
    return names;
}

/* The expression language's and JavaScript's rule; constants only in the first. */
int readCStyleToken(juce::CodeDocument::Iterator &source, const KeywordTable &keywords,
                    const FunctionLists &functions, bool constants)
{
    source.skipWhitespace();
    const juce::juce_wchar c = source.peekNextChar();
    if (c == 0) {
        source.skip();
        return tokenError;
    }
    // Symbols are tried first, then numbers and stray characters, and what is left is read as a
    // name. A negative answer from either helper means that the next character was not its
    // business.
    const int symbol = readCStyleSymbol(source);
    if (symbol >= 0)
        return symbol;
    if (const int stray = readNumberOrStray(source); stray >= 0)
        return stray;
    const ReadName name = readName(source);
    // Worked out before the length test below, because "e" and "E" are constants but too short to
    // be looked up as keywords.
    const bool constant = constants && ExprTokeniser::isNamedConstant(name, name.length);
    // Names outside these lengths skip the function lists as well, so an added function name
    // longer than kLongestKeyword is not coloured.
    if (name.length < 2 || name.length > kLongestKeyword)
        return constant ? tokenNamedConstant : tokenIdentifier;
    // A keyword wins over a constant, and both win over an added function name.
    if (keywords.contains(name))
        return tokenKeyword;
    if (constant)
        return tokenNamedConstant;
    const int function = functions.typeOf(name);
    return function >= 0 ? function : tokenIdentifier;
}

/* After the opening bracket of a Lua long bracket: k '=' and a second bracket, or -1 (the
   '=' signs taken). */
int readLongBracketLevel(juce::CodeDocument::Iterator &source)
{
    // With the first bracket already taken, "==[" gives 2, a plain "[" gives 0, and "=x" gives -1
    // with the "=" used up.
    int level = 0;
    while (skipIf(source, '='))
        ++level;
    return skipIf(source, '[') ? level : -1;
}

/* To a ']' with exactly `level` '=' and a ']' (all taken), or the end of the text. A ']' that
   ends a wrong count may open the real closer, so it is not taken. */
void skipLongBracketBody(juce::CodeDocument::Iterator &source, int level)
{
    for (;;) {
        const juce::juce_wchar c = source.nextChar();
        if (c == 0)
            return;
        if (c != ']')
            continue;
        // For level 1 and the text "]]=]", the first ']' counts 0 signs and is passed over; the
        // second counts 1, finds the last ']' and ends the body.
        int count = 0;
        while (skipIf(source, '='))
            ++count;
        // The count is compared first, so that a ']' after a wrong count stays unread and starts
        // the next round.
        if (count == level && skipIf(source, ']'))
            return;
    }
}

} // namespace

juce::Colour OwnCodeTokeniser::getDefaultColour(int tokenType) const { return syntax_getcolor(tokenType); }

juce::CodeEditorComponent::ColourScheme OwnCodeTokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme scheme;
    const juce::StringArray names = getTokenTypes();
    // The loop index serves as the token type, which holds only while getTokenTypes lists its
    // names in token order.
    for (int i = 0; i < names.size(); ++i)
        scheme.set(names[i], getDefaultColour(i));
    return scheme;
}

bool ExprTokeniser::isReservedKeyword(const ReadName &name) { return exprKeywords().contains(name); }

bool ExprTokeniser::isNamedConstant(const ReadName &name, int length)
{
    // The longest constants, "degtorad" and "radtodeg", have 8 characters. The lower bound keeps
    // an empty name from being read at its first character.
    if (length > 8 || length < 1)
        return false;
    for (const char *constant : kNamedConstants) {
        if (static_cast<juce::juce_wchar>(constant[0]) != name.text[0])
            continue;
        // A one-letter name is settled at the first constant that shares its letter: "p" meets
        // "pi" and is refused, "e" is accepted.
        if (length == 1)
            return name.text[0] == 'e' || name.text[0] == 'E';
        if (name.equals(constant))
            return true;
    }
    return false;
}

FunctionLists &ExprTokeniser::functions() { return g_functionLists[0]; }

bool LuaTokeniser::isReservedKeyword(const ReadName &name) { return luaKeywords().contains(name); }

FunctionLists &LuaTokeniser::functions() { return g_functionLists[1]; }

bool JSTokeniser::isReservedKeyword(const ReadName &name) { return jsKeywords().contains(name); }

FunctionLists &JSTokeniser::functions() { return g_functionLists[2]; }

int ExprCodeTokeniser::readNextToken(juce::CodeDocument::Iterator &source)
{
    return readCStyleToken(source, exprKeywords(), ExprTokeniser::functions(), true);
}

juce::StringArray ExprCodeTokeniser::getTokenTypes() const
{
    return typeNames("Expr keyword", "Expr Core Function", "Expr User Function", true);
}

// The list belongs to the language and not to one tokeniser object, so an added name counts for
// every editor that uses this language.
void ExprCodeTokeniser::addFunctionName(const juce::String &name, bool second) { ExprTokeniser::functions().add(name, second); }

int JSCodeTokeniser::readNextToken(juce::CodeDocument::Iterator &source)
{
    return readCStyleToken(source, jsKeywords(), JSTokeniser::functions(), false);
}

juce::StringArray JSCodeTokeniser::getTokenTypes() const
{
    return typeNames("C++ keyword", "JS Core Function", "Zov JS Object Function", false);
}

void JSCodeTokeniser::addFunctionName(const juce::String &name, bool second) { JSTokeniser::functions().add(name, second); }

int LuaCodeTokeniser::readNextToken(juce::CodeDocument::Iterator &source)
{
    source.skipWhitespace();
    const juce::juce_wchar c = source.peekNextChar();
    switch (c) {
    case 0:
        source.skip();
        return tokenError;
    case '{': case '}': case '(': case ')': case ']':
        source.skip();
        return tokenBracket;
    case '[': {
        source.skip();
        const juce::juce_wchar next = source.peekNextChar();
        // A '[' opens a long string only before another '[' or a '='; otherwise it is an index or
        // table bracket, as in "t[1]".
        if (next != '[' && next != '=')
            return tokenBracket;
        if (next == '[') {
            source.skip();
            skipLongBracketBody(source, 0);
            return tokenString;
        }
        // "[==[" opens a string that only "]==]" closes. A '=' run without a second bracket is an
        // error token.
        const int level = readLongBracketLevel(source);
        if (level < 0)
            return tokenError;
        skipLongBracketBody(source, level);
        return tokenString;
    }
    case '"': case '\'':
        skipQuotedString(source);
        return tokenString;
    case '#': case '%': case '*': case '+': case '/': case '^':
        source.skip();
        return tokenOperator;
    case '-': {
        source.skip();
        // The number is tried right after the minus, so "-5" becomes one literal token. Zero from
        // parseNumber means that no number was found.
        if (const int number = parseNumber(source))
            return number;
        if (!skipIf(source, '-'))
            return tokenOperator;
        // "--[[" and "--[=[" open a comment that may span lines. When the bracket is incomplete,
        // as in "--[x", the comment ends with its line.
        if (skipIf(source, '[')) {
            const int level = readLongBracketLevel(source);
            if (level >= 0) {
                skipLongBracketBody(source, level);
                return tokenComment;
            }
        }
        source.skipToEndOfLine();
        return tokenComment;
    }
    case '.': {
        // The number comes first so that ".5" is a literal. After that one dot is punctuation,
        // ".." is the joining operator, and "..." is punctuation again.
        if (const int number = parseNumber(source))
            return number;
        source.skip();
        if (!skipIf(source, '.'))
            return tokenPunctuation;
        return skipIf(source, '.') ? tokenPunctuation : tokenOperator;
    }
    case '<': case '=': case '>':
        source.skip();
        skipIf(source, '=');
        return tokenOperator;
    case '~':
        source.skip();
        // Lua writes "not equal" as "~=", so the pair is one operator here and a '~' by itself is
        // an error token.
        return skipIf(source, '=') ? tokenOperator : tokenError;
    case ',': case ':': case ';':
        source.skip();
        return tokenPunctuation;
    default:
        break;
    }
    if (const int stray = readNumberOrStray(source); stray >= 0)
        return stray;
    const ReadName name = readName(source);
    if (name.length < 2 || name.length > kLongestKeyword)
        return tokenIdentifier;
    if (luaKeywords().contains(name))
        return tokenKeyword;
    // Reached only by names that are not keywords; a negative type means that the name is in
    // neither list.
    const int function = LuaTokeniser::functions().typeOf(name);
    return function >= 0 ? function : tokenIdentifier;
}

juce::StringArray LuaCodeTokeniser::getTokenTypes() const
{
    return typeNames("Lua keyword", "Lua Core Function", "Lua User Function", false);
}

void LuaCodeTokeniser::addFunctionName(const juce::String &name, bool second) { LuaTokeniser::functions().add(name, second); }

} // namespace zov::texteditor

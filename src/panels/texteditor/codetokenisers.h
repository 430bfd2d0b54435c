/* The program's own tokenisers, for the expression language of the code-generating extension,
   Lua and JavaScript: stateless, one token a call, coloured through syntax_getcolor. Each
   language also colours the names loadable code adds to its two function lists
   (syntax_addtoken). */
#ifndef ZOV_PANELS_TEXTEDITOR_CODETOKENISERS_H
#define ZOV_PANELS_TEXTEDITOR_CODETOKENISERS_H

#include "panels/texteditor/tokeniserrules.h"

namespace zov::texteditor {

/* The expression language's shared routines. */
struct ExprTokeniser {
    static int parseNumber(juce::CodeDocument::Iterator &source) { return texteditor::parseNumber(source); }
    static bool skipNumberSuffix(juce::CodeDocument::Iterator &source) { return texteditor::skipNumberSuffix(source); }
    static bool isReservedKeyword(const ReadName &name);
    /* Names of at most 8 characters: the 26 constants, of the one-letter names only e and E. */
    static bool isNamedConstant(const ReadName &name, int length);
    static FunctionLists &functions();
};

struct LuaTokeniser {
    static int parseNumber(juce::CodeDocument::Iterator &source) { return texteditor::parseNumber(source); }
    static bool skipNumberSuffix(juce::CodeDocument::Iterator &source) { return texteditor::skipNumberSuffix(source); }
    static bool isReservedKeyword(const ReadName &name);
    static FunctionLists &functions();
};

struct JSTokeniser {
    static int parseNumber(juce::CodeDocument::Iterator &source) { return texteditor::parseNumber(source); }
    static bool skipNumberSuffix(juce::CodeDocument::Iterator &source) { return texteditor::skipNumberSuffix(source); }
    static bool isReservedKeyword(const ReadName &name);
    static FunctionLists &functions();
};

/* The three share the colour table: a scheme of their type names, each coloured by
   syntax_getcolor. */
class OwnCodeTokeniser : public juce::CodeTokeniser {
public:
    virtual juce::StringArray getTokenTypes() const = 0;
    juce::Colour getDefaultColour(int tokenType) const;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

class ExprCodeTokeniser : public OwnCodeTokeniser {
public:
    int readNextToken(juce::CodeDocument::Iterator &source) override;
    juce::StringArray getTokenTypes() const override;
    static void addFunctionName(const juce::String &name, bool second);
};

class LuaCodeTokeniser : public OwnCodeTokeniser {
public:
    int readNextToken(juce::CodeDocument::Iterator &source) override;
    juce::StringArray getTokenTypes() const override;
    static void addFunctionName(const juce::String &name, bool second);
};

class JSCodeTokeniser : public OwnCodeTokeniser {
public:
    int readNextToken(juce::CodeDocument::Iterator &source) override;
    juce::StringArray getTokenTypes() const override;
    static void addFunctionName(const juce::String &name, bool second);
};

} // namespace zov::texteditor

#endif

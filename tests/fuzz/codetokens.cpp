/* Any bytes as the text of a code document (UTF-8 when valid, else each byte but NUL a character),
   read to its end by each own tokeniser. Checks: every token moves the reader on, the reader
   ends at the end of the text, and every type is one the tokeniser names. */
#include <cstddef>
#include <cstdint>

#include <juce_gui_extra/juce_gui_extra.h>

#include "fuzzcheck.h"
#include "panels/texteditor/codetokenisers.h"

namespace {

void readToEnd(zov::texteditor::OwnCodeTokeniser &tokeniser, const juce::CodeDocument &doc)
{
    const int types = tokeniser.getTokenTypes().size();
    juce::CodeDocument::Iterator it(doc);
    const int end = doc.getNumCharacters();
    for (;;) {
        juce::CodeDocument::Iterator ahead(it);
        ahead.skipWhitespace();
        if (ahead.isEOF())
            break;
        const int before = it.getPosition();
        const int type = tokeniser.readNextToken(it);
        ASSERT_GT(it.getPosition(), before);
        ASSERT_LE(it.getPosition(), end);
        ASSERT_GE(type, 0);
        ASSERT_LT(type, types);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    juce::String text;
    if (juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(size)))
        text = juce::String::fromUTF8(bytes, static_cast<int>(size));
    else
        for (size_t i = 0; i < size; ++i)
            if (data[i] != 0)
                text += static_cast<juce::juce_wchar>(data[i]);
    juce::CodeDocument doc;
    doc.replaceAllContent(text);
    zov::texteditor::ExprCodeTokeniser expr;
    zov::texteditor::LuaCodeTokeniser lua;
    zov::texteditor::JSCodeTokeniser js;
    readToEnd(expr, doc);
    readToEnd(lua, doc);
    readToEnd(js, doc);
    return 0;
}

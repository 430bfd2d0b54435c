/* Any bytes as the text of a code document (UTF-8 when valid, else each byte but NUL a character),
   read to its end by each own tokeniser; then the same bytes given to a hidden text editor by
   "settext" with no encoding. Checks: every token moves the reader on, the reader ends at the
   end of the text, and every type is one the tokeniser names; the editor holds valid UTF-8,
   the bytes themselves (to the first NUL) when they were valid UTF-8. Run it under Xvfb, as the
   toolkit suites run. */
#include <cstddef>
#include <cstdint>

#include <juce_gui_extra/juce_gui_extra.h>

#include <string>

#include "data/datastartup.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "panels/texteditor/codetokenisers.h"
#include "panels/texteditor/jed.h"
#include "zov/charset.h"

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

t_object *g_editor = nullptr;

void setIntoEditor(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const std::string untilNul = bytes.c_str();
    object_method(g_editor, gensym("settext"), bytes.c_str(), nullptr);
    const std::string held = zov::texteditor::editorText(g_editor);
    ASSERT_TRUE(charset_isvalidutf8(held.c_str(), static_cast<long>(held.size()), nullptr));
    if (charset_isvalidutf8(untilNul.c_str(), static_cast<long>(untilNul.size()), nullptr)) {
        ASSERT_EQ(held, untilNul);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zov::data::addDataStartup();
    zov::start_object_system();
    static juce::ScopedJuceInitialiser_GUI *const gui = new juce::ScopedJuceInitialiser_GUI;
    (void)gui;
    zov::ConsoleSink::instance().setEcho(false);
    jed_initclass();
    g_editor = jed_new(nullptr, 1);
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
    setIntoEditor(data, size);
    return 0;
}

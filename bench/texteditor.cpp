/* A 10 MB Lua file of 100,000 lines in a text editor window (a hidden "jed": its frame, gutter
   and Lua colouring) laid out 800 by 600 and painted into an image, beside JUCE's own code
   editor with JUCE's Lua tokeniser on the same text; then one character typed at line 50,000
   and the editor painted again, both ways; then a find over the whole text whose only match is
   at its end, beside juce::String::indexOfIgnoreCase. Both editors use the toolkit's default
   fixed-width font (the text editor's own default, "Lucida Grande", is not on this system and
   its fallback lookup alone made typing half as slow again). The figures to watch are the
   ratios. */
#include <benchmark/benchmark.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <string>

#include "app/fontpanel.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcherlayers.h"
#include "panels/texteditor/jed.h"
#include "panels/texteditor/jedframe.h"
#include "panels/texteditor/jedtext.h"

namespace {

constexpr int kLines = 100000;

std::string luaText()
{
    std::string text;
    text.reserve(10 * 1024 * 1024);
    for (int i = 0; i < kLines; ++i) {
        std::string line = "local value" + std::to_string(i) + " = compute(" + std::to_string(i) +
                           ", \"a string\") -- note about the line";
        line.resize(103, ' ');
        text += line + "\n";
    }
    return text;
}

struct World {
    World()
    {
        zovbench::startPatcherLayers();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        zov::ConsoleSink::instance().setEcho(false);
        jed_initclass();
        text = luaText();
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::string text;
};

/* Never destroyed: the toolkit's own shutdown list is a static made inside the world's
   constructor, so it would be gone before the world's destructor shut the toolkit down. */
World &world()
{
    static World *const w = new World;
    return *w;
}

void paint(juce::Component &c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
}

float juceEditorFontHeight()
{
    juce::CodeDocument doc;
    return juce::CodeEditorComponent(doc, nullptr).getFont().getHeight();
}

/* Both editors in the toolkit's default fixed-width font, so that the figures compare the
   editors, not two fonts. */
t_jed *openLua()
{
    auto *x = reinterpret_cast<t_jed *>(jed_new(nullptr, 1));
    fontpanel_clientwindow_setfontinfo(&x->ob, gensym(juce::Font::getDefaultMonospacedFontName().toRawUTF8()), 0,
                                       juceEditorFontHeight());
    object_method(x, gensym("fontinfochanged"));
    object_method(x, gensym("filename"), "big.lua", nullptr);
    zov::texteditor::jedUpdateSyntax(x);
    object_method(x, gensym("settext"), world().text.c_str(), gensym("utf-8"));
    x->frame->setSize(800, 600);
    paint(*x->frame);
    return x;
}

void BM_TextEditorOpensLua(benchmark::State &state)
{
    world();
    for (auto _ : state) {
        t_jed *x = openLua();
        state.PauseTiming();
        object_free(x);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextEditorOpensLua)->Unit(benchmark::kMillisecond);

void BM_JuceEditorOpensLua(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        juce::CodeDocument doc;
        juce::LuaTokeniser lua;
        doc.replaceAllContent(juce::String::fromUTF8(w.text.c_str(), static_cast<int>(w.text.size())));
        auto editor = std::make_unique<juce::CodeEditorComponent>(doc, &lua);
        editor->setSize(800, 600);
        paint(*editor);
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JuceEditorOpensLua)->Unit(benchmark::kMillisecond);

void typeAtLine(juce::CodeEditorComponent &editor, juce::Component &shown)
{
    juce::CodeDocument &doc = editor.getDocument();
    editor.moveCaretTo(juce::CodeDocument::Position(doc, 50000, 10), false);
    editor.keyPressed(juce::KeyPress('x', 0, 'x'));
    paint(shown);
}

void BM_TextEditorTypesAtLine50000(benchmark::State &state)
{
    t_jed *x = openLua();
    zov::texteditor::JedCodeEditorComponent &code = x->frame->getTextEditor()->getCodeEditor();
    for (auto _ : state)
        typeAtLine(code, *x->frame);
    object_free(x);
}
BENCHMARK(BM_TextEditorTypesAtLine50000)->Unit(benchmark::kMillisecond);

void BM_JuceEditorTypesAtLine50000(benchmark::State &state)
{
    World &w = world();
    juce::CodeDocument doc;
    juce::LuaTokeniser lua;
    doc.replaceAllContent(juce::String::fromUTF8(w.text.c_str(), static_cast<int>(w.text.size())));
    juce::CodeEditorComponent editor(doc, &lua);
    editor.setSize(800, 600);
    paint(editor);
    for (auto _ : state)
        typeAtLine(editor, editor);
}
BENCHMARK(BM_JuceEditorTypesAtLine50000)->Unit(benchmark::kMillisecond);

const juce::String &haystack()
{
    static const juce::String text = juce::String::fromUTF8(world().text.c_str()) + "NeedleAtTheEnd";
    return text;
}

void BM_TextEditorFindsAtTheEnd(benchmark::State &state)
{
    const juce::String &text = haystack();
    for (auto _ : state)
        benchmark::DoNotOptimize(zov::texteditor::findNextIn(text, "needleattheend", 0));
}
BENCHMARK(BM_TextEditorFindsAtTheEnd)->Unit(benchmark::kMillisecond);

void BM_JuceStringFindsAtTheEnd(benchmark::State &state)
{
    const juce::String &text = haystack();
    for (auto _ : state)
        benchmark::DoNotOptimize(text.indexOfIgnoreCase("needleattheend"));
}
BENCHMARK(BM_JuceStringFindsAtTheEnd)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

/* Typing into a box, on an Xvfb of the program's own: 500 characters typed one key at a time
   at the end of a 2,000-character text in a text box of an unlocked view (the box's editor
   reports each change to the box, which takes the text and fits its size), each key followed
   by painting what it changed; beside a plain juce::TextEditor in the same font and size
   getting the same keys and painting the same way. The counter "median_us" is the median time
   from the key to the end of its paint. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "editing/editingstartup.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "textboxclass.h"
#include "toolkit/textfield.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/textfieldcomponent.h"
#include "view/textfieldeditor.h"
#include "viewdisplay.h"

namespace {

constexpr int kStartLength = 2000, kTyped = 500;
constexpr int kBoxW = 400, kBoxH = 300;

struct World {
    World()
    {
        if (display.server == 0)
            return;
        zov::editing::start();
        zovbench::makeTextBoxClass("benchtypingbox");
    }
    zovbench::ViewDisplay display;
};

bool worldStarted()
{
    static World w;
    return w.display.server != 0;
}

std::string startText()
{
    std::string s;
    for (int i = 0; s.size() < size_t(kStartLength); ++i)
        s += "word" + std::to_string(i % 97) + ' ';
    s.resize(size_t(kStartLength));
    return s;
}

juce::KeyPress keyFor(int i)
{
    const char c = "abcdefghij klmnopqrst "[i % 22];
    return juce::KeyPress(c, 0, static_cast<juce::juce_wchar>(c));
}

/* Types kTyped keys, each painted at once; the median of the keys' times in microseconds. */
double typeAndPaint(juce::TextEditor &editor, juce::ComponentPeer *peer, std::vector<double> &times)
{
    times.clear();
    for (int i = 0; i < kTyped; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        editor.keyPressed(keyFor(i));
        peer->performAnyPendingRepaintsNow();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

void BM_TypingIntoABox(benchmark::State &state)
{
    if (!worldStarted()) {
        state.SkipWithError("no X server");
        return;
    }
    auto *patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    const std::string text = startText();
    t_jbox *b = zovbench::newTextBox(
        patcher, R"({"box": {"zovclass": "benchtypingbox", "patching_rect": [10, 10, 400, 300]}})", text.c_str());
    auto *tf = reinterpret_cast<t_textfield *>(b->b_textfield);
    tf->editwhenunlocked = 1;
    tf->wordwrap = 1;
    t_atom a[2];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, gensym(""));
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
    patcherview_set_locked(view, 0);
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    canvas->setBounds(0, 0, 800, 600);
    canvas->addToDesktop(0);
    canvas->setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    zov::view::BoxComponent *c = canvas->boxComponentFromBox(&b->b_ob);
    std::vector<double> times;
    double median = 0;
    for (auto _ : state) {
        c->beginEdit();
        juce::TextEditor *editor = c->getTextfield()->getEditor();
        editor->moveCaretToEnd();
        median = typeAndPaint(*editor, canvas->getPeer(), times);
        c->endEdit(false);
        object_method(b->b_textfield, gensym("settext"), text.c_str());
    }
    state.counters["median_us"] = median;
    object_free(view);
    object_free(patcher);
}

void BM_TypingIntoAPlainTextEditor(benchmark::State &state)
{
    if (!worldStarted()) {
        state.SkipWithError("no X server");
        return;
    }
    const std::string text = startText();
    juce::TextEditor editor;
    editor.setMultiLine(true, true);
    editor.setReturnKeyStartsNewLine(true);
    editor.setScrollbarsShown(false);
    editor.setBorder({});
    editor.setIndents(0, 0);
    editor.setFont(juce::Font("Arial", 12.0f, juce::Font::plain));
    editor.setBounds(0, 0, kBoxW, kBoxH);
    editor.addToDesktop(0);
    editor.setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    std::vector<double> times;
    double median = 0;
    for (auto _ : state) {
        editor.setText(text, false);
        editor.moveCaretToEnd();
        median = typeAndPaint(editor, editor.getPeer(), times);
    }
    state.counters["median_us"] = median;
}

} // namespace

BENCHMARK(BM_TypingIntoABox)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypingIntoAPlainTextEditor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();

/* One character typed into an object box whose completion object knows 5,000 class names, on
   an Xvfb of the program's own.
   - "TypeOneCharacter": "e" typed after "m" with the list open: the character inserted, the
     change's step (the name query, the ranking of both answers, the list rebuilt, the best name
     written inline with its tail selected), the key told to the window and the window painted.
   - "ListBoxRefilter": the toolkit's list box refiltering the same 5,000 strings by the same
     prefix and painting at the same size, shown on the screen as the completion list is (the
     aim: at most 3x, each under 16 ms). */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchobjects.h"
#include "box/objectboxcompletion.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "view/autocompletion.h"
#include "xvfb.h"
#include "zov/classes.h"
#include "zov/memory.h"

/* After JUCE: Xlib's macros (KeyPress, None...) would clash with its names. */
#include <X11/Xlib.h>
#undef KeyPress

namespace {

constexpr int kClassNames = 5000;

std::vector<std::string> &benchClassNames()
{
    static std::vector<std::string> names = [] {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> letter('a', 'z'), length(3, 12);
        std::vector<std::string> made;
        while (made.size() < static_cast<std::size_t>(kClassNames)) {
            std::string n;
            for (int i = length(random); i > 0; --i)
                n += static_cast<char>(letter(random));
            made.push_back(n);
        }
        std::sort(made.begin(), made.end());
        return made;
    }();
    return names;
}

t_symbol **benchSymbols(const std::vector<t_symbol *> &from)
{
    auto *out = reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * (from.size() + 1)));
    std::copy(from.begin(), from.end(), out);
    return out;
}

/* Answers as the object box does from its class namespace: the names beginning with the text,
   found in name order. */
void benchCompleterQuery(t_object *, const char *text, long mode, long *count, t_symbol ***names, t_symbol ***roles,
                         t_hashtab **history)
{
    *count = 0;
    *names = *roles = nullptr;
    *history = nullptr;
    if (mode != 0)
        return;
    const std::vector<std::string> &all = benchClassNames();
    const std::size_t length = std::strlen(text);
    std::vector<t_symbol *> found;
    for (auto at = std::lower_bound(all.begin(), all.end(), std::string(text));
         at != all.end() && at->compare(0, length, text) == 0; ++at)
        found.push_back(gensym(at->c_str()));
    if (found.empty())
        return;
    *names = benchSymbols(found);
    *roles = benchSymbols(std::vector<t_symbol *>(found.size(), gensym("object")));
    *count = static_cast<long>(found.size());
}

long benchCompleterTokenMode(t_object *, const char *text, long caret, const char **start)
{
    return jnewobj_tokenmode(nullptr, text, caret, start);
}

void benchCompleterReplace(t_object *, t_symbol *name, const char *text, void *caret, char **made, long *from, long *to)
{
    jnewobj_replacenametext(nullptr, name, text, caret, made, from, to);
}

void benchCompleterDigest(t_object *, t_symbol *, t_symbol *, char **digest, void **icon)
{
    static const char kDigest[] = "a class of the bench";
    *digest = sysmem_newptr(sizeof(kDigest));
    std::memcpy(*digest, kDigest, sizeof(kDigest));
    *icon = nullptr;
}

template <typename Fn> method benchMethod(Fn fn) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(fn)); }

t_object *newBenchCompleter()
{
    static t_class *c = [] {
        t_class *made = class_new("benchcompleter", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(made, benchMethod(&benchCompleterQuery), "autocompletion_query", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, benchMethod(&benchCompleterTokenMode), "tokenmode", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, benchMethod(&benchCompleterReplace), "replacenametext", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, benchMethod(&benchCompleterDigest), "getnametextandicon", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

int ignoreCompletionBenchXError(Display *, XErrorEvent *) { return 0; }

struct CompletionBenchSetup {
    CompletionBenchSetup()
    {
        server = zovtest::startOwnXvfb();
        if (server == 0)
            return;
        XSetErrorHandler(&ignoreCompletionBenchXError);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        zovbench::startObjectSystem();
        benchClassNames();
        host = std::make_unique<juce::Component>();
        host->setBounds(100, 100, 300, 60);
        editor = std::make_unique<juce::TextEditor>();
        editor->setMultiLine(true, false);
        editor->setBounds(10, 10, 200, 20);
        host->addAndMakeVisible(editor.get());
        host->addToDesktop(0);
        host->setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }
    ~CompletionBenchSetup()
    {
        editor.reset();
        host.reset();
        gui.reset();
        zovtest::stopOwnXvfb(server);
    }
    pid_t server = 0;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<juce::Component> host;
    std::unique_ptr<juce::TextEditor> editor;
};

CompletionBenchSetup &completionBenchSetup()
{
    static CompletionBenchSetup made;
    return made;
}

void TypeOneCharacter(benchmark::State &state)
{
    CompletionBenchSetup &s = completionBenchSetup();
    if (!s.gui) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    t_object *completer = newBenchCompleter();
    auto window = std::make_unique<zov::view::AutoCompletionComponent>(nullptr, s.editor.get(), completer, 2.0);
    juce::Image canvas(juce::Image::ARGB, 350, 220, true);
    long listed = 0;
    for (auto _ : state) {
        // The list stays open from the last character, as while a person types: the window
        // is on the desktop already and only its content changes.
        state.PauseTiming();
        s.editor->setText("m", false);
        s.editor->setCaretPosition(1);
        state.ResumeTiming();
        const juce::KeyPress key('e', 0, 'e');
        s.editor->insertTextAtCaret("e");
        window->editorTextChanged();
        window->notifyKeyPressed(key);
        juce::Graphics g(canvas);
        window->paintEntireComponent(g, false);
        listed = window->getTextQuery().count;
    }
    state.counters["listed"] = static_cast<double>(listed);
    if (listed == 0 || s.editor->getHighlightedRegion().isEmpty())
        state.SkipWithError("no inline completion was written");
    window.reset();
    object_free(completer);
}

/* The peer: a list box over the names that begin with the typed text. */
class RefilterModel : public juce::ListBoxModel {
public:
    int getNumRows() override { return static_cast<int>(shown.size()); }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) override
    {
        g.fillAll(selected ? juce::Colours::lightblue : (row % 2 ? juce::Colours::white : juce::Colours::whitesmoke));
        g.setColour(juce::Colours::black);
        g.drawText(shown[static_cast<std::size_t>(row)], 4, 0, width - 8, height, juce::Justification::centredLeft, true);
    }
    void refilter(const juce::String &typed)
    {
        shown.clear();
        for (const std::string &n : benchClassNames())
            if (juce::String(n).startsWithIgnoreCase(typed))
                shown.push_back(juce::String(n));
    }
    std::vector<juce::String> shown;
};

void ListBoxRefilter(benchmark::State &state)
{
    CompletionBenchSetup &s = completionBenchSetup();
    if (!s.gui) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    RefilterModel model;
    juce::ListBox list({}, &model);
    list.setRowHeight(20);
    // Shown on the screen as the completion list is: a shown list's rows ask the window
    // manager's state when they move.
    list.setBounds(100, 140, 350, 200);
    list.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    list.setVisible(true);
    juce::Image canvas(juce::Image::ARGB, 350, 200, true);
    for (auto _ : state) {
        model.refilter("me");
        list.updateContent();
        list.selectRow(0);
        juce::Graphics g(canvas);
        list.paintEntireComponent(g, false);
    }
    state.counters["listed"] = static_cast<double>(model.shown.size());
}

BENCHMARK(TypeOneCharacter)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListBoxRefilter)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

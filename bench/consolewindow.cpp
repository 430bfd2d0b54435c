/* The console window, on an Xvfb of the program's own.
   Opening: the console window with 10,000 rows, from the show up to its list's first paint,
   then closed; beside a bare DocumentWindow showing a ListBox of 10,000 strings.
   Appending: 10,000 rows in batches of 100 (one drain's worth at 1,000 rows a second), each
   batch posted, drained into the viewer, handed to the data view, scrolled to and painted;
   beside a ListBox whose model grows (updateContent, scrollToEnsureRowIsOnscreen) and a
   TextEditor that appends the same lines. Times are the main thread's work, without the
   pacing's idle time. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/consolewindow.h"
#include "app/consolewindowinternal.h"
#include "app/zovobject.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/commands.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"
#include "windowdisplay.h"

namespace {

constexpr int kRows = 10000;
constexpr int kBatch = 100;

// One start-up of the display and the application's console for the whole process. If the server
// does not start, the constructor stops before the application calls; the destructor tests the
// same condition, so shutdown and uninstall run only where their counterparts ran.
struct Setup {
    Setup()
    {
        // mkdtemp replaces the X's in place, hence a writable array. setenv copies the path, so
        // the variable outlives this local; if the folder cannot be made, XDG_CONFIG_HOME keeps
        // its earlier value.
        char home[] = "/tmp/zov-bench-console-XXXXXX";
        if (mkdtemp(home))
            setenv("XDG_CONFIG_HOME", home, 1);
        display.emplace("bench_consolewindow");
        if (display->server == 0)
            return;
        m_obj_init();
        jzovwindow_initclass();
        zov::app::console_install();
        jzovwindow_getinstance();
        zov::app::consolewindow_install();
    }
    ~Setup()
    {
        if (display->server == 0)
            return;
        jzovwindow_shutdown();
        zov::app::console_uninstall();
    }
    std::optional<zovbench::WindowDisplay> display; /* made once the configuration folder is set */
};

// The static is built by the first benchmark that asks and lives until the program exits, so the
// benchmarks share one console. On null the run is already marked as skipped, and the caller must
// return before it touches the console.
Setup *readySetup(benchmark::State &state)
{
    static Setup made;
    if (made.display->server != 0)
        return &made;
    state.SkipWithError("Xvfb did not start");
    return nullptr;
}

// Dispatches messages on the calling thread for about 1 ms.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(1); }

// Tests the condition before the first pump, so one already met costs no dispatch. The 100,000
// passes keep a paint that never comes from hanging the run; at that limit the return looks the
// same as on success.
template <typename Condition>
void pumpUntil(Condition done)
{
    for (int i = 0; i < 100000 && !done(); ++i)
        pump();
}

t_object *consoleDataView() { return zov::app::console()->viewer->dv; }

/* Posts n rows through the kernel's posting call and drains them, as the main thread does. */
void postRows(int n, int &counter)
{
    // The counter belongs to the caller, so the numbering runs on between batches: after rows 0 to
    // 99 the next batch starts at 100.
    for (int i = 0; i < n; ++i)
        post("console row %d: the quick brown fox jumps over the lazy dog", counter++);
    jzovwindow_qfn(jzovwindow_getinstance());
}

void fillConsole(int rows)
{
    int counter = 0;
    // Asks for the row count anew before each batch, so rows already present count towards the
    // target: at 9,950 of 10,000 rows, min(100, 50) posts the last 50, and a full view gets none.
    while (jdataview_getnumrows(consoleDataView()) < rows)
        postRows(std::min(kBatch, rows - static_cast<int>(jdataview_getnumrows(consoleDataView()))), counter);
}

void closeConsole()
{
    if (t_object *view = zov::app::console()->view)
        object_method(view, gensym("close"));
    pump();
}

/* A list of strings that counts its paints. */
struct StringsModel : juce::ListBoxModel {
    std::vector<juce::String> rows;
    long painted = 0;
    int getNumRows() override { return static_cast<int>(rows.size()); }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool) override
    {
        // Counts painted rows, not paint passes, so the waits look for any rise above an earlier
        // reading rather than for a step of one.
        ++painted;
        g.fillAll(row & 1 ? juce::Colours::lightgrey : juce::Colours::white);
        g.setColour(juce::Colours::black);
        g.drawText(rows[static_cast<std::size_t>(row)], 4, 0, width - 4, height, juce::Justification::centredLeft);
    }
};

// Repeats the text of postRows with numbers from 0, so both sides draw the same strings.
std::vector<juce::String> lines(int n)
{
    std::vector<juce::String> out;
    for (int i = 0; i < n; ++i)
        out.push_back("console row " + juce::String(i) + ": the quick brown fox jumps over the lazy dog");
    return out;
}

std::unique_ptr<juce::DocumentWindow> documentWindow(juce::Component *content)
{
    // The final false holds back the native window until addToDesktop, when the title bar style
    // and bounds are already set.
    auto w = std::make_unique<juce::DocumentWindow>("peer", juce::Colours::white, juce::DocumentWindow::allButtons, false);
    w->setUsingNativeTitleBar(true);
    w->setResizable(true, false);
    w->setBounds(730, 100, 575, 480);
    w->addToDesktop();
    // The window does not own the content, so the content must outlive it. The true makes the
    // window fit the content, whose size must therefore be set beforehand.
    w->setContentNonOwned(content, true);
    w->setVisible(true);
    return w;
}

void BM_ConsoleWindowOpensWith10000Rows(benchmark::State &state)
{
    if (!readySetup(state))
        return;
    fillConsole(kRows);
    for (auto _ : state) {
        // The paint counter is cumulative; the reading has to precede the show, or the first paint
        // could be missed.
        const long before = zov::toolkit::dataViewCellsPainted(consoleDataView());
        zov::app::showConsoleWindow();
        pumpUntil([&] { return zov::toolkit::dataViewCellsPainted(consoleDataView()) > before; });
        // Closing stays outside the timing, and lets the next iteration open the window again
        // instead of finding it open.
        state.PauseTiming();
        closeConsole();
        state.ResumeTiming();
    }
}

void BM_ListBoxWindowOpensWith10000Strings(benchmark::State &state)
{
    if (!readySetup(state))
        return;
    StringsModel model;
    model.rows = lines(kRows);
    for (auto _ : state) {
        const long before = model.painted;
        auto list = std::make_unique<juce::ListBox>("peer", &model);
        list->setRowHeight(19);
        list->setSize(575, 480);
        auto window = documentWindow(list.get());
        pumpUntil([&] { return model.painted > before; });
        state.PauseTiming();
        // The window goes first because it still refers to the list, which it does not own.
        window.reset();
        list.reset();
        pump();
        state.ResumeTiming();
    }
}

void BM_ConsoleWindowAppends10000Rows(benchmark::State &state)
{
    if (!readySetup(state))
        return;
    zov::app::showConsoleWindow();
    pump();
    int counter = 0;
    for (auto _ : state) {
        for (int done = 0; done < kRows; done += kBatch) {
            const long before = zov::toolkit::dataViewCellsPainted(consoleDataView());
            postRows(kBatch, counter);
            // Waits for a paint after each batch, so 100 batches cannot collapse into a few paints
            // at the end.
            pumpUntil([&] { return zov::toolkit::dataViewCellsPainted(consoleDataView()) > before; });
        }
        state.PauseTiming();
        t_atom result;
        // Empties the console untimed, so that the next iteration does not append to 10,000 rows
        // left by this one.
        object_handlecommand(&zov::app::console()->ob, gensym("zovclearall"), 0, nullptr, &result);
        state.ResumeTiming();
    }
    closeConsole();
}

void BM_ListBoxAppends10000Rows(benchmark::State &state)
{
    if (!readySetup(state))
        return;
    StringsModel model;
    // Declared after the model and before the window: destruction runs backwards, so the window
    // goes before the list and the list before the model.
    juce::ListBox list("peer", &model);
    list.setRowHeight(19);
    list.setSize(575, 480);
    auto window = documentWindow(&list);
    const std::vector<juce::String> text = lines(kRows);
    for (auto _ : state) {
        for (int done = 0; done < kRows; done += kBatch) {
            const long before = model.painted;
            model.rows.insert(model.rows.end(), text.begin() + done, text.begin() + done + kBatch);
            list.updateContent();
            list.scrollToEnsureRowIsOnscreen(static_cast<int>(model.rows.size()) - 1);
            // Asks for a paint outright, so the wait below does not depend on the two calls above
            // having caused one.
            list.repaint();
            pumpUntil([&] { return model.painted > before; });
        }
        state.PauseTiming();
        model.rows.clear();
        // The list must hear of the emptied vector before it paints again, or it would ask for
        // rows that are gone.
        list.updateContent();
        state.ResumeTiming();
    }
}

/* A text editor that counts its paints. */
struct CountingEditor : juce::TextEditor {
    long painted = 0;
    void paint(juce::Graphics &g) override
    {
        ++painted;
        juce::TextEditor::paint(g);
    }
};

void BM_TextEditorAppends10000Lines(benchmark::State &state)
{
    if (!readySetup(state))
        return;
    CountingEditor editor;
    editor.setMultiLine(true);
    editor.setReadOnly(true);
    editor.setSize(575, 480);
    auto window = documentWindow(&editor);
    const std::vector<juce::String> text = lines(kRows);
    for (auto _ : state) {
        for (int done = 0; done < kRows; done += kBatch) {
            const long before = editor.painted;
            juce::String batch;
            for (int i = done; i < done + kBatch; ++i)
                batch << text[static_cast<std::size_t>(i)] << "\n";
            // Insertion happens at the caret, so it has to be at the end for the batch to be
            // appended.
            editor.moveCaretToEnd();
            editor.insertTextAtCaret(batch);
            pumpUntil([&] { return editor.painted > before; });
        }
        state.PauseTiming();
        editor.clear();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ConsoleWindowOpensWith10000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListBoxWindowOpensWith10000Strings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConsoleWindowAppends10000Rows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ListBoxAppends10000Rows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TextEditorAppends10000Lines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();

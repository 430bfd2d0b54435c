/* The Parameters window of a hub of 1,000 parameters, painted into a software image (no X
   server: the same drawing the window's peer does). First paint: the hub's "show_window" (the
   window object, its patcher and table box, the 1,000 rows and their cell enabling), the table
   shown at the window's 1050 by 300 and painted once; beside a juce::TableListBox of 1,000 rows
   by 22 columns of ready strings, made and painted at the same size. Repaint: a full repaint of
   the shown table. Sort: the table sorted by "Name" and repainted, beside std::sort of the
   1,000 names. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/datastartup.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "files/filesstartup.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/zovpcre.h"
#include "parameters/parameters.h"
#include "parameters/windows/hubwindow.h"
#include "parameters/windows/parameterwindows.h"
#include "patcher/patcher.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/timestartup.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "dataviewclient.h"

namespace {

// The sizes are shared by the window and the plain table, so a change here keeps the two
// comparable.
constexpr int kParameters = 1000;
constexpr int kColumns = 22;
constexpr int kWidth = 1050;
constexpr int kHeight = 300;

// Each pass serves both queues, so that work one of them puts into the other still gets run. Four
// passes bound the wait: what is queued after that stays queued.
void drainQueues()
{
    for (int i = 0; i < 4; ++i) {
        sched_dequeue();
        sysqelem_dequeue();
    }
}

/* A loaded patcher of 1,000 Float testers named p0 .. p999 in reverse order of their order. */
t_object *loadTesters()
{
    std::string boxes;
    for (int i = 0; i < kParameters; ++i) {
        const std::string n = std::to_string(i);
        // Every box but the first is preceded by a comma, which keeps the array valid JSON. The
        // order runs against the name: p0 gets 1000 and p999 gets 1, so sorting by name really has
        // to move rows.
        boxes += std::string(i ? "," : "") + R"({"box": {"zovclass": "newobj", "text": "param_tester", "id": "obj-)" + n +
                 R"(", "patching_rect": [20.0, 20.0, 100.0, 22.0], "numinlets": 1, "numoutlets": 0,
                 "saved_object_attributes": {"parameter_enable": 1},
                 "saved_attribute_attributes": {"valueof": {"parameter_longname": "p)" + n +
                 R"(", "parameter_type": 0, "parameter_order": )" + std::to_string(kParameters - i) + "}}}}";
    }
    const std::string json = R"({"patcher": {"fileversion": 1, "rect": [40.0, 80.0, 640.0, 480.0], "boxes": [)" + boxes +
                             R"(], "lines": []}})";
    t_dictionary *outer = dictionary_fromjson(json.c_str());
    t_object *inner = nullptr;
    // Without a "patcher" entry there is nothing to build from, and the result is null.
    if (!outer || dictionary_getdictionary(outer, gensym("patcher"), &inner) != ZOV_ERR_NONE)
        return nullptr;
    t_atom a;
    atom_setobj(&a, inner);
    auto *p = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    // Freed only after the patcher has been built, because "inner" is a part of it.
    object_free(outer);
    // The load message comes once all boxes exist, and the queues are drained before returning, so
    // that deferred work is not left to fall into a timed loop.
    jpatcher_loadbang(reinterpret_cast<t_jpatcher *>(p));
    drainQueues();
    return p;
}

// The constructor is one fixed sequence: the layers are installed, then JUCE's GUI is started,
// then the window and view classes are made, and last the testers are loaded and their hub looked
// up, which needs all of the earlier steps.
struct World {
    World()
    {
        zov::parameters::install();
        zov::paramwindows::installLayer();
        zov::messaging::startup();
        zov::data::addDataStartup();
        zov::time::startScheduling();
        zov::start_files();
        jpatcher_api_init();
        zovpcre_init();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        param_hub_window_initclass();
        viewClass = zovbench::dataViewHolderClass("bench_paramwindow_view");
        patcher = loadTesters();
        hub = reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(patcher, 0));
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_class *viewClass;
    t_object *patcher;
    t_param_hub *hub;
};

World &world()
{
    // Never deleted, so neither the patcher nor JUCE is torn down at exit, when other statics may
    // already be gone.
    static World *const w = new World;
    return *w;
}

/* The hub's window with its table shown in a holder of the window's size. */
struct Shown {
    Shown()
    {
        World &w = world();
        object_method(w.hub, gensym("show_window"));
        window = reinterpret_cast<t_param_hub_window *>(zov::parameters::hubWindow(w.hub));
        // A window without a viewer passes null on instead of stopping here; shownAndPainted then
        // finds no component and skips the benchmark.
        shown = std::make_unique<zovbench::ShownDataView>(window && window->viewer ? window->viewer->dv : nullptr,
                                                          w.viewClass, kWidth, kHeight);
    }
    ~Shown()
    {
        // The holder goes first, as it shows a table that belongs to the window's patcher, freed
        // next.
        shown.reset();
        if (window && window->patcher)
            object_free(window->patcher);
    }
    zovbench::ShownDataView &table() { return *shown; }
    t_param_hub_window *window = nullptr;
    std::unique_ptr<zovbench::ShownDataView> shown;
};

void BM_ParametersWindowFirstPaint(benchmark::State &state)
{
    zovbench::firstPaints<Shown>(state, kWidth, kHeight);
}
// A fixed 10 passes, three times over: each pass opens a whole window, too slow to let the library
// choose the count.
BENCHMARK(BM_ParametersWindowFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

/* The peer: a plain table of ready strings. */
struct PlainModel : juce::TableListBoxModel {
    int getNumRows() override { return kParameters; }
    void paintRowBackground(juce::Graphics &g, int row, int, int, bool selected) override
    {
        g.fillAll(selected ? juce::Colours::lightblue : (row & 1) ? juce::Colours::whitesmoke : juce::Colours::white);
    }
    void paintCell(juce::Graphics &g, int row, int columnId, int w, int h, bool) override
    {
        g.setColour(juce::Colours::black);
        g.setFont(12.0f);
        // The strings lie row by row and column ids start at 1: row 2, column 3 is 2 * 22 + 3 - 1
        // = 46.
        g.drawText(texts[static_cast<size_t>(row * kColumns + columnId - 1)], 4, 0, w - 4, h,
                   juce::Justification::centredLeft, true);
    }
    std::vector<juce::String> texts;
};

void BM_TableListBoxFirstPaint(benchmark::State &state)
{
    PlainModel model;
    // Filled before timing in the row-by-row order paintCell reads, 22,000 strings in all.
    for (int r = 0; r < kParameters; ++r)
        for (int c = 0; c < kColumns; ++c)
            model.texts.push_back("p" + juce::String(r) + " " + juce::String(c));
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    // Called for its side effect: JUCE's GUI must be running before the first component is made,
    // also when this benchmark is run alone.
    world();
    for (auto _ : state) {
        auto table = std::make_unique<juce::TableListBox>("", &model);
        // Ids start at 1 because JUCE does not accept 0 as a column id. The width is a whole
        // number, 1050 / 22 = 47, so the columns cover 1034 of the 1050 pixels.
        for (int c = 0; c < kColumns; ++c)
            table->getHeader().addColumn("c" + juce::String(c), c + 1, kWidth / kColumns);
        table->setHeaderHeight(20);
        table->setRowHeight(18);
        table->setBounds(0, 0, kWidth, kHeight);
        zovbench::paintInto(*table, image);
        state.PauseTiming();
        // Taken down with the clock stopped, so that only making and painting are timed.
        table.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TableListBoxFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

/* The window shown and painted once; false, with the benchmark skipped, when no table came. */
bool shownAndPainted(benchmark::State &state, Shown &shown, juce::Image &image)
{
    if (!shown.table().component()) {
        state.SkipWithError("no table was shown");
        return false;
    }
    // This first paint lies outside the callers' timed loops, so work done once at first showing
    // does not count as a repaint.
    zovbench::paintInto(*shown.table().component(), image);
    return true;
}

void BM_ParametersWindowRepaint(benchmark::State &state)
{
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    Shown shown;
    if (!shownAndPainted(state, shown, image))
        return;
    for (auto _ : state)
        zovbench::paintInto(*shown.table().component(), image);
}
BENCHMARK(BM_ParametersWindowRepaint)->Unit(benchmark::kMillisecond);

void BM_ParametersWindowSortByName(benchmark::State &state)
{
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    Shown shown;
    if (!shownAndPainted(state, shown, image))
        return;
    long ascending = 0;
    for (auto _ : state) {
        // Alternates 1, 0, 1, so every sort has to reverse the rows and none meets them already in
        // the wanted direction.
        ascending = 1 - ascending;
        jdataview_sort(shown.table().dataView(), gensym("parameter_longname"), ascending);
        zovbench::paintInto(*shown.table().component(), image);
    }
}
BENCHMARK(BM_ParametersWindowSortByName)->Unit(benchmark::kMillisecond);

// The sort and the table are unconnected here: the names are sorted in a vector of their own,
// while the painted table keeps its order. The sum is a plain sort plus one repaint, the least
// BM_ParametersWindowSortByName could cost.
void BM_StdSortNamesAndRepaint(benchmark::State &state)
{
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    Shown shown;
    if (!shownAndPainted(state, shown, image))
        return;
    std::vector<std::string> names;
    // They start in number order, which is not text order: "p10" sorts before "p2", so the first
    // pass has work to do as well.
    for (int i = 0; i < kParameters; ++i)
        names.push_back("p" + std::to_string(i));
    bool ascending = false;
    for (auto _ : state) {
        ascending = !ascending;
        if (ascending)
            std::sort(names.begin(), names.end());
        else
            std::sort(names.begin(), names.end(), std::greater<>());
        zovbench::paintInto(*shown.table().component(), image);
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(BM_StdSortNamesAndRepaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

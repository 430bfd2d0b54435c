/* The browser panel over the file database of 100,000 rows of thingsworld.h, in the program's
   own start-up (headless) with the browser's interface layer installed; the panel's results
   list is the component a view would show, painted whole into an image as a frame's repaint.
   - "PanelKeystroke": one keystroke of "drum kit" in the panel's search entry (its notice, as
     the field sends it) to the repainted list: the shared model's 10 ms debounce, the owner's
     statement, the rows filled and filtered, "results", the list refreshed and painted; objects
     and audio. Beside it "ListBoxKeystroke": the owner's statement for the same text stepped
     with libsqlite3 into a plain `juce::ListBox` of the same size, painted the same way (the
     aims: p95 under 50 ms, at most 1.5x the list box).
   - "PanelOpen": a panel built for a target (patcher, boxes, controller, base queries, tabs,
     first query) to its list's first paint with the first rows (the aim: under 200 ms).
   Each keystroke's and each opening's time is kept; the counters give their p95. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "benchpaint.h"
#include "box/jbox.h"
#include "browser/categoryowner.h"
#include "browser/ownerkit.h"
#include "browserui/categories/browseruistartup.h"
#include "browserui/panel/browsermodel.h"
#include "browserui/panel/panelbuilder.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/notify.h"
#include "object/objects.h"
#include "thingsworld.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "toolkit/boxes/results.h"
#include "zov/dictionary.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char *const kKeystrokes[] = {"d", "dr", "dru", "drum", "drum ", "drum k", "drum ki", "drum kit"};
const char *const kCategories[] = {"browser_objects", "browser_audio"};
constexpr int kPanelWidth = 240, kPanelHeight = 400;

struct World {
    World()
    {
        folder = fs::temp_directory_path() / ("zov-bench-patcherbrowser-" + std::to_string(getpid()));
        fs::create_directories(folder / "home");
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(var, (folder / "home").c_str(), 1);
        unsetenv("DISPLAY");
        // The program's own test aid opens it at the end of start-up, as the file database.
        file = (folder / "things.db").string();
        zovbench::writeThings(file);
        setenv("ZOV_TEST_FILEDATABASE", file.c_str(), 1);
        zov::browserui::installLayer();
        zov_startup();
        for (int pass = 0; pass < 100; ++pass)
            sched_dequeue();
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        t_dictionary *d = dictionary_sprintf("@defrect 0 0 640 480 @title bench");
        t_atom a;
        atom_setobj(&a, d);
        target = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
        object_free(d);
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    fs::path folder;
    std::string file;
    sqlite3 *raw = nullptr;
    t_object *target = nullptr;
};

World &world() { return zovbench::keptWorld<World>(); }

/* The main thread's turns until the shared model has answered a query since `before`. */
bool answered(t_dictionary *before)
{
    t_object *model = zov::browserui::browsermodel_shared();
    for (auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until;) {
        sched_poll(1);
        sched_dequeue();
        if (zov::browserui::browsermodel_results(model) != before)
            return true;
    }
    return false;
}

double msSince(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

void reportP95(benchmark::State &state, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    state.counters["p95_ms"] =
        times.empty() ? 0 : times[static_cast<size_t>(0.95 * static_cast<double>(times.size() - 1))];
}

/* A panel of the category for the world's target, its results list given a component of the
   panel's list size, as a view would. */
struct Panel {
    explicit Panel(const char *category)
    {
        World &w = world();
        t_dictionary *before = zov::browserui::browsermodel_results(zov::browserui::browsermodel_shared());
        panel = zov::browserui::patcherbrowser_build(w.target, gensym(category), gensym("box"), kPanelWidth,
                                                     kPanelHeight, &boxes);
        if (!panel || !boxes.resultsView || !boxes.searchField)
            return;
        list = reinterpret_cast<t_results *>(jbox_get_object(boxes.resultsView));
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(boxes.resultsView, gensym("patching_rect"), 4, r);
        component = std::make_unique<zov::toolkitboxes::ResultsComponent>(list->r_controller, list);
        component->setSize(static_cast<int>(r[2]), static_cast<int>(r[3]));
        list->r_component = component.get();
        image = juce::Image(juce::Image::ARGB, component->getWidth(), component->getHeight(), true);
        ready = answered(before);
    }
    ~Panel()
    {
        if (list)
            list->r_component = nullptr;
        if (panel)
            object_free(panel);
    }
    void paint() { zovbench::paintWhole(*component, image); }
    /* The search entry's notice of its text, as the field sends it, to the repainted list. */
    bool type(const char *text)
    {
        t_dictionary *before = zov::browserui::browsermodel_results(zov::browserui::browsermodel_shared());
        object_notify(boxes.searchField, gensym("searchtext"), gensym(text));
        if (!answered(before))
            return false;
        paint();
        return true;
    }
    long rows() { return component ? component->getModel().getNumRows() : 0; }

    t_object *panel = nullptr;
    zov::browserui::PanelBoxes boxes{};
    t_results *list = nullptr;
    std::unique_ptr<zov::toolkitboxes::ResultsComponent> component;
    juce::Image image;
    bool ready = false;
};

void PanelKeystroke(benchmark::State &state)
{
    const char *category = kCategories[state.range(0)];
    Panel p(category);
    if (!p.ready) {
        state.SkipWithError("the panel showed no first rows");
        return;
    }
    std::vector<double> times;
    size_t key = 0;
    for (auto _ : state) {
        const auto begun = Clock::now();
        if (!p.type(kKeystrokes[key])) {
            state.SkipWithError("a keystroke had no answer");
            return;
        }
        times.push_back(msSince(begun));
        key = (key + 1) % std::size(kKeystrokes);
    }
    reportP95(state, times);
    // The rows listed over the eight keystrokes: the list box's statement must find as many.
    long listed = 0;
    for (const char *text : kKeystrokes)
        listed += p.type(text) ? p.rows() : 0;
    state.counters["rows_listed"] = static_cast<double>(listed);
    state.SetLabel(category);
}

/* The owner's rows for a text, stepped with libsqlite3 into a plain list box. */
class Rows : public juce::ListBoxModel {
public:
    std::vector<juce::String> names;
    int getNumRows() override { return static_cast<int>(names.size()); }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool) override
    {
        g.drawText(names[static_cast<size_t>(row)], 4, 0, width - 8, height, juce::Justification::centredLeft);
    }
};

void ListBoxKeystroke(benchmark::State &state)
{
    const char *category = kCategories[state.range(0)];
    World &w = world();
    Panel p(category); // the same world; its list's size
    t_object *owner = nullptr;
    categoryowner_lookup(gensym(category), gensym("box"), &owner);
    auto query = owner ? zov::browser::ownerFunction<zov::browser::QueryFn>(owner, "query") : nullptr;
    if (!p.ready || !query) {
        state.SkipWithError("no owner statement");
        return;
    }
    std::vector<std::string> statements;
    for (const char *text : kKeystrokes) {
        char *sql = nullptr;
        t_dictionary *extra = dictionary_new();
        query(owner, gensym(text), extra, &sql);
        object_free(extra);
        statements.push_back(sql ? sql : "");
        sysmem_freeptr(sql);
    }
    Rows model;
    juce::ListBox box("rows", &model);
    box.setRowHeight(22);
    box.setSize(p.component->getWidth(), p.component->getHeight());
    juce::Image image(juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    auto type = [&](const std::string &sql) {
        model.names.clear();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(w.raw, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                model.names.push_back(
                    juce::String::fromUTF8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
        sqlite3_finalize(stmt);
        box.updateContent();
        zovbench::paintWhole(box, image);
    };
    std::vector<double> times;
    size_t key = 0;
    for (auto _ : state) {
        const auto begun = Clock::now();
        type(statements[key]);
        times.push_back(msSince(begun));
        key = (key + 1) % std::size(kKeystrokes);
    }
    reportP95(state, times);
    long listed = 0;
    for (const std::string &sql : statements) {
        type(sql);
        listed += static_cast<long>(model.names.size());
    }
    state.counters["rows_listed"] = static_cast<double>(listed);
    state.SetLabel(category);
}

void PanelOpen(benchmark::State &state)
{
    const char *category = kCategories[state.range(0)];
    world();
    std::vector<double> times;
    for (auto _ : state) {
        const auto begun = Clock::now();
        auto p = std::make_unique<Panel>(category);
        if (!p->ready) {
            state.SkipWithError("the panel showed no first rows");
            return;
        }
        p->paint();
        times.push_back(msSince(begun));
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
    reportP95(state, times);
    state.SetLabel(category);
}

void perCategory(benchmark::internal::Benchmark *b) { b->DenseRange(0, 1)->Unit(benchmark::kMillisecond); }

} // namespace

BENCHMARK(PanelKeystroke)->Apply(perCategory);
BENCHMARK(ListBoxKeystroke)->Apply(perCategory);
BENCHMARK(PanelOpen)->Apply(perCategory);
BENCHMARK_MAIN();

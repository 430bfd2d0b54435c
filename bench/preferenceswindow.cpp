/* The Preferences window to its first paint, into a software image (no X server: the same
   drawing the window's peer does). The program is started in-process as it starts headless,
   with the inspector layer; each iteration makes the single-object inspector of the
   application object (its patcher, the inspector box over the application's 43 rows, the
   category tab bar choosing the first tab), shows its table at the window's 640 by 360 and
   paints it once, then frees the window. Beside it a juce::PropertyPanel of 43 rows of the
   same kinds (on/off, menus, numbers, texts), made and painted at the same size. The counter
   "rows" is the rows the inspector's table shows. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/startup.h"
#include "app/zovobject.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "panels/inspector/inspectorstartup.h"
#include "panels/inspector/singleinspector.h"
#include "time/mainqueue.h"
#include "dataviewclient.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kRows = 43;

struct World {
    World()
    {
        /* The program's preferences stay out of the user's folders, and nothing reaches a display. */
        folder = std::filesystem::temp_directory_path() / ("zov-bench-prefs-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        unsetenv("DISPLAY");
        zov::inspector::installLayer();
        zov_startup();
        for (int pass = 0; pass < 100; ++pass)
            sched_dequeue();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        viewClass = zovbench::dataViewHolderClass("bench_prefswindow_view");
    }
    ~World()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_class *viewClass = nullptr;
};

World &world()
{
    static World *const w = new World;
    return *w;
}

/* The window, its table shown in a holder of the window's size. */
struct Shown {
    Shown()
    {
        t_class *viewClass = world().viewClass;
        inspector = singleinspector_new(zov::app::zovObject());
        t_object *dv = inspector && inspector->inspector ? inspector->inspector->dv : nullptr;
        shown = std::make_unique<zovbench::ShownDataView>(dv, viewClass, kWidth, kHeight);
    }
    ~Shown()
    {
        shown.reset();
        if (inspector)
            object_free(inspector);
    }
    zovbench::ShownDataView &table() { return *shown; }
    t_singleinspector *inspector = nullptr;
    std::unique_ptr<zovbench::ShownDataView> shown;
};

struct Plain {
    Plain()
    {
        world();
        juce::Array<juce::PropertyComponent *> rows;
        for (int i = 0; i < kRows; ++i) {
            const juce::String name = "Preference " + juce::String(i);
            switch (i % 4) {
            case 0: rows.add(new juce::BooleanPropertyComponent(values[i], name, "On")); break;
            case 1:
                rows.add(new juce::ChoicePropertyComponent(values[i], name, {"First", "Second", "Third"}, {1, 2, 3}));
                break;
            case 2: rows.add(new juce::SliderPropertyComponent(values[i], name, 0.0, 100.0, 1.0)); break;
            default: rows.add(new juce::TextPropertyComponent(values[i], name, 256, false)); break;
            }
        }
        panel.addProperties(rows);
        panel.setBounds(0, 0, kWidth, kHeight);
    }
    juce::Component &component() { return panel; }
    juce::Value values[kRows];
    juce::PropertyPanel panel;
};

void BM_PreferencesWindowFirstPaint(benchmark::State &state)
{
    zovbench::firstPaints<Shown>(state, kWidth, kHeight);
}
/* Three repetitions: the first carries the process's one-time font lookups. */
BENCHMARK(BM_PreferencesWindowFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

void BM_PropertyPanelFirstPaint(benchmark::State &state) { zovbench::peerFirstPaints<Plain>(state, kWidth, kHeight); }
BENCHMARK(BM_PropertyPanelFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();

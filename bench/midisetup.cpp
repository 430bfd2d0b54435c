/* The MIDI Setup window over 1,000 ports (500 inputs, 500 outputs), painted into a software
   image (no X server: the same drawing the window's peer does). Open: midisetup_show (the
   window object's patcher, its table box and a row per port), the table shown at the window's
   400 by 400 and painted once, then the window freed; beside a juce::TableListBox of 1,000
   rows by the same five columns of ready strings, made and painted at the same size. Scroll
   step: a page down of the shown table and its paint, beside the same step of the plain
   table. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "data/datastartup.h"
#include "files/filesstartup.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "midi/midistartup.h"
#include "midi/sysmidi.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "patcher/patcher.h"
#include "time/mainqueue.h"
#include "time/timestartup.h"
#include "zov/sysmidi.h"
#include "dataviewclient.h"

namespace {

constexpr int kPorts = 1000;
constexpr int kWidth = 400;
constexpr int kHeight = 400;

struct MidiSetupDriver {
    t_object ob;
};

struct World {
    World()
    {
        zov::messaging::startup();
        zov::data::addDataStartup();
        zov::time::startScheduling();
        zov::start_files();
        jpatcher_api_init();
        zov::objects::startup();
        zov::midi::startup();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        sysmidi_init();
        t_class *driverClass =
            class_new("bench_midisetup_driver", nullptr, nullptr, sizeof(MidiSetupDriver), nullptr, 0);
        class_register(gensym("nobox"), driverClass);
        driver = static_cast<t_object *>(object_alloc(driverClass));
        for (int i = 0; i < kPorts; ++i)
            sysmidi_createport(sysmidi_uniqueid(), 0, gensym(("Bench Port " + std::to_string(i)).c_str()), driver,
                               i < kPorts / 2 ? 1 : 0, SYSMIDI_ENABLED | SYSMIDI_CREATED);
        viewClass = zovbench::dataViewHolderClass("bench_midisetup_view");
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_object *driver = nullptr;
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
        midisetup_show();
        shown = std::make_unique<zovbench::ShownDataView>(zov::midi::midiSetupDataView(zov::midi::midiSetupViewer()),
                                                          viewClass, kWidth, kHeight);
    }
    ~Shown()
    {
        shown.reset();
        if (t_object *patcher = zov::midi::midiSetupPatcher())
            object_free(patcher);
    }
    zovbench::ShownDataView &table() { return *shown; }
    std::unique_ptr<zovbench::ShownDataView> shown;
};

/* The peer: the same five columns of ready texts. */
struct PlainModel : juce::TableListBoxModel {
    PlainModel()
    {
        for (int i = 0; i < kPorts; ++i)
            names.add("Bench Port " + juce::String(i));
    }
    int getNumRows() override { return kPorts; }
    void paintRowBackground(juce::Graphics &g, int row, int, int, bool selected) override
    {
        g.fillAll(selected ? juce::Colours::lightblue : (row & 1) ? juce::Colours::whitesmoke : juce::Colours::white);
    }
    void paintCell(juce::Graphics &g, int row, int column, int w, int h, bool) override
    {
        static const juce::String kinds[] = {"In", "Out"};
        juce::String text;
        switch (column) {
        case 1: text = kinds[row < kPorts / 2 ? 0 : 1]; break;
        case 2: text = "x"; break;
        case 3: text = names[row]; break;
        case 4: text = "-"; break;
        default: text = "0"; break;
        }
        g.setColour(juce::Colours::black);
        g.setFont(14.0f);
        g.drawText(text, 4, 0, w - 4, h, juce::Justification::centredLeft, true);
    }
    juce::StringArray names;
};

struct Plain {
    Plain()
    {
        world();
        table = std::make_unique<juce::TableListBox>("", &model);
        const int widths[] = {50, 29, 180, 60, 60};
        const char *labels[] = {"Type", "On", "Name", "Abbrev", "Offset"};
        for (int c = 0; c < 5; ++c)
            table->getHeader().addColumn(labels[c], c + 1, widths[c]);
        table->setRowHeight(21);
        table->setBounds(0, 0, kWidth, kHeight);
    }
    juce::Component &component() { return *table; }
    PlainModel model;
    std::unique_ptr<juce::TableListBox> table;
};

void BM_MidiSetupOpen(benchmark::State &state) { zovbench::firstPaints<Shown>(state, kWidth, kHeight); }
/* Three repetitions: the first carries the process's one-time font lookups. */
BENCHMARK(BM_MidiSetupOpen)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

void BM_TableListBoxOpen(benchmark::State &state) { zovbench::peerFirstPaints<Plain>(state, kWidth, kHeight); }
BENCHMARK(BM_TableListBoxOpen)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

/* Page-down steps from the top, back to the top every 40: each iteration one step and its
   paint. */
void scrollSteps(benchmark::State &state, juce::ListBox &list, juce::Component &painted)
{
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    zovbench::paintInto(painted, image);
    int steps = 0;
    for (auto _ : state) {
        if (steps++ % 40 == 0) {
            state.PauseTiming();
            list.selectRow(0);
            zovbench::paintInto(painted, image);
            state.ResumeTiming();
        }
        list.keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey));
        zovbench::paintInto(painted, image);
    }
}

void BM_MidiSetupScrollStep(benchmark::State &state)
{
    Shown shown;
    zov::toolkit::DataViewComponent *component = shown.table().component();
    if (!component) {
        state.SkipWithError("no MIDI Setup table");
        return;
    }
    scrollSteps(state, *component->getTable(), *component);
}
BENCHMARK(BM_MidiSetupScrollStep)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_TableListBoxScrollStep(benchmark::State &state)
{
    Plain plain;
    scrollSteps(state, *plain.table, *plain.table);
}
BENCHMARK(BM_TableListBoxScrollStep)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();

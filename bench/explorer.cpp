/* The Object Explorer's data and list.
   - "LoadRecords2MB": a 2 MB lookup file's text read into the object categories store (parse,
     index, sort), beside "JuceJsonParse2MB" of the same text (the aim: at most 2x).
   - "Keystroke2000": one keystroke in the filter over 2,000 records in the name view: the
     objects-by-category list refiltered and its visible rows painted, beside
     "JuceListBoxKeystroke2000", a toolkit list box filtered with containsIgnoreCase and painted
     (the aim: at most 2x, and under 16 ms).
   - "ScrollFrame2000": one frame of scrolling the list over 2,000 rows: moved by a row and
     painted (the aim: under 16 ms). */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "benchhome.h"
#include "benchpaint.h"
#include "box/jbox.h"
#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/obc.h"
#include "browserui/explorer/objdata.h"
#include "browserui/explorer/searchtext.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcherlayers.h"
#include "toolkit/dataview/sectionedlist.h"
#include "toolkit/lookandfeel.h"

namespace {

/* n records over twenty categories, each with a digest; about 125 bytes a record. */
std::string recordsText(int n)
{
    // Writes the JSON by hand, with a comma before every record but the first. Record 21 becomes
    // object21 with the categories Category1 and Basic, since 21 % 20 is 1. Nothing put into the
    // strings needs escaping.
    std::string t = "{";
    for (int i = 0; i < n; ++i)
        t += std::string(i ? ", " : "") + "\"object" + std::to_string(i) + "\": {\"digest\": \"Does thing number " +
             std::to_string(i) + " to its input and sends it on\", \"category\": [\"Category" + std::to_string(i % 20) +
             "\", \"Basic\"]}";
    return t + "}";
}

const std::string &bigText()
{
    // 16,000 records of about 125 bytes come to about 2 MB. The text is built on the first call
    // and kept for later ones.
    static const std::string text = recordsText(16000);
    return text;
}

// The environment the benchmarks run in: files and patcher layers first, then JUCE and its look,
// then the box classes and 2,000 records, and last a patcher holding one list box with its
// component. Each step relies on earlier ones, so keep the order.
struct World {
    World()
    {
        zovbench::startFilesInTemporaryHome();
        zovbench::startPatcherLayers();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        look = std::make_unique<zov::toolkit::ZovLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel(look.get());
        obc_objectinfo_initclass();
        obc_initclass();
        objdataLoadFrom(recordsText(2000));
        t_dictionary *d = dictionary_sprintf("@defrect 0 0 400 600 @title bench");
        t_atom a;
        atom_setobj(&a, d);
        patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
        // The dictionary only carries the patcher's arguments, so it is released here once the
        // patcher has been made from it.
        object_free(d);
        t_object *made = newobject_sprintf(patcher, "@zovclass obc @patching_rect 0 0 300 600");
        // A failure to make the box leaves list null, and then component stays null too. The
        // benchmarks that paint test component before using either.
        list = made ? jbox_get_object(made) : nullptr;
        component = list ? zov::browserui::newBoxComponent(reinterpret_cast<zov::browserui::BrowserBox *>(list)) : nullptr;
        if (component)
            component->setSize(300, 600);
    }
    static void objdataLoadFrom(const std::string &text)
    {
        zov::browserui::objdataLoad(dictionary_fromjson(text.c_str()));
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<zov::toolkit::ZovLookAndFeel> look;
    t_object *patcher = nullptr;
    t_object *list = nullptr;
    juce::Component *component = nullptr;
};

World &world() { return zovbench::keptWorld<World>(); }

void LoadRecords2MB(benchmark::State &state)
{
    // Called for its side effects: the layers have to be started before a dictionary can be parsed
    // or loaded.
    world();
    for (auto _ : state)
        benchmark::DoNotOptimize(zov::browserui::objdataLoad(dictionary_fromjson(bigText().c_str())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bigText().size()));
    // Puts the 2,000 records back after the 16,000-record loads, because the keystroke and scroll
    // benchmarks are sized for 2,000.
    World::objdataLoadFrom(recordsText(2000));
}

void JuceJsonParse2MB(benchmark::State &state)
{
    // The conversion to a JUCE string happens before the loop, so only the parse is timed.
    const juce::String text(bigText());
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::JSON::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bigText().size()));
}

/* A keystroke adds or takes back the second letter, as typing and deleting do. */
void Keystroke2000(benchmark::State &state)
{
    World &w = world();
    if (!w.component) {
        state.SkipWithError("no list component");
        return;
    }
    zov::browserui::ExplorerFilterState filter;
    juce::Image image(juce::Image::ARGB, 300, 600, true);
    bool longer = false;
    for (auto _ : state) {
        // The flag flips before it is read, so the first pass searches for "ob", the second for
        // "o", and so on. The search text therefore differs on each pass.
        filter.search = (longer = !longer) ? "ob" : "o";
        // The filter state goes along by address with its callback, so the search text just set is
        // what lies behind the pointer. The state must stay alive during the call.
        object_method(w.list, gensym("performfilter"), &zov::browserui::explorerFilter, &filter, 0L, 0L, nullptr);
        zovbench::paintWhole(*w.component, image);
    }
}

class Names : public juce::ListBoxModel {
public:
    // Points into the caller's string array instead of copying names, so that array must not be
    // resized or destroyed while rows are shown.
    std::vector<const juce::String *> shown;
    int getNumRows() override { return static_cast<int>(shown.size()); }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool) override
    {
        // The row is used without a range check, so the list box must be told through
        // updateContent whenever shown changes, before it paints again.
        g.drawText(*shown[static_cast<size_t>(row)], 0, 0, width, height, juce::Justification::centredLeft);
    }
};

void JuceListBoxKeystroke2000(benchmark::State &state)
{
    world();
    juce::StringArray names, digests;
    for (int i = 0; i < 2000; ++i) {
        names.add("object" + juce::String(i));
        digests.add("Does thing number " + juce::String(i) + " to its input and sends it on");
    }
    Names model;
    juce::ListBox box("names", &model);
    // At 22 pixels a row, the 600-pixel box has room for 27 full rows and part of another.
    // Painting is bounded by that, while the filter walks all 2,000 names.
    box.setRowHeight(22);
    box.setSize(300, 600);
    juce::Image image(juce::Image::ARGB, 300, 600, true);
    bool longer = false;
    for (auto _ : state) {
        const juce::String search = (longer = !longer) ? "ob" : "o";
        // Clearing a vector keeps its capacity, so passes after the first refill it without
        // allocating.
        model.shown.clear();
        // Both search texts occur in every name, so all 2,000 rows stay shown on each pass. The
        // digest is searched only when the name does not match.
        for (int i = 0; i < names.size(); ++i)
            if (names[i].containsIgnoreCase(search) || digests[i].containsIgnoreCase(search))
                model.shown.push_back(&names.getReference(i));
        box.updateContent();
        zovbench::paintWhole(box, image);
    }
}

void ScrollFrame2000(benchmark::State &state)
{
    World &w = world();
    // The list box has to be the component's first child. The cast gives null for a child of
    // another type or when there is none, and the benchmark is then skipped with an error.
    auto *list = w.component ? dynamic_cast<zov::toolkit::HierarchicalListBox *>(w.component->getChildComponent(0))
                             : nullptr;
    if (!list) {
        state.SkipWithError("no list");
        return;
    }
    // A filter state left at its defaults replaces the search that the keystroke benchmark may
    // have left on the list.
    zov::browserui::ExplorerFilterState filter;
    object_method(w.list, gensym("performfilter"), &zov::browserui::explorerFilter, &filter, 0L, 0L, nullptr);
    object_method(w.list, gensym("disclosecategory"), gensym(""));
    juce::Image image(juce::Image::ARGB, 300, 600, true);
    const double rows = static_cast<double>(list->getNumRowsOnScreen());
    double at = 0;
    for (auto _ : state) {
        // Positions run from 0 at the top to 1 at the bottom, covering the rows beyond one page.
        // With 27 rows on screen the step is 1/1973, which is one row. Once the position passes 1,
        // the next frame starts again at 0. The 2000 must match the number of records World loads.
        at = at > 1.0 ? 0 : at + 1.0 / (2000.0 - rows);
        list->setVerticalPosition(at);
        zovbench::paintWhole(*w.component, image);
    }
}

BENCHMARK(LoadRecords2MB)->Unit(benchmark::kMillisecond);
BENCHMARK(JuceJsonParse2MB)->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke2000)->Unit(benchmark::kMillisecond);
BENCHMARK(JuceListBoxKeystroke2000)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollFrame2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

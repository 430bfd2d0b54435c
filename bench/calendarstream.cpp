/* The calendar of recent files holding 10,000 events of today, painted into software images:
   rebuilding its rows from the data model, and one scroll step (a page down, with the paint of
   the whole view), beside a plain juce::TreeView of one open header and 10,000 rows of the
   same heights and an opaque background. The rows paint their names in both. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

#include "patcherlayers.h"
#include "treeviewsteps.h"
#include "toolkit/boxes/calendarstream.h"

namespace {

// The count callback in World and the plain tree's loop both read this, so the two trees hold the
// same number of rows.
constexpr int kItems = 10000;
// Width and height repeat the 400 by 600 of the box's patching_rect in World, so a new size has to
// go in both places.
constexpr int kWidth = 400;
constexpr int kHeight = 600;

using zov::toolkitboxes::CalendarEvent;

struct World {
    World()
    {
        zovbench::startPatcherLayers();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // Comes before jpatcher_newobject, which is asked for a box of class "calendarstream".
        calendarstream_initclass();
        // The events come from these two callbacks. The first reports 10,000 for "today" and 0 for
        // other buckets, whatever time an event carries; the second names event n "file n", the
        // text that PlainRow n shows too.
        zov::toolkitboxes::setCalendarSeams(
            {[](t_object *, t_symbol *bucket) -> long { return bucket == gensym("today") ? kItems : 0; },
             [](t_object *, t_symbol *, long n, CalendarEvent *out) {
                 out->time = n;
                 out->name = "file " + std::to_string(n);
                 out->kind = gensym("patcher");
                 return true;
             }});
        calendar = &dictionary_new()->ob;
        gensym("##calhack##")->s_thing = calendar;
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        t_dictionary *d = dictionary_fromjson(R"({"zovclass": "calendarstream", "patching_rect": [0, 0, 400, 600]})");
        t_atom a = zov::objectAtom(d), result{};
        jpatcher_newobject(patcher, gensym("newobject"), 1, &a, &result);
        box = static_cast<t_object *>(atom_getobj(&result));
        model = calendarstream_datamodel_new(box);
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_object *calendar;
    t_jpatcher *patcher;
    t_object *box;
    t_object *model;
};

World &world()
{
    // Allocated once and left alive until the process ends, so the JUCE initialiser inside is not
    // torn down during static destruction.
    static World *const w = new World;
    return *w;
}

struct Shown {
    // world() is evaluated before the component's constructor runs, so JUCE and the data model are
    // up by then even when this is the first benchmark.
    Shown() : component(world().box, nullptr, world().model)
    {
        component.setSize(kWidth, kHeight);
        zovbench::settleTree();
    }
    zov::toolkitboxes::CalendarStreamComponent component;
};

struct PlainRow : juce::TreeViewItem {
    explicit PlainRow(int i) : text("file " + juce::String(i)) {}
    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return 24; }
    void paintItem(juce::Graphics &g, int width, int height) override
    {
        g.fillAll(juce::Colour(64, 69, 77));
        g.setColour(juce::Colour(233, 233, 233));
        g.setFont(juce::Font(13.0f));
        g.drawText(text, 32, 0, width - 32, height, juce::Justification::centredLeft, true);
    }
    juce::String text;
};

struct PlainHeader : juce::TreeViewItem {
    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override { return 24; }
};

struct Plain {
    Plain()
    {
        rebuild();
        zovbench::showPlainTree(tree, root, juce::Colours::steelblue, kWidth, kHeight);
    }
    // A juce::TreeView does not own its root item, so the root is detached here while both members
    // are still alive.
    ~Plain() { tree.setRootItem(nullptr); }
    void rebuild()
    {
        // Deletes the old header together with its 10,000 rows, so a timed rebuild pays for their
        // destruction as well as their creation.
        root.clearSubItems();
        // A new header has the default openness, so whether its rows show after a rebuild follows
        // the tree's own default.
        auto *header = new PlainHeader();
        root.addSubItem(header);
        for (int i = 0; i < kItems; ++i)
            header->addSubItem(new PlainRow(i));
        root.treeHasChanged();
    }
    PlainHeader root;
    juce::TreeView tree;
};

void BM_CalendarRebuild(benchmark::State &state)
{
    Shown shown;
    for (auto _ : state)
        shown.component.regenerateTree();
}
BENCHMARK(BM_CalendarRebuild)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CalendarTreeViewRebuild(benchmark::State &state)
{
    // Called for its side effect: JUCE has to be started before Plain builds its TreeView, also
    // when a filter runs this benchmark alone.
    world();
    Plain plain;
    for (auto _ : state)
        plain.rebuild();
}
BENCHMARK(BM_CalendarTreeViewRebuild)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CalendarScrollStep(benchmark::State &state)
{
    Shown shown;
    zovbench::pageDownSteps(state, *shown.component.getTree().getViewport(), shown.component);
}
BENCHMARK(BM_CalendarScrollStep)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_CalendarTreeViewScrollStep(benchmark::State &state)
{
    world();
    Plain plain;
    zovbench::pageDownSteps(state, *plain.tree.getViewport(), plain.tree);
}
BENCHMARK(BM_CalendarTreeViewScrollStep)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

BENCHMARK_MAIN();

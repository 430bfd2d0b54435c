/* The dictionary view showing 10,000 keys three levels deep (100 keys, each of 10 keys, each
   of 10 numbers), painted into software images: a dictionary handed over and the rows built
   and first painted, and one scroll step (a page down, with the paint of the whole view),
   beside a plain juce::TreeView of the same rows, open, painting the same texts. Then the view
   following a registered dictionary of those keys that is modified 100 times a second for 5 s
   (a key added and "modified" told, from a timer of the main thread), painted at 60 Hz as its
   window would be: "main_thread_share" is the main thread's CPU time over those 5 s of wall
   time, "rebuilds_seen" how many of the paints found rows made again. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <time.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/eventhandler.h"
#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcherlayers.h"
#include "toolkit/boxes/dictview.h"
#include "treeviewsteps.h"
#include "zov/dictionary.h"
#include "zov/dictobj.h"
#include "zov/notify.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 600;
constexpr int kFanOut = 10;
constexpr int kTop = 100;

t_dictionary *threeLevels()
{
    t_dictionary *top = dictionary_new();
    for (int i = 0; i < kTop; ++i) {
        t_dictionary *middle = dictionary_new();
        for (int j = 0; j < kFanOut; ++j) {
            t_dictionary *bottom = dictionary_new();
            for (int k = 0; k < kFanOut; ++k)
                dictionary_appendlong(bottom, gensym(("leaf" + std::to_string(k)).c_str()), i * 100 + j * 10 + k);
            dictionary_appenddictionary(middle, gensym(("mid" + std::to_string(j)).c_str()),
                                        reinterpret_cast<t_object *>(bottom));
        }
        dictionary_appenddictionary(top, gensym(("top" + std::to_string(i)).c_str()),
                                    reinterpret_cast<t_object *>(middle));
    }
    return top;
}

struct World {
    World()
    {
        zovbench::startPatcherLayers();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // The application's way of serving the kernel's queues on the message thread: a
        // lookup by name waits in the low-priority queue for the handler's pass.
        zov::app::EventHandlerServices services;
        services.firstTimeInit = [] {}; // no menus here
        handler = std::make_unique<zov::app::MainThreadEventHandler>(services);
        zov::app::setMainThreadWaker(handler.get());
        dictview_initclass();
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        t_dictionary *d = dictionary_fromjson(R"({"zovclass": "dict.view", "patching_rect": [0, 0, 400, 600],
            "bgcolor": [1, 1, 1, 1], "stripecolor": [0.9, 0.9, 0.9, 1], "textcolor": [0, 0, 0, 1]})");
        t_atom a = zov::objectAtom(d), result{};
        jpatcher_newobject(patcher, gensym("newobject"), 1, &a, &result);
        box = static_cast<t_dict_view *>(atom_getobj(&result));
        dictionary = threeLevels();
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<zov::app::MainThreadEventHandler> handler;
    t_jpatcher *patcher;
    t_dict_view *box;
    t_dictionary *dictionary;
};

World &world()
{
    static World *const w = new World;
    return *w;
}

/* The view's component as a patcher view holds it, the box pointing at it. */
struct Shown {
    Shown() : component(world().box)
    {
        world().box->d_component = &component;
        world().box->d_root = component.getRoot();
        component.setSize(kWidth, kHeight);
    }
    ~Shown()
    {
        object_method(world().box, gensym("setdictionary"), nullptr);
        world().box->d_component = nullptr;
        world().box->d_root = nullptr;
    }
    zov::toolkitboxes::DictionaryViewComponent component;
};

struct PlainRow : juce::TreeViewItem {
    PlainRow(const juce::String &t, bool branch) : text(t), branch(branch) {}
    bool mightContainSubItems() override { return branch; }
    int getItemHeight() const override { return 20; }
    void paintItem(juce::Graphics &g, int width, int height) override
    {
        g.fillAll(getRowNumberInTree() % 2 ? juce::Colours::white : juce::Colour(230, 230, 230));
        g.setColour(juce::Colours::black);
        g.setFont(juce::Font(13.0f));
        g.drawText(text, 5, 0, width - 5, height, juce::Justification::centredLeft, true);
    }
    juce::String text;
    bool branch;
};

struct Plain {
    Plain()
    {
        tree.setRootItem(&root);
        tree.setRootItemVisible(false);
        tree.setDefaultOpenness(true);
        tree.setIndentSize(24);
        tree.setColour(juce::TreeView::backgroundColourId, juce::Colours::white);
        tree.setSize(kWidth, kHeight);
    }
    ~Plain() { tree.setRootItem(nullptr); }
    void rebuild()
    {
        root.clearSubItems();
        for (int i = 0; i < kTop; ++i) {
            auto *top = new PlainRow("top" + juce::String(i), true);
            root.addSubItem(top);
            for (int j = 0; j < kFanOut; ++j) {
                auto *middle = new PlainRow("mid" + juce::String(j), true);
                top->addSubItem(middle);
                for (int k = 0; k < kFanOut; ++k)
                    middle->addSubItem(new PlainRow("leaf" + juce::String(k) + ": " + juce::String(i * 100 + j * 10 + k), false));
            }
        }
        root.treeHasChanged();
        tree.getViewport()->setViewPosition(0, 0);
    }
    PlainRow root{"root", true};
    juce::TreeView tree;
};

void BM_DictViewShownAndFirstPainted(benchmark::State &state)
{
    Shown shown;
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state) {
        object_method(world().box, gensym("setdictionary"), world().dictionary);
        zovbench::paintInto(shown.component, image);
        state.PauseTiming();
        state.counters["top rows"] = shown.component.getRoot()->getNumSubItems();
        object_method(world().box, gensym("setdictionary"), nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DictViewShownAndFirstPainted)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DictViewTreeViewBuiltAndFirstPainted(benchmark::State &state)
{
    world();
    Plain plain;
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state) {
        plain.rebuild();
        zovbench::paintInto(plain.tree, image);
    }
}
BENCHMARK(BM_DictViewTreeViewBuiltAndFirstPainted)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DictViewScrollStep(benchmark::State &state)
{
    Shown shown;
    object_method(world().box, gensym("setdictionary"), world().dictionary);
    zovbench::settleTree();
    zovbench::pageDownSteps(state, *shown.component.getTree().getViewport(), shown.component);
}
BENCHMARK(BM_DictViewScrollStep)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_DictViewTreeViewScrollStep(benchmark::State &state)
{
    world();
    Plain plain;
    plain.rebuild();
    zovbench::settleTree();
    zovbench::pageDownSteps(state, *plain.tree.getViewport(), plain.tree);
}
BENCHMARK(BM_DictViewTreeViewScrollStep)->Unit(benchmark::kMillisecond)->Iterations(50);

double dictViewThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

/* Calls its function at a fixed period on the main thread's loop. */
struct DictViewTicker : juce::Timer {
    explicit DictViewTicker(std::function<void()> f) : tick(std::move(f)) {}
    ~DictViewTicker() override { stopTimer(); }
    void timerCallback() override { tick(); }
    std::function<void()> tick;
};

void BM_DictViewFollowingAHundredModificationsASecond(benchmark::State &state)
{
    Shown shown;
    t_dictionary *d = threeLevels();
    t_symbol *name = gensym("benchdictviewfollowed");
    dictobj_register(d, &name);
    object_method(world().box, gensym("dictionary"), name);
    zovbench::settleTree();
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state) {
        long modifications = 0, rebuildsSeen = 0;
        int rowsAtLastPaint = shown.component.getRoot()->getNumSubItems();
        DictViewTicker modify([&] {
            dictionary_appendlong(d, gensym(("added" + std::to_string(modifications)).c_str()), modifications);
            ++modifications;
            object_notify(d, gensym("modified"), nullptr);
        });
        DictViewTicker paint([&] {
            const int rows = shown.component.getRoot()->getNumSubItems();
            rebuildsSeen += rows != rowsAtLastPaint;
            rowsAtLastPaint = rows;
            zovbench::paintInto(shown.component, image);
        });
        const double cpuBefore = dictViewThreadCpuSeconds();
        const double wallBefore = juce::Time::getMillisecondCounterHiRes();
        modify.startTimer(10);
        paint.startTimerHz(60);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5000);
        modify.stopTimer();
        paint.stopTimer();
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
        state.counters["main_thread_share"] = (dictViewThreadCpuSeconds() - cpuBefore) / wall;
        state.counters["modifications"] = static_cast<double>(modifications);
        state.counters["rebuilds_seen"] = static_cast<double>(rebuildsSeen);
    }
    object_method(world().box, gensym("setdictionary"), nullptr);
    dictobj_release(d);
}
BENCHMARK(BM_DictViewFollowingAHundredModificationsASecond)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();

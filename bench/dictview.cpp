/* The dictionary view showing 10,000 keys three levels deep (100 keys, each of 10 keys, each
   of 10 numbers), painted into software images: a dictionary handed over and the rows built
   and first painted, and one scroll step (a page down, with the paint of the whole view),
   beside a plain juce::TreeView of the same rows, open, painting the same texts. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcherlayers.h"
#include "toolkit/boxes/dictview.h"
#include "treeviewsteps.h"
#include "zov/dictionary.h"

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

} // namespace

BENCHMARK_MAIN();

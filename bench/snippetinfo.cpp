/* The snippet info of 1,000 object boxes with text in a view (40 columns), all boxes at once:
   the kinds, names, extent and the picture as base-64 PNG text, beside what the picture costs
   on its own done directly: the view's boxes drawn into a JUCE image of their extent and JUCE's
   PNG encoding of it. Items are snippet infos; the figure to watch is the ratio, in ms. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <memory>
#include <string>

#include "data/dictionary.h"
#include "docs/snippets/snippetinfo.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherviews.h"
#include "textboxclass.h"
#include "view/boxlayer.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "viewlayers.h"

namespace {

constexpr int kBoxes = 1000, kColumns = 40, kCellW = 130, kCellH = 30, kBoxW = 120, kBoxH = 22;

struct World {
    World()
    {
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        zovbench::startViewLayers();
        zovbench::makeTextBoxClass("benchsnippetbox", zov::asMethod(&jnewobj_paint), 1);
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        for (int i = 0; i < kBoxes; ++i) {
            const int x = (i % kColumns) * kCellW + 5, y = (i / kColumns) * kCellH + 5;
            const std::string json = R"({"zovclass": "benchsnippetbox", "patching_rect": [)" + std::to_string(x) +
                                     ", " + std::to_string(y) + ", " + std::to_string(kBoxW) + ", " +
                                     std::to_string(kBoxH) + "]}";
            zovbench::newTextBox(patcher, json.c_str(), ("object " + std::to_string(i)).c_str());
        }
        zov::view::PatcherComponent::s_boxfadetime = 0;
        t_atom a[2];
        atom_setobj(a, patcher);
        atom_setsym(a + 1, gensym(""));
        view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
        zov::view::canvasOf(view)->setSize(1200, 800);
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_jpatcher *patcher = nullptr;
    t_object *view = nullptr;
};

World &world()
{
    static World w;
    return w;
}

void SnippetInfo(benchmark::State &state)
{
    World &w = world();
    std::size_t bytes = 0;
    for (auto _ : state) {
        t_dictionary *info = dictionary_new();
        jpatcher_getsnippetinfo(reinterpret_cast<t_object *>(w.patcher), w.view, info, 0, nullptr);
        const char *image = nullptr;
        dictionary_getstring(info, gensym("image"), &image);
        bytes = image ? std::strlen(image) : 0;
        object_free(info);
    }
    state.counters["imagebytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SnippetInfo)->Unit(benchmark::kMillisecond);

/* The peer: the boxes' extent drawn into a JUCE image and encoded by JUCE as PNG. */
void SnapshotAndPng(benchmark::State &state)
{
    World &w = world();
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(w.view);
    long count = 0;
    t_atom *boxes = nullptr;
    jpatcher_getboxes(w.patcher, &count, &boxes);
    t_rect span{};
    jpatcher_boxspan(w.patcher, w.view, count, boxes, &span);
    sysmem_freeptr(boxes);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const juce::Image picture = canvas->createPatcherSnapshot(&span, false, true);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream(picture, out);
        bytes = out.getDataSize();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pngbytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SnapshotAndPng)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

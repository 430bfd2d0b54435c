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
#include "patcherlayers.h"
#include "textboxclass.h"
#include "toolkit/fontservice.h"
#include "view/boxlayer.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewstartup.h"
#include "viewlayers.h"

namespace {

constexpr int kBoxes = 1000, kColumns = 40, kCellW = 130, kCellH = 30, kBoxW = 120, kBoxH = 22;

using World = zovbench::BoxGridView;

World &world()
{
    static World w({"benchsnippetbox", kBoxes, kColumns, kCellW, kCellH, kBoxW, kBoxH, "object", 1200, 800});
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

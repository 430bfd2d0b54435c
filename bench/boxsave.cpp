/* Saving a patcher of N boxes and 1.5 N cords: (a) the save as the program makes it
   (jpatcher_savetohandle, which writes each box and cord as it is made); (b) the patcher
   dictionary built whole by jpatcher_appendtodictionary, then written by the JSON writer and
   freed, the way a save went before; (c) RapidJSON's PrettyWriter writing the same document
   from its DOM. The same bytes come out of (a) and (b); a/c and b/c are the figures. And the
   copy of a selection: every box given to jpatcher_appendboxestodictionary, and every cord to
   jpatcher_appendlinestodictionary, beside the same entries written from the whole lists,
   whose time per box should not grow with N. Run with --benchmark_repetitions and
   --benchmark_enable_random_interleaving for medians. */
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "../tests/patcher/cordpatchers.h"
#include "box/jbox.h"
#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patcherlayers.h"
#include "prettywriterpeer.h"

namespace {

t_class *g_class = nullptr;

void *saveBoxNew(t_symbol *, long argc, t_atom *argv) { return zovtest::newReadyBox(g_class, argc, argv, 2); }

void saveBoxFree(t_jbox *x) { jbox_free(x); }

void start()
{
    if (!zovbench::startPatcherLayers())
        return;
    g_class = class_new("savebenchbox", zov::asMethod(&saveBoxNew), zov::asMethod(&saveBoxFree), sizeof(t_jbox),
                        nullptr, ATOM_VARLIST, 0);
    g_class->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(g_class, JBOX_DRAWFIRSTIN | JBOX_COLOR);
    class_register(gensym("box"), g_class);
}

/* The patcher of N boxes, loaded once per size and kept. */
t_jpatcher *patcherOf(long boxes)
{
    static std::map<long, t_jpatcher *> made;
    auto found = made.find(boxes);
    if (found != made.end())
        return found->second;
    start();
    zovtest::GeneratedPatcher g;
    g.boxClass = "savebenchbox";
    g.boxes = boxes;
    g.cords = boxes + boxes / 2;
    g.decorate = true;
    t_dictionary *outer = dictionary_fromjson(zovtest::generatedPatcherText(g).c_str());
    t_object *inner = nullptr;
    dictionary_getdictionary(outer, gensym("patcher"), &inner);
    t_atom a = zov::objectAtom(inner);
    auto *p = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(outer);
    return made.emplace(boxes, p).first->second;
}

std::string savedText(t_jpatcher *p)
{
    t_handle h = sysmem_newhandle(0);
    jpatcher_savetohandle(p, h);
    std::string text = *h;
    sysmem_freehandle(h);
    return text;
}

void perBox(benchmark::State &state)
{
    state.counters["us_per_box"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_SaveStreamed(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(state.range(0));
    for (auto _ : state) {
        t_handle h = sysmem_newhandle(0);
        jpatcher_savetohandle(p, h);
        benchmark::DoNotOptimize(*h);
        sysmem_freehandle(h);
    }
    perBox(state);
}

void BM_SaveThroughWholeDictionary(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(state.range(0));
    for (auto _ : state) {
        t_dictionary *d = dictionary_new();
        jpatcher_appendtodictionary(p, d);
        t_jsonwriter *w = jsonwriter_new();
        jsonwriter_writedictionary(w, d);
        t_handle h = nullptr;
        jsonwriter_getoutput(w, &h);
        benchmark::DoNotOptimize(h);
        object_free(w);
        object_free(d);
    }
    perBox(state);
}

void BM_PeerPrettyWriter(benchmark::State &state)
{
    const std::string text = savedText(patcherOf(state.range(0)));
    zovbench::prettyWriteEach(state, text);
    perBox(state);
}

/* Every item of the list, as a select-all copy gives them. */
std::vector<t_object *> allOf(t_linklist *list)
{
    std::vector<t_object *> items;
    for (t_llelem *e = list->head; e; e = e->next)
        items.push_back(static_cast<t_object *>(e->thing));
    return items;
}

template <typename Append>
void appendEach(benchmark::State &state, Append append)
{
    for (auto _ : state) {
        t_dictionary *d = dictionary_new();
        append(d);
        benchmark::DoNotOptimize(d);
        object_free(d);
    }
    perBox(state);
}

void BM_AppendChosenBoxes(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(state.range(0));
    std::vector<t_object *> boxes = allOf(p->boxes);
    appendEach(state, [&](t_dictionary *d) {
        jpatcher_appendboxestodictionary(p, d, static_cast<long>(boxes.size()), boxes.data());
    });
}

void BM_AppendAllBoxes(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(state.range(0));
    appendEach(state, [&](t_dictionary *d) { jpatcher_doappendboxestodictionary(p, d, 0); });
}

void BM_AppendChosenLines(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(state.range(0));
    std::vector<t_object *> lines = allOf(p->lines);
    appendEach(state, [&](t_dictionary *d) {
        jpatcher_appendlinestodictionary(p, d, static_cast<long>(lines.size()), lines.data());
    });
}

void BM_AppendAllLines(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(state.range(0));
    appendEach(state, [&](t_dictionary *d) { jpatcher_doappendlinestodictionary(p, d, 0); });
}

BENCHMARK(BM_SaveStreamed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveThroughWholeDictionary)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPrettyWriter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendChosenBoxes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendAllBoxes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendChosenLines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendAllLines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

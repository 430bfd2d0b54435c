/* Patchers with many cords loaded from their dictionaries: N boxes of a small benchmark class
   with 1.5 N cords (each box feeds the next one or two), made from the parsed patcher
   dictionary and freed, beside RapidJSON's DOM parse of the same text (a floor: it only
   reads). The time per box at N = 1,000, 10,000 and 100,000 shows whether loading is linear;
   the peer's time per box is the yardstick. Run with --benchmark_repetitions and
   --benchmark_enable_random_interleaving for medians. */
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <string>

#include "../tests/patcher/cordpatchers.h"
#include "box/jbox.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcherlayers.h"

namespace {

t_class *g_class = nullptr;

void *cordBoxNew(t_symbol *, long argc, t_atom *argv) { return zovtest::newReadyBox(g_class, argc, argv, 2); }

void cordBoxFree(t_jbox *x) { jbox_free(x); }
void cordBoxInt(t_jbox *, t_atom_long) {}

void start()
{
    if (!zovbench::startPatcherLayers())
        return;
    g_class = class_new("cordbenchbox", zov::asMethod(&cordBoxNew), zov::asMethod(&cordBoxFree), sizeof(t_jbox),
                        nullptr, ATOM_VARLIST, 0);
    g_class->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(g_class, JBOX_DRAWFIRSTIN);
    class_addmethod(g_class, zov::asMethod(&cordBoxInt), "int", ATOM_LONG, 0);
    class_register(gensym("box"), g_class);
}

std::string patcherText(long boxes)
{
    zovtest::GeneratedPatcher g;
    g.boxClass = "cordbenchbox";
    g.boxes = boxes;
    g.cords = boxes + boxes / 2;
    return zovtest::generatedPatcherText(g);
}

/* The patcher made from the parsed dictionary, then freed; parsing is outside the timing. */
void LoadCords(benchmark::State &state)
{
    start();
    const long boxes = static_cast<long>(state.range(0));
    t_dictionary *outer = dictionary_fromjson(patcherText(boxes).c_str());
    t_object *inner = nullptr;
    dictionary_getdictionary(outer, gensym("patcher"), &inner);
    for (auto _ : state) {
        t_atom a = zov::objectAtom(inner);
        auto *p = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
        benchmark::DoNotOptimize(p);
        object_free(p);
    }
    object_free(outer);
    state.counters["us_per_box"] = benchmark::Counter(static_cast<double>(boxes) * 1e-6,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void PeerParse(benchmark::State &state)
{
    const long boxes = static_cast<long>(state.range(0));
    const std::string text = patcherText(boxes);
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        benchmark::DoNotOptimize(doc.IsObject());
    }
    state.counters["us_per_box"] = benchmark::Counter(static_cast<double>(boxes) * 1e-6,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

BENCHMARK(LoadCords)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerParse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

/* Object boxes made from their box dictionaries and written back.
   (a) N object boxes holding small classic objects (texts such as "benchtrig b b",
   "benchtrig 0 0", "benchtrig a b", "benchtrig") made through "newobject" into one patcher;
   (b) the same objects made from their texts by the "#N" maker alone; (c) the N boxes written
   back with "appendtodictionary"; (d) dictionary_clone of the same N dictionaries. The ratios
   a/b and c/d are the figures. Run with --benchmark_repetitions and
   --benchmark_enable_random_interleaving for medians. */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "box/boxdictionary.h"
#include "box/jbox.h"
#include "patcherlayers.h"
#include "data/datastartup.h"
#include "data/jsonreader.h"
#include "files/filesstartup.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "time/timestartup.h"

namespace {

/* A classic object with one outlet per argument, standing for the trigger, pack and route
   objects of a real patcher. */
struct Trig {
    t_object ob;
};
t_class *g_trig = nullptr;

void *trigNew(t_symbol *, long argc, t_atom *)
{
    auto *x = static_cast<Trig *>(object_alloc(g_trig));
    for (long i = 0; x && i < argc; ++i)
        outlet_append(&x->ob, nullptr, nullptr);
    return x;
}

void start()
{
    if (!zovbench::startPatcherLayers())
        return;
    g_trig = class_new("benchtrig", zov::asMethod(&trigNew), nullptr, sizeof(Trig), nullptr, ATOM_VARLIST, 0);
    class_register(gensym("box"), g_trig);
}

const char *const kTexts[] = {"benchtrig b b", "benchtrig 0 0", "benchtrig a b", "benchtrig"};

t_jpatcher *newPatcher()
{
    return static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
}

std::vector<t_dictionary *> dictionaries(long n)
{
    std::vector<t_dictionary *> made;
    for (long i = 0; i < n; ++i) {
        const std::string json = R"({"zovclass": "newobj", "id": "obj-)" + std::to_string(i + 1) +
                                 R"(", "patching_rect": [)" + std::to_string(i % 40 * 50) + ", " +
                                 std::to_string(i / 40 * 30) + R"(, 80, 22], "text": ")" + kTexts[i % 4] + "\"}";
        made.push_back(dictionary_fromjson(json.c_str()));
    }
    return made;
}

std::vector<t_object *> makeBoxes(t_jpatcher *p, const std::vector<t_dictionary *> &dicts)
{
    std::vector<t_object *> boxes;
    boxes.reserve(dicts.size());
    for (t_dictionary *d : dicts) {
        t_atom a = zov::objectAtom(d), result{};
        jpatcher_newobject(p, gensym("newobject"), 1, &a, &result);
        boxes.push_back(static_cast<t_object *>(atom_getobj(&result)));
    }
    return boxes;
}

void perBox(benchmark::State &state)
{
    state.counters["us_per_box"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_ObjectBoxesFromDictionaries(benchmark::State &state)
{
    start();
    std::vector<t_dictionary *> dicts = dictionaries(state.range(0));
    for (auto _ : state) {
        t_jpatcher *p = newPatcher();
        benchmark::DoNotOptimize(makeBoxes(p, dicts));
        state.PauseTiming();
        object_free(p);
        state.ResumeTiming();
    }
    for (t_dictionary *d : dicts)
        object_free(d);
    perBox(state);
}
BENCHMARK(BM_ObjectBoxesFromDictionaries)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ObjectsFromTextsByTheMaker(benchmark::State &state)
{
    start();
    const long n = state.range(0);
    std::vector<std::vector<t_atom>> args;
    for (long i = 0; i < n; ++i) {
        std::vector<t_atom> a;
        const std::string text = kTexts[i % 4];
        for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1))
            a.push_back(zov::symbolAtom(gensym(text.substr(at + 1, text.find(' ', at + 1) - at - 1).c_str())));
        args.push_back(a);
    }
    t_object *maker = zov::symbol_bound_object(gensym("#N"));
    std::vector<void *> made(static_cast<size_t>(n));
    for (auto _ : state) {
        for (long i = 0; i < n; ++i) {
            std::vector<t_atom> &a = args[static_cast<size_t>(i)];
            made[static_cast<size_t>(i)] =
                typedmess(maker, gensym("benchtrig"), static_cast<short>(a.size()), a.data());
        }
        state.PauseTiming();
        for (void *o : made)
            object_free(o);
        state.ResumeTiming();
    }
    perBox(state);
}
BENCHMARK(BM_ObjectsFromTextsByTheMaker)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ObjectBoxesWrittenBack(benchmark::State &state)
{
    start();
    std::vector<t_dictionary *> dicts = dictionaries(state.range(0));
    t_jpatcher *p = newPatcher();
    std::vector<t_object *> boxes = makeBoxes(p, dicts);
    std::vector<t_dictionary *> out(boxes.size());
    for (auto _ : state) {
        for (size_t i = 0; i < boxes.size(); ++i) {
            out[i] = dictionary_new();
            jbox_appendtodictionary(static_cast<t_jbox *>(static_cast<void *>(boxes[i])), out[i]);
        }
        state.PauseTiming();
        for (t_dictionary *d : out)
            object_free(d);
        state.ResumeTiming();
    }
    object_free(p);
    for (t_dictionary *d : dicts)
        object_free(d);
    perBox(state);
}
BENCHMARK(BM_ObjectBoxesWrittenBack)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DictionaryClone(benchmark::State &state)
{
    start();
    std::vector<t_dictionary *> dicts = dictionaries(state.range(0));
    std::vector<t_dictionary *> out(dicts.size());
    for (auto _ : state) {
        for (size_t i = 0; i < dicts.size(); ++i)
            out[i] = dictionary_clone(dicts[i]);
        state.PauseTiming();
        for (t_dictionary *d : out)
            object_free(d);
        state.ResumeTiming();
    }
    for (t_dictionary *d : dicts)
        object_free(d);
    perBox(state);
}
BENCHMARK(BM_DictionaryClone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

/* Patcher load and save, beside the JSON reader and writer they stand on. Every abstraction
   instance is a patcher, so making one from its dictionary must stay near the cost of reading
   that dictionary's text: (a) a patcher made from a box-less dictionary holding every key of
   the patcher dictionary, and freed, beside the reader parsing the same text; (b) the patcher
   written to a handle beside the writer writing the finished dictionary. Run with
   --benchmark_repetitions and --benchmark_enable_random_interleaving for medians. */
#include <benchmark/benchmark.h>

#include <string>

#include "data/datastartup.h"
#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "files/filesstartup.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "time/timestartup.h"

namespace {

/* A patcher with every key of the dictionary set away from its default, as JSON text. */
struct Corpus {
    std::string text;
    t_dictionary *outer = nullptr;
    t_dictionary *inner = nullptr;
};

const Corpus &corpus()
{
    static Corpus c = [] {
        zov::messaging::startup();
        zov::data::addDataStartup();
        zov::time::startScheduling();
        zov::start_files();
        jpatcher_api_init();
        auto *p = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        const char *settings[][2] = {
            {"openrect", "40 60 0 0"}, {"locked_bgcolor", "0.2 0.25 0.3 1"}, {"editing_bgcolor", "0.9 0.9 0.8 1"},
            {"bglocked", "1"}, {"openinpresentation", "1"}, {"fontsize", "14"}, {"fontface", "1"},
            {"fontname", "Helvetica"}, {"gridonopen", "1"}, {"gridsize", "10 20"}, {"gridsnaponopen", "1"},
            {"objectsnaponopen", "0"}, {"statusbarvisible", "1"}, {"toolbarvisible", "0"},
            {"lefttoolbarpinned", "1"}, {"tallnewobj", "1"}, {"boxanimatetime", "350"}, {"enablehscroll", "0"},
            {"devicewidth", "320"}, {"description", "every key"}, {"digest", "all of them"}, {"tags", "keys"},
            {"subpatcher_template", "Small"}, {"showrootpatcherontab", "0"}, {"showontab", "1"},
            {"workspacedisabled", "1"}, {"isolateaudio", "1"}, {"defaultfocusbox", "obj-3"}, {"title", "Every Key"}};
        for (const auto &s : settings) {
            zov::OwnedAtoms value;
            atom_setparse(&value.count, &value.atoms, s[1]);
            object_attr_setvalueof(p, gensym(s[0]), value.count, value.atoms);
        }
        Corpus made;
        t_handle h = sysmem_newhandle(0);
        jpatcher_savetohandle(p, h);
        made.text = *h;
        sysmem_freehandle(h);
        object_free(p);
        made.outer = dictionary_fromjson(made.text.c_str());
        t_object *inner = nullptr;
        dictionary_getdictionary(made.outer, gensym("patcher"), &inner);
        made.inner = reinterpret_cast<t_dictionary *>(inner);
        return made;
    }();
    return c;
}

constexpr int kPatchers = 10000;

/* Microseconds per patcher, beside the time of the whole batch. */
void countPerPatcher(benchmark::State &state)
{
    state.counters["us_per_patcher"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPatchers * 1e-6,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/* Runs one step kPatchers times per iteration. */
template <typename Step>
void perPatcher(benchmark::State &state, Step step)
{
    for (auto _ : state)
        for (int i = 0; i < kPatchers; ++i)
            step();
    countPerPatcher(state);
}

void MakePatchersFromDictionary(benchmark::State &state)
{
    const Corpus &c = corpus();
    t_atom arg = zov::objectAtom(c.inner);
    perPatcher(state, [&arg] { object_free(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &arg)); });
}
BENCHMARK(MakePatchersFromDictionary)->Unit(benchmark::kMillisecond);

void ReadDictionaryText(benchmark::State &state)
{
    const Corpus &c = corpus();
    perPatcher(state, [&c] { object_free(dictionary_fromjson(c.text.c_str())); });
}
BENCHMARK(ReadDictionaryText)->Unit(benchmark::kMillisecond);

void SavePatcherToHandle(benchmark::State &state)
{
    const Corpus &c = corpus();
    t_atom arg = zov::objectAtom(c.inner);
    void *p = object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &arg);
    for (auto _ : state) {
        t_handle h = sysmem_newhandle(0);
        jpatcher_savetohandle(static_cast<t_jpatcher *>(p), h);
        sysmem_freehandle(h);
    }
    object_free(p);
}
BENCHMARK(SavePatcherToHandle)->Unit(benchmark::kMicrosecond);

void WriteFinishedDictionary(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state) {
        t_jsonwriter *w = jsonwriter_new();
        jsonwriter_writedictionary(w, c.outer);
        t_handle h = nullptr;
        jsonwriter_getoutput(w, &h);
        benchmark::DoNotOptimize(h);
        object_free(w);
    }
}
BENCHMARK(WriteFinishedDictionary)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

/* Interning names that already exist, the common case of gensym, against the usual
   alternative: a std::unordered_map from text to pointer read under a std::shared_mutex.
   Both hold the same word list, filled before timing; both are read from 1 and 8 threads.
   The map is given its best case: a transparent hash, so no key is copied.

   Interning new names, 10,000 and 100,000 at a time, beside a std::unordered_set<std::string>
   that takes the same names: names that share their first 8 characters (the most the symbol
   hash reads, so one chain holds them all), like "v017-params-000123", and names that differ
   in their first 8 characters, like "00123017-params". Each batch has a number of its own
   in its names, so every batch is new to the table; the set starts empty for each batch. */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/symbols.h"

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const
    {
        return std::hash<std::string_view>{}(text);
    }
};

struct Words {
    std::vector<std::string> texts;
    std::vector<std::string_view> views;
    std::unordered_map<std::string, void *, TextHash, std::equal_to<>> map;
    std::shared_mutex mapLock; // guards map

    Words()
    {
        std::ifstream file("/usr/share/dict/words");
        for (std::string line; std::getline(file, line);) {
            if (!line.empty())
                texts.push_back(line);
        }
        if (texts.empty())
            std::fprintf(stderr, "no words in /usr/share/dict/words\n");
        mess_init();
        for (const std::string &text : texts) {
            views.emplace_back(text);
            map.emplace(text, gensym(text.c_str()));
        }
    }
};

Words &words()
{
    static Words instance;
    return instance;
}

/* Each thread starts at its own place in the list, so threads do not read in lock-step. */
std::size_t startFor(const benchmark::State &state, std::size_t count)
{
    auto threads = static_cast<std::size_t>(state.threads());
    return count / threads * static_cast<std::size_t>(state.thread_index());
}

void BM_GensymExisting(benchmark::State &state)
{
    Words &w = words();
    const std::size_t count = w.texts.size();
    std::size_t i = startFor(state, count);
    for (auto _ : state) {
        benchmark::DoNotOptimize(gensym(w.texts[i].c_str()));
        if (++i == count)
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SharedMutexMapExisting(benchmark::State &state)
{
    Words &w = words();
    const std::size_t count = w.views.size();
    std::size_t i = startFor(state, count);
    for (auto _ : state) {
        void *found;
        {
            std::shared_lock<std::shared_mutex> guard(w.mapLock);
            auto it = w.map.find(w.views[i]);
            found = it == w.map.end() ? nullptr : it->second;
        }
        benchmark::DoNotOptimize(found);
        if (++i == count)
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

enum class Names { prefixed, earlyDiffering };

std::vector<std::string> newNames(std::size_t count, Names form)
{
    static int batches = 0;
    int batch = batches++ % 1000; /* under 100,000 names, the first 8 characters stay distinct */
    std::vector<std::string> names(count);
    char text[32];
    for (std::size_t i = 0; i < count; ++i) {
        if (form == Names::prefixed)
            std::snprintf(text, sizeof text, "v%03d-params-%06zu", batch, i);
        else
            std::snprintf(text, sizeof text, "%05zu%03d-params", i, batch);
        names[i] = text;
    }
    return names;
}

void internNew(benchmark::State &state, Names form)
{
    static std::once_flag started;
    std::call_once(started, mess_init);
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> names = newNames(count, form);
        state.ResumeTiming();
        for (const std::string &name : names)
            benchmark::DoNotOptimize(gensym(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void insertNewIntoSet(benchmark::State &state, Names form)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> names = newNames(count, form);
        auto set = std::make_unique<std::unordered_set<std::string>>();
        state.ResumeTiming();
        for (const std::string &name : names)
            benchmark::DoNotOptimize(&*set->emplace(name.c_str()).first);
        state.PauseTiming();
        set.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_GensymNewPrefixed(benchmark::State &state) { internNew(state, Names::prefixed); }
void BM_UnorderedSetNewPrefixed(benchmark::State &state) { insertNewIntoSet(state, Names::prefixed); }
void BM_GensymNewEarlyDiffering(benchmark::State &state) { internNew(state, Names::earlyDiffering); }
void BM_UnorderedSetNewEarlyDiffering(benchmark::State &state) { insertNewIntoSet(state, Names::earlyDiffering); }

} // namespace

BENCHMARK(BM_GensymExisting)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SharedMutexMapExisting)->Threads(1)->Threads(8)->UseRealTime();
// Fixed iterations: every name interned stays for the life of the process.
BENCHMARK(BM_GensymNewPrefixed)->Arg(10000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GensymNewPrefixed)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSetNewPrefixed)->Arg(10000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSetNewPrefixed)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GensymNewEarlyDiffering)->Arg(10000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GensymNewEarlyDiffering)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSetNewEarlyDiffering)->Arg(10000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSetNewEarlyDiffering)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

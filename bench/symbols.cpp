/* Interning names that already exist, the common case of gensym, against the usual
   alternative: a std::unordered_map from text to pointer read under a std::shared_mutex.
   Both hold the same word list, filled before timing; both are read from 1 and 8 threads.
   The map is given its best case: a transparent hash, so no key is copied. */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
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

} // namespace

BENCHMARK(BM_GensymExisting)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SharedMutexMapExisting)->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();

/* Storing and looking up N symbols in a hashtab with the default 59 slots, against a
   std::unordered_map<void *, void *> doing the same job. The slot count never grows, so the
   table's cost rises with N; the figures say by how much. Keys are interned before timing.
   Run with --benchmark_repetitions and --benchmark_enable_random_interleaving to compare the
   two on a loaded machine. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

const std::vector<t_symbol *> &keys(std::size_t n)
{
    static std::unordered_map<std::size_t, std::vector<t_symbol *>> made;
    std::vector<t_symbol *> &list = made[n];
    if (list.empty()) {
        zov::start_object_system();
        for (std::size_t i = 0; i < n; ++i)
            list.push_back(gensym(("bench_hashtab_" + std::to_string(i)).c_str()));
    }
    return list;
}

/* A silent table of plain data: the figures are the table's own, without notifications or
   value freeing. */
t_hashtab *filledTable(const std::vector<t_symbol *> &names)
{
    t_hashtab *x = hashtab_new(0);
    hashtab_flags(x, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
    for (std::size_t i = 0; i < names.size(); ++i)
        hashtab_storelong(x, names[i], static_cast<t_atom_long>(i));
    return x;
}

void BM_HashtabStore(benchmark::State &state)
{
    const std::vector<t_symbol *> &names = keys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        t_hashtab *x = filledTable(names);
        benchmark::DoNotOptimize(x);
        state.PauseTiming();
        object_free(x);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapStore(benchmark::State &state)
{
    const std::vector<t_symbol *> &names = keys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto *map = new std::unordered_map<void *, void *>;
        for (std::size_t i = 0; i < names.size(); ++i)
            (*map)[names[i]] = reinterpret_cast<void *>(i);
        benchmark::DoNotOptimize(map);
        state.PauseTiming();
        delete map;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

/* The keys to look up: in insertion order (neighbouring symbols one after another) or
   shuffled, as lookups by name from a patcher arrive. */
std::vector<t_symbol *> lookupOrder(const benchmark::State &state)
{
    std::vector<t_symbol *> order = keys(static_cast<std::size_t>(state.range(0)));
    if (state.range(1))
        std::shuffle(order.begin(), order.end(), std::mt19937_64(1));
    return order;
}

void BM_HashtabLookup(benchmark::State &state)
{
    t_hashtab *x = filledTable(keys(static_cast<std::size_t>(state.range(0))));
    const std::vector<t_symbol *> order = lookupOrder(state);
    for (auto _ : state) {
        for (t_symbol *name : order) {
            t_atom_long value = 0;
            hashtab_lookuplong(x, name, &value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    object_free(x);
}

void BM_UnorderedMapLookup(benchmark::State &state)
{
    const std::vector<t_symbol *> &names = keys(static_cast<std::size_t>(state.range(0)));
    std::unordered_map<void *, void *> map;
    for (std::size_t i = 0; i < names.size(); ++i)
        map[names[i]] = reinterpret_cast<void *>(i);
    const std::vector<t_symbol *> order = lookupOrder(state);
    for (auto _ : state) {
        for (t_symbol *name : order) {
            auto found = map.find(name);
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_HashtabStore)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMapStore)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
/* 100,000 keys in shuffled order, filled once and read by several threads at once:
   lookups in long slots take no lock, so readers do not queue behind each other. */
struct SharedLookups {
    std::vector<t_symbol *> order;
    t_hashtab *table = nullptr;
    std::unordered_map<void *, void *> map;
};

const SharedLookups &sharedLookups()
{
    static const SharedLookups made = [] {
        SharedLookups s;
        const std::vector<t_symbol *> &names = keys(100000);
        s.table = filledTable(names);
        for (std::size_t i = 0; i < names.size(); ++i)
            s.map[names[i]] = reinterpret_cast<void *>(i);
        s.order = names;
        std::shuffle(s.order.begin(), s.order.end(), std::mt19937_64(1));
        return s;
    }();
    return made;
}

void BM_HashtabLookupThreads(benchmark::State &state)
{
    const SharedLookups &s = sharedLookups();
    for (auto _ : state) {
        for (t_symbol *name : s.order) {
            t_atom_long value = 0;
            hashtab_lookuplong(s.table, name, &value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.order.size()));
}

void BM_UnorderedMapLookupThreads(benchmark::State &state)
{
    const SharedLookups &s = sharedLookups();
    for (auto _ : state) {
        for (t_symbol *name : s.order) {
            auto found = s.map.find(name);
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.order.size()));
}

/* Arguments: key count, shuffled (1) or insertion order (0). */
BENCHMARK(BM_HashtabLookup)->ArgsProduct({{1000, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMapLookup)->ArgsProduct({{1000, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashtabLookupThreads)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMapLookupThreads)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

/* Storing and looking up N symbols in a hashtab with the default 59 slots, against a
   std::unordered_map<void *, void *> doing the same job. The slot count never grows, so the
   table's cost rises with N; the figures say by how much. Keys are interned before timing.
   Eight readers of a shared table are set beside a std::shared_mutex-guarded map. Run with
   --benchmark_repetitions and --benchmark_enable_random_interleaving to compare them on a
   loaded machine. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <shared_mutex>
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
    static std::mutex lock;
    static std::unordered_map<std::size_t, std::vector<t_symbol *>> made;
    std::lock_guard<std::mutex> guard(lock);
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

BENCHMARK(BM_HashtabStore)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMapStore)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

/* A table and a map of the same n keys, filled once and shared by every thread of a run:
   lookups take no lock, so readers do not queue behind each other. The lookup order is
   insertion order (neighbouring symbols one after another) or shuffled, as lookups by name
   from a patcher arrive. */
struct Lookups {
    std::vector<t_symbol *> order;
    t_hashtab *table = nullptr;
    std::unordered_map<void *, void *> map;
};

const Lookups &lookups(std::size_t n, bool shuffled)
{
    static std::mutex lock;
    static std::map<std::pair<std::size_t, bool>, Lookups> made;
    const std::vector<t_symbol *> &names = keys(n);
    std::lock_guard<std::mutex> guard(lock);
    Lookups &s = made[{n, shuffled}];
    if (!s.table) {
        s.table = filledTable(names);
        for (std::size_t i = 0; i < names.size(); ++i)
            s.map[names[i]] = reinterpret_cast<void *>(i);
        s.order = names;
        if (shuffled)
            std::shuffle(s.order.begin(), s.order.end(), std::mt19937_64(1));
    }
    return s;
}

/* Small tables are read many times over: each iteration reads every key this often, so
   that an iteration is long enough to time. */
int64_t roundsFor(std::size_t n) { return n >= 1000 ? 1 : static_cast<int64_t>(1000 / n); }

void BM_HashtabLookup(benchmark::State &state)
{
    const Lookups &s = lookups(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    const int64_t rounds = roundsFor(s.order.size());
    for (auto _ : state) {
        for (int64_t r = 0; r < rounds; ++r) {
            for (t_symbol *name : s.order) {
                t_atom_long value = 0;
                hashtab_lookuplong(s.table, name, &value);
                benchmark::DoNotOptimize(value);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * rounds * static_cast<int64_t>(s.order.size()));
}

/* The peer reads the value too, as a lookup does. */
void BM_UnorderedMapLookup(benchmark::State &state)
{
    const Lookups &s = lookups(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    const int64_t rounds = roundsFor(s.order.size());
    for (auto _ : state) {
        for (int64_t r = 0; r < rounds; ++r) {
            for (t_symbol *name : s.order) {
                auto found = s.map.find(name);
                void *value = found == s.map.end() ? nullptr : found->second;
                benchmark::DoNotOptimize(value);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * rounds * static_cast<int64_t>(s.order.size()));
}

/* Arguments: key count, shuffled (1) or insertion order (0). Dictionaries and class tables
   are mostly small (4 to 64 keys); a large patcher's dictionary holds 100,000. */
void lookupArgs(benchmark::internal::Benchmark *b)
{
    b->ArgsProduct({{4, 16, 64, 1000, 100000}, {0, 1}})->Unit(benchmark::kNanosecond);
}
BENCHMARK(BM_HashtabLookup)->Apply(lookupArgs);
BENCHMARK(BM_UnorderedMapLookup)->Apply(lookupArgs);

/* Four readers of one shared table at once. */
void threadArgs(benchmark::internal::Benchmark *b)
{
    b->ArgsProduct({{4, 16, 64, 100000}, {1}})->Threads(4)->UseRealTime()->Unit(benchmark::kNanosecond);
}
BENCHMARK(BM_HashtabLookup)->Apply(threadArgs);
BENCHMARK(BM_UnorderedMapLookup)->Apply(threadArgs);

/* The peer a table shared between threads would otherwise need: a map behind a read-write
   lock, each lookup holding it shared. */
struct GuardedMap {
    std::shared_mutex lock;
    std::unordered_map<void *, void *> map; /* guarded by lock */
};

GuardedMap &guardedMap(const Lookups &s)
{
    static std::mutex making;
    static std::map<const Lookups *, GuardedMap> made;
    std::lock_guard<std::mutex> guard(making);
    GuardedMap &g = made[&s];
    if (g.map.empty())
        g.map = s.map;
    return g;
}

void BM_SharedMutexMapLookup(benchmark::State &state)
{
    const Lookups &s = lookups(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    GuardedMap &g = guardedMap(s);
    for (auto _ : state) {
        for (t_symbol *name : s.order) {
            std::shared_lock<std::shared_mutex> reading(g.lock);
            auto found = g.map.find(name);
            void *value = found == g.map.end() ? nullptr : found->second;
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.order.size()));
}

/* Eight readers of one large shared table, beside the locked map. */
void eightReaderArgs(benchmark::internal::Benchmark *b)
{
    b->Args({100000, 1})->Threads(8)->UseRealTime()->Unit(benchmark::kNanosecond);
}
BENCHMARK(BM_HashtabLookup)->Apply(eightReaderArgs);
BENCHMARK(BM_SharedMutexMapLookup)->Apply(eightReaderArgs);

} // namespace

BENCHMARK_MAIN();

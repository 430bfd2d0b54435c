/* Dictionaries of 10, 1,000 and 100,000 keys, built, searched, cloned and listed in order,
   beside nlohmann::ordered_json doing the same; the hash table under them searched in random
   order beside std::unordered_map<t_symbol *, void *>; and the string object growing to 1 MB
   in 10-byte appends beside std::string. Keys are made before timing.
   ordered_json keeps its members in a vector and finds a key by walking it, so its appends
   here push members without the duplicate check (a checked insert of 100,000 keys takes
   minutes), and each lookup round searches the same 1,000 keys spread over the document.
   Every key at random is looked up too: there the first read of each key's entry record (the
   per-value record every dictionary keeps beside its table) misses the caches and is most of
   the time, a cost the map, which holds the number itself, does not have. */
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/datastartup.h"
#include "data/dictionary.h"
#include "data/stringobject.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

constexpr size_t kLookups = 1000;

struct Keys {
    std::vector<t_symbol *> symbols;
    std::vector<std::string> texts;
    std::vector<size_t> probe;    /* the keys each lookup round searches */
    std::vector<t_symbol *> shuffled; /* every key once, in random order */
};

const Keys &keys(size_t n)
{
    static std::unordered_map<size_t, Keys> made;
    Keys &k = made[n];
    if (k.symbols.empty()) {
        zov::data::addDataStartup();
        zov::start_object_system();
        for (size_t i = 0; i < n; ++i) {
            k.texts.push_back("bench_dictionary_key_" + std::to_string(i));
            k.symbols.push_back(gensym(k.texts.back().c_str()));
        }
        for (size_t i = 0; i < kLookups; ++i)
            k.probe.push_back((i * 7919) % n);
        k.shuffled = k.symbols;
        std::shuffle(k.shuffled.begin(), k.shuffled.end(), std::mt19937(140));
    }
    return k;
}

t_dictionary *filledDictionary(const Keys &k)
{
    t_dictionary *d = dictionary_new();
    for (size_t i = 0; i < k.symbols.size(); ++i)
        dictionary_appendlong(d, k.symbols[i], static_cast<t_atom_long>(i));
    return d;
}

nlohmann::ordered_json filledJson(const Keys &k)
{
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    auto &members = j.get_ref<nlohmann::ordered_json::object_t &>();
    members.reserve(k.texts.size());
    for (size_t i = 0; i < k.texts.size(); ++i)
        members.emplace_back(k.texts[i], static_cast<int64_t>(i));
    return j;
}

void BM_DictionaryAppend(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        t_dictionary *d = filledDictionary(k);
        benchmark::DoNotOptimize(d);
        state.PauseTiming();
        object_free(d);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OrderedJsonAppend(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        nlohmann::ordered_json j = filledJson(k);
        benchmark::DoNotOptimize(j);
        state.PauseTiming();
        j = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DictionaryLookup(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    t_dictionary *d = filledDictionary(k);
    for (auto _ : state) {
        for (size_t i : k.probe) {
            t_atom_long value = 0;
            dictionary_getlong(d, k.symbols[i], &value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(k.probe.size()));
    object_free(d);
}

/* Every key once, in random order: each lookup's entry is far from the last one's. */
void BM_DictionaryLookupRandom(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    t_dictionary *d = filledDictionary(k);
    for (auto _ : state) {
        for (t_symbol *name : k.shuffled) {
            t_atom_long value = 0;
            dictionary_getlong(d, name, &value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    object_free(d);
}

/* The peer of both dictionary lookups: a map from symbol to number. */
std::unordered_map<t_symbol *, t_atom_long> filledMap(const Keys &k)
{
    std::unordered_map<t_symbol *, t_atom_long> map;
    for (size_t i = 0; i < k.symbols.size(); ++i)
        map[k.symbols[i]] = static_cast<t_atom_long>(i);
    return map;
}

void BM_UnorderedMapLookupProbe(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    const std::unordered_map<t_symbol *, t_atom_long> map = filledMap(k);
    for (auto _ : state) {
        for (size_t i : k.probe) {
            auto found = map.find(k.symbols[i]);
            benchmark::DoNotOptimize(found->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(k.probe.size()));
}

void BM_OrderedJsonLookup(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    nlohmann::ordered_json j = filledJson(k);
    for (auto _ : state) {
        for (size_t i : k.probe) {
            auto found = j.find(k.texts[i]);
            int64_t value = found->get<int64_t>();
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(k.probe.size()));
}

/* Copies of a filled dictionary; the freeing of each copy is timed only when asked. */
void cloneDictionaries(benchmark::State &state, bool timeTheFree)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    t_dictionary *d = filledDictionary(k);
    for (auto _ : state) {
        t_dictionary *clone = dictionary_clone(d);
        benchmark::DoNotOptimize(clone);
        if (!timeTheFree)
            state.PauseTiming();
        object_free(clone);
        if (!timeTheFree)
            state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    object_free(d);
}

void BM_DictionaryClone(benchmark::State &state) { cloneDictionaries(state, false); }

void BM_OrderedJsonCopy(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    nlohmann::ordered_json j = filledJson(k);
    for (auto _ : state) {
        nlohmann::ordered_json copy = j;
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        copy = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DictionaryOrderedKeys(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    t_dictionary *d = filledDictionary(k);
    for (auto _ : state) {
        long n = 0;
        t_symbol **list = nullptr;
        dictionary_getkeys_ordered(d, &n, &list);
        benchmark::DoNotOptimize(list);
        dictionary_freekeys(d, n, list);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    object_free(d);
}

void BM_OrderedJsonKeys(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    nlohmann::ordered_json j = filledJson(k);
    for (auto _ : state) {
        std::vector<const std::string *> list;
        list.reserve(j.size());
        for (auto &item : j.items())
            list.push_back(&item.key());
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

/* Plain data in a silent table: the figures are the table's own. */
void BM_HashtabLookupRandom(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    t_hashtab *x = hashtab_new(0);
    hashtab_flags(x, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
    for (size_t i = 0; i < k.symbols.size(); ++i)
        hashtab_storelong(x, k.symbols[i], static_cast<t_atom_long>(i));
    for (auto _ : state) {
        for (t_symbol *name : k.shuffled) {
            t_object *value = nullptr;
            hashtab_lookup(x, name, &value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    object_free(x);
}

void BM_UnorderedMapLookupRandom(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    std::unordered_map<t_symbol *, void *> map;
    for (size_t i = 0; i < k.symbols.size(); ++i)
        map[k.symbols[i]] = reinterpret_cast<void *>(i);
    for (auto _ : state) {
        for (t_symbol *name : k.shuffled) {
            auto found = map.find(name);
            benchmark::DoNotOptimize(found->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr size_t kTextBytes = 1 << 20;
constexpr char kPiece[] = "0123456789";

void BM_StringAppend(benchmark::State &state)
{
    keys(10);
    for (auto _ : state) {
        t_string *s = string_new("");
        for (size_t n = 0; n < kTextBytes; n += 10)
            string_append(s, kPiece);
        benchmark::DoNotOptimize(s->s_text);
        state.PauseTiming();
        object_free(s);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTextBytes));
}

void BM_StdStringAppend(benchmark::State &state)
{
    for (auto _ : state) {
        std::string s;
        for (size_t n = 0; n < kTextBytes; n += 10)
            s.append(kPiece);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTextBytes));
}

BENCHMARK(BM_DictionaryAppend)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderedJsonAppend)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictionaryLookup)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderedJsonLookup)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictionaryLookupRandom)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMapLookupProbe)->Arg(100000)->Unit(benchmark::kMicrosecond);
/* A copy made and thrown away, as a save does with its temporary dictionaries: the freeing
   is timed too, as it is in BM_OrderedJsonCopy. */
void BM_DictionaryCloneAndFree(benchmark::State &state) { cloneDictionaries(state, true); }

BENCHMARK(BM_DictionaryClone)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictionaryCloneAndFree)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderedJsonCopy)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictionaryOrderedKeys)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderedJsonKeys)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashtabLookupRandom)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMapLookupRandom)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdStringAppend)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

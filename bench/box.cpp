/* Boxes made from their dictionaries and the firing order of an outlet's connections.
   (a) N boxes of a small test class made through "newobject" from their box dictionaries in a
   patcher, beside N objects of a class of the same size made bare with object_new: the time per
   box and so the ratio; beside them, the same dictionaries made into records in standard
   containers, the peer for how the time per box grows with N, and the registration each box
   makes, alone; (b) one outlet connected to 1,000 receivers re-sorted after one of them moved,
   beside std::stable_sort of precomputed keys (a floor only: no positions are looked up). Run
   with --benchmark_repetitions and --benchmark_enable_random_interleaving for medians. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "box/jbox.h"
#include "patcherlayers.h"
#include "data/datastartup.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "files/filesstartup.h"
#include "kernel/dll.h"
#include "kernel/smallblocks.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "time/timestartup.h"

namespace {

struct SmallBox {
    t_jbox box;
    t_outlet *out;
};

struct BareObject {
    t_jbox same_size;
    t_outlet *out;
};

t_class *g_box = nullptr;
t_class *g_bare = nullptr;

void *smallBoxNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<SmallBox *>(object_alloc(g_box));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->out = outlet_append(&x->box.b_ob, nullptr, nullptr);
    jbox_ready(&x->box);
    return x;
}

void smallBoxFree(SmallBox *x) { jbox_free(&x->box); }

void *bareNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<BareObject *>(object_alloc(g_bare));
    if (x)
        x->out = outlet_append(&x->same_size.b_ob, nullptr, nullptr);
    return x;
}

void start()
{
    if (!zovbench::startPatcherLayers())
        return;
    g_box = class_new("benchbox", zov::asMethod(&smallBoxNew), zov::asMethod(&smallBoxFree), sizeof(SmallBox),
                      nullptr, ATOM_VARLIST, 0);
    g_box->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(g_box, JBOX_DRAWFIRSTIN);
    class_register(gensym("box"), g_box);
    g_bare = class_new("benchbare", zov::asMethod(&bareNew), nullptr, sizeof(BareObject), nullptr, ATOM_VARLIST, 0);
    class_register(gensym("nobox"), g_bare);
}

t_jpatcher *newPatcher()
{
    return static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
}

/* One box dictionary per box, as a patcher file would hold them. */
std::vector<t_dictionary *> dictionaries(long n)
{
    std::vector<t_dictionary *> made;
    for (long i = 0; i < n; ++i) {
        const std::string json = R"({"zovclass": "benchbox", "id": "obj-)" + std::to_string(i + 1) +
                                 R"(", "patching_rect": [)" + std::to_string(i % 40 * 50) + ", " +
                                 std::to_string(i / 40 * 30) + R"(, 40, 20], "varname": "b)" + std::to_string(i) +
                                 "\"}";
        made.push_back(dictionary_fromjson(json.c_str()));
    }
    return made;
}

/* Boxes made through "newobject" in p from dictionaries first .. first + count - 1, taken
   round the list. */
void makeBoxes(t_jpatcher *p, const std::vector<t_dictionary *> &dicts, size_t first, size_t count)
{
    for (size_t i = first; i < first + count; ++i) {
        t_atom a = zov::objectAtom(dicts[i % dicts.size()]), result{};
        jpatcher_newobject(p, gensym("newobject"), 1, &a, &result);
    }
}

/* The patcher freed out of the time measured. */
void freeUntimed(benchmark::State &state, t_jpatcher *p)
{
    state.PauseTiming();
    object_free(p);
    state.ResumeTiming();
}

void freeAll(const std::vector<t_dictionary *> &dicts)
{
    for (t_dictionary *d : dicts)
        object_free(d);
}

benchmark::Counter perBox(long n)
{
    return benchmark::Counter(static_cast<double>(n),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BoxesFromDictionaries(benchmark::State &state)
{
    start();
    const long n = state.range(0);
    std::vector<t_dictionary *> dicts = dictionaries(n);
    for (auto _ : state) {
        t_jpatcher *p = newPatcher();
        makeBoxes(p, dicts, 0, dicts.size());
        freeUntimed(state, p);
    }
    freeAll(dicts);
    state.counters["us_per_box"] = perBox(n);
}
BENCHMARK(BM_BoxesFromDictionaries)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

/* The memory a box made as above keeps while its patcher lives: the small-block heap's bytes
   at their classes' sizes plus the C library's, per box, counted from before the first box was
   made, so that what tables keep between patchers (the namespace's slots) counts too. The time
   is only what the making costs; the figure to read is bytes_per_box. */
std::size_t bytesInUse() { return zov::smallblocks::bytesOut() + mallinfo2().uordblks; }

void BM_BoxBytes(benchmark::State &state)
{
    start();
    const long n = state.range(0);
    std::vector<t_dictionary *> dicts = dictionaries(n);
    double bytesPerBox = 0;
    const std::size_t before = bytesInUse();
    for (auto _ : state) {
        t_jpatcher *p = newPatcher();
        makeBoxes(p, dicts, 0, dicts.size());
        bytesPerBox = (double(bytesInUse()) - double(before)) / double(n);
        freeUntimed(state, p);
    }
    freeAll(dicts);
    state.counters["bytes_per_box"] = bytesPerBox;
}
BENCHMARK(BM_BoxBytes)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BareObjects(benchmark::State &state)
{
    start();
    const long n = state.range(0);
    std::vector<void *> made(static_cast<size_t>(n));
    for (auto _ : state) {
        for (long i = 0; i < n; ++i)
            made[static_cast<size_t>(i)] = object_new(gensym("nobox"), gensym("benchbare"));
        state.PauseTiming();
        for (void *o : made)
            object_free(o);
        state.ResumeTiming();
    }
    state.counters["us_per_box"] = perBox(n);
}
BENCHMARK(BM_BareObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/* The registration each box of such a class makes as it is made, alone: N bare objects, made with
   their stores out of the time, each registered among the "box" objects under a unique name and
   attached to itself, as box construction does; freed out of the time, which unregisters them.
   The registration tables keep their slot counts however many objects they hold, so this shows
   whether their own work per object grows with N; in BM_BoxesFromDictionaries the same steps also
   meet caches that the rest of each box has filled. */
void BM_RegistrationAlone(benchmark::State &state)
{
    start();
    const long n = state.range(0);
    std::vector<void *> made(static_cast<size_t>(n));
    t_symbol *const box = gensym("box");
    for (auto _ : state) {
        state.PauseTiming();
        for (long i = 0; i < n; ++i) {
            made[static_cast<size_t>(i)] = object_new(gensym("nobox"), gensym("benchbare"));
            object_obex_enforce(made[static_cast<size_t>(i)]); // a box has its store before it registers
        }
        state.ResumeTiming();
        for (void *o : made) {
            object_register(box, symbol_unique(), o);
            object_attach_byptr(o, o);
        }
        state.PauseTiming();
        for (void *o : made)
            object_free(o);
        state.ResumeTiming();
    }
    state.counters["us_per_box"] = perBox(n);
}
BENCHMARK(BM_RegistrationAlone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/* Where the time per box goes as N grows: 10,000 boxes made as ten patchers of 1,000, each
   patcher freed before the next is made, so that what the boxes keep stays as small as at
   1,000. Argument 0: from 10,000 dictionaries, each read once per round and so cold; 1: from
   the same 1,000 dictionaries in every patcher, as BM_BoxesFromDictionaries/1000 reads them. */
void BM_TenPatchersOfAThousand(benchmark::State &state)
{
    start();
    constexpr size_t kBoxes = 10000;
    constexpr size_t kPerPatcher = 1000;
    const std::vector<t_dictionary *> dicts = dictionaries(state.range(0) ? kPerPatcher : kBoxes);
    for (auto _ : state) {
        for (size_t first = 0; first < kBoxes; first += kPerPatcher) {
            t_jpatcher *p = newPatcher();
            makeBoxes(p, dicts, first, kPerPatcher);
            freeUntimed(state, p);
        }
    }
    freeAll(dicts);
    state.counters["us_per_box"] = perBox(static_cast<long>(kBoxes));
}
BENCHMARK(BM_TenPatchersOfAThousand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/* The floor the dictionaries set: each box dictionary of BM_BoxesFromDictionaries, after a
   box has been made from it (so that it holds the class defaults too, as there), has its keys
   read and each key's value looked up, and nothing else made. What this costs per dictionary
   at 10,000 over 1,000 is what reading the dictionaries alone adds as N grows. */
void BM_DictionaryReadFloor(benchmark::State &state)
{
    start();
    const long n = state.range(0);
    const std::vector<t_dictionary *> dicts = dictionaries(n);
    t_jpatcher *made = newPatcher();
    makeBoxes(made, dicts, 0, dicts.size());
    object_free(made);
    long values = 0;
    for (auto _ : state) {
        for (t_dictionary *d : dicts) {
            zov::data::prefetchDictionary(d);
            t_symbol *keys[64];
            const long count = zov::data::readKeys(d, keys, 64);
            for (long k = 0; k < count; ++k) {
                long argc = 0;
                t_atom *argv = nullptr;
                if (dictionary_getatoms(d, keys[k], &argc, &argv) == ZOV_ERR_NONE)
                    values += argc;
            }
        }
        /* Out of the time, as the boxes' bench frees its patcher: the other dictionaries'
           lines leave the caches between rounds as they do there. */
        state.PauseTiming();
        made = newPatcher();
        makeBoxes(made, dicts, 0, dicts.size());
        object_free(made);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(values);
    freeAll(dicts);
    state.counters["us_per_box"] = perBox(n);
}
BENCHMARK(BM_DictionaryReadFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/* The container peer: the same box dictionaries as JSON objects in standard containers, each
   made into a record that keeps what a box keeps of it (its rectangle, id and name as fields,
   and every attribute, the dictionary's own and the class defaults it lacks, in a map of its
   own), listed by its patcher and found by id and by name. Its work per record does not grow
   with N, as a box's does not; so its time per record at 1,000 and at 10,000 shows what this
   machine's caches and memory alone make of data of this shape as it grows. */
struct PeerRecord {
    double rect[4] = {0, 0, 0, 0};
    std::string id;
    std::string name;
    std::map<std::string, nlohmann::json> attributes;
};

struct PeerPatcher {
    std::vector<PeerRecord *> records;
    std::map<std::string, PeerRecord *> byId;
    std::map<std::string, PeerRecord *> byName;
    ~PeerPatcher()
    {
        for (PeerRecord *r : records)
            delete r;
    }
};

/* About as many defaults as a box's class adds to what its dictionary holds. */
const nlohmann::json &peerDefaults()
{
    static const nlohmann::json defaults = [] {
        nlohmann::json d = nlohmann::json::object();
        for (int k = 0; k < 19; ++k)
            d["default_attribute_" + std::to_string(k)] = k % 2 ? nlohmann::json::array({0.0, 0.0, 0.0, 1.0})
                                                                : nlohmann::json(k);
        return d;
    }();
    return defaults;
}

std::vector<nlohmann::json> peerDictionaries(long n)
{
    std::vector<nlohmann::json> made;
    for (long i = 0; i < n; ++i)
        made.push_back(nlohmann::json{{"zovclass", "benchbox"},
                                      {"id", "obj-" + std::to_string(i + 1)},
                                      {"patching_rect", {i % 40 * 50, i / 40 * 30, 40, 20}},
                                      {"varname", "b" + std::to_string(i)}});
    return made;
}

void peerMake(PeerPatcher &p, const nlohmann::json &d)
{
    auto *r = new PeerRecord;
    for (auto it = d.begin(); it != d.end(); ++it)
        r->attributes.emplace(it.key(), it.value());
    for (auto it = peerDefaults().begin(); it != peerDefaults().end(); ++it)
        r->attributes.emplace(it.key(), it.value());
    if (auto rect = d.find("patching_rect"); rect != d.end() && rect->is_array() && rect->size() == 4)
        for (std::size_t k = 0; k < 4; ++k)
            r->rect[k] = (*rect)[k].get<double>();
    if (auto id = d.find("id"); id != d.end() && id->is_string())
        r->id = id->get<std::string>();
    if (auto name = d.find("varname"); name != d.end() && name->is_string())
        r->name = name->get<std::string>();
    p.records.push_back(r);
    p.byId.emplace(r->id, r);
    p.byName.emplace(r->name, r);
}

void BM_ContainerPeer(benchmark::State &state)
{
    const long n = state.range(0);
    const std::vector<nlohmann::json> dicts = peerDictionaries(n);
    double perRecord = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t before = mallinfo2().uordblks;
        auto *p = new PeerPatcher;
        state.ResumeTiming();
        for (const nlohmann::json &d : dicts)
            peerMake(*p, d);
        state.PauseTiming();
        perRecord = (double(mallinfo2().uordblks) - double(before)) / double(n);
        delete p;
        state.ResumeTiming();
    }
    state.counters["us_per_box"] = perBox(n);
    state.counters["bytes_per_box"] = perRecord;
}
BENCHMARK(BM_ContainerPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/* A source and 1,000 receivers at scattered places, each connected to the source's outlet. */
struct Fan {
    t_jpatcher *patcher = nullptr;
    t_jbox *source = nullptr;
    t_outlet *outlet = nullptr;
    std::vector<t_jbox *> receivers;
};

Fan makeFan(long n)
{
    Fan f;
    f.patcher = newPatcher();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> place(0, 2000);
    auto make = [&](double x, double y) {
        const std::string json = R"({"zovclass": "benchbox", "patching_rect": [)" + std::to_string(x) + ", " +
                                 std::to_string(y) + ", 40, 20]}";
        t_dictionary *d = dictionary_fromjson(json.c_str());
        t_atom a = zov::objectAtom(d), result{};
        jpatcher_newobject(f.patcher, gensym("newobject"), 1, &a, &result);
        object_free(d);
        return static_cast<t_jbox *>(atom_getobj(&result));
    };
    f.source = make(0, 0);
    f.outlet = static_cast<t_outlet *>(jbox_getoutlet(f.source, 0));
    for (long i = 0; i < n; ++i) {
        f.receivers.push_back(make(place(rng), place(rng)));
        outlet_add(f.outlet, &f.receivers.back()->b_ob);
    }
    jbox_sort_outlet(f.source, f.outlet);
    return f;
}

void BM_SortOutletAfterAMove(benchmark::State &state)
{
    start();
    Fan f = makeFan(state.range(0));
    double x = 0;
    for (auto _ : state) {
        t_jbox *moved = f.receivers[static_cast<size_t>(x) % f.receivers.size()];
        x += 37;
        const t_rect r = moved->b_patching_rect;
        jbox_setrect(moved, gensym("patching_rect"), std::fmod(r.x + 977, 2000), r.y, r.width, r.height);
        jbox_sort_outlet(f.source, f.outlet);
    }
    object_free(f.patcher);
}
BENCHMARK(BM_SortOutletAfterAMove)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_StableSortOfKeys(benchmark::State &state)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> place(0, 2000);
    struct Key {
        double x, y;
        void *connection;
    };
    std::vector<Key> keys(static_cast<size_t>(state.range(0)));
    for (Key &k : keys)
        k = {place(rng), place(rng), &k};
    std::vector<Key> work;
    double x = 0;
    for (auto _ : state) {
        keys[static_cast<size_t>(x) % keys.size()].x = std::fmod(x * 977, 2000);
        x += 37;
        work = keys;
        std::stable_sort(work.begin(), work.end(), [](const Key &a, const Key &b) {
            return static_cast<long>(a.x) != static_cast<long>(b.x) ? a.x > b.x : a.y > b.y;
        });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_StableSortOfKeys)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

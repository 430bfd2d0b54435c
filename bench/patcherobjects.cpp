/* The patcher-facing objects on their paths, each beside the direct call doing the same work:
   - thispatcher "bgcolor r g b a" on the main thread, beside setting "locked_bgcolor" on the
     patcher directly (object_attr_setvalueof);
   - 1,000 "newobject" messages through thispatcher, beside typedmess to the patcher;
   - the deferred path: a message to thispatcher from another thread until it has run on the
     main thread (µs per message, the main thread draining its queue meanwhile);
   - a message through pvar into + 1 (the name looked up on each message), beside typedmess to
     the same + 1;
   - a spawned task answering 0 (run again at once), beside a queue element that sets itself
     again (the floor). */
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/dispatch.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/operators.h"
#include "objects/patcherobjects.h"
#include "patcher/patcherrecord.h"
#include "patcherlayers.h"
#include "time/mainqueue.h"

namespace {

std::atomic<long> g_counted{0};

void countMessage(t_object *) { g_counted.fetch_add(1, std::memory_order_relaxed); }

void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        zov::objects::startup();
        zovbench::startPatcherLayers();
        obj2_init();
        t_class *c = class_findbyname(gensym("nobox"), gensym("jpatcher"));
        class_addmethod(c, zov::asMethod(&countMessage), "bench_count", 0);
    });
}

/* A patcher of these boxes; the box at file position i is boxes[i]. */
t_jpatcher *patcherOf(const std::string &boxes)
{
    start();
    return zovbench::patcherOfBoxes(boxes);
}

std::string box(const char *text, const char *varname = nullptr)
{
    std::string b = R"({"box": {"zovclass": "newobj", "patching_rect": [0, 0, 60, 22], "text": ")" + std::string(text) + "\"";
    if (varname)
        b += R"(, "varname": ")" + std::string(varname) + "\"";
    return b + "}}";
}

t_object *objectAt(t_jpatcher *p, long i)
{
    return jbox_get_object(static_cast<t_object *>(linklist_getindex(p->boxes, linklist_getsize(p->boxes) - 1 - i)));
}

/* "bgcolor" through thispatcher, or "locked_bgcolor" set on the patcher itself. */
template <bool Through>
void bgcolor(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(box("thispatcher"));
    t_object *tp = objectAt(p, 0);
    t_atom rgba[4] = {zov::floatAtom(0.1), zov::floatAtom(0.2), zov::floatAtom(0.3), zov::floatAtom(1.0)};
    t_symbol *bg = gensym("bgcolor"), *locked = gensym("locked_bgcolor");
    for (auto _ : state) {
        if constexpr (Through)
            typedmess(tp, bg, 4, rgba);
        else
            object_attr_setvalueof(p, locked, 4, rgba);
    }
    state.SetItemsProcessed(state.iterations());
    object_free(p);
}
void BM_ThispatcherBgcolor(benchmark::State &state) { bgcolor<true>(state); }
void BM_SetLockedBgcolorDirectly(benchmark::State &state) { bgcolor<false>(state); }
BENCHMARK(BM_ThispatcherBgcolor);
BENCHMARK(BM_SetLockedBgcolorDirectly);

/* 1,000 boxes made per iteration, through thispatcher or straight to the patcher. */
template <bool Through>
void newObjects(benchmark::State &state)
{
    t_dictionary *d = dictionary_fromjson(R"({"box": {"zovclass": "newobj", "text": "+ 1", "patching_rect": [0, 0, 60, 22]}})");
    t_atom a = zov::objectAtom(d);
    t_symbol *newobject = gensym("newobject");
    for (auto _ : state) {
        state.PauseTiming();
        t_jpatcher *p = patcherOf(box("thispatcher"));
        t_object *to = Through ? objectAt(p, 0) : reinterpret_cast<t_object *>(p);
        state.ResumeTiming();
        t_atom result{};
        for (int i = 0; i < 1000; ++i) {
            if constexpr (Through)
                typedmess(to, newobject, 1, &a);
            else
                object_method_typed(to, newobject, 1, &a, &result);
        }
        state.PauseTiming();
        object_free(p);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    object_free(d);
}
void BM_NewObjectThroughThispatcher(benchmark::State &state) { newObjects<true>(state); }
void BM_NewObjectToThePatcher(benchmark::State &state) { newObjects<false>(state); }
BENCHMARK(BM_NewObjectThroughThispatcher)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewObjectToThePatcher)->Unit(benchmark::kMillisecond);

/* A batch of messages sent from another thread, each run on this (the main) thread, which
   drains its queue while they arrive; the time is the batch's, from the first send to the
   last run. */
void BM_ThispatcherDeferredFromAnotherThread(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(box("thispatcher"));
    t_object *tp = objectAt(p, 0);
    t_symbol *count = gensym("bench_count");
    constexpr long batch = 1000;
    double total = 0;
    for (auto _ : state) {
        g_counted = 0;
        const auto begin = std::chrono::steady_clock::now();
        std::thread sender([&] {
            for (long i = 0; i < batch; ++i)
                typedmess(tp, count, 0, nullptr);
        });
        while (g_counted.load(std::memory_order_relaxed) < batch)
            sched_dequeue();
        const auto end = std::chrono::steady_clock::now();
        sender.join();
        const double seconds = std::chrono::duration<double>(end - begin).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["us_per_message"] = total * 1e6 / static_cast<double>(state.iterations() * batch);
    object_free(p);
}
BENCHMARK(BM_ThispatcherDeferredFromAnotherThread)->UseManualTime()->Unit(benchmark::kMillisecond);

/* int 5 into the object at file position i of "+ 1" named adder, then "pvar adder". */
template <long I>
void intoPlusOne(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(box("+ 1", "adder") + "," + box("pvar adder"));
    t_object *x = objectAt(p, I);
    t_atom n = zov::longAtom(5);
    t_symbol *intSym = gensym("int");
    for (auto _ : state)
        typedmess(x, intSym, 1, &n);
    state.SetItemsProcessed(state.iterations());
    object_free(p);
}
void BM_PvarIntoPlusOne(benchmark::State &state) { intoPlusOne<1>(state); }
void BM_TypedmessIntoPlusOne(benchmark::State &state) { intoPlusOne<0>(state); }
BENCHMARK(BM_PvarIntoPlusOne);
BENCHMARK(BM_TypedmessIntoPlusOne);

long g_runs = 0;

long answerZero(t_object *, void *, long, t_atom *)
{
    ++g_runs;
    return 0;
}

void BM_SpawnedTaskAnsweringZero(benchmark::State &state)
{
    start();
    g_runs = 0;
    t_spawn *task = spawn_new(nullptr, &answerZero, nullptr, nullptr, 0, nullptr, 0);
    for (auto _ : state)
        sched_dequeue();
    spawn_kill(task);
    sched_dequeue();
    state.SetItemsProcessed(g_runs);
}
BENCHMARK(BM_SpawnedTaskAnsweringZero);

t_qelem *g_self = nullptr;

void setAgain(void *)
{
    ++g_runs;
    qelem_set(g_self);
}

void BM_QueueElementSettingItselfAgain(benchmark::State &state)
{
    start();
    g_runs = 0;
    g_self = qelem_new(nullptr, zov::asMethod(&setAgain));
    qelem_set(g_self);
    for (auto _ : state)
        sched_dequeue();
    qelem_free(g_self);
    state.SetItemsProcessed(g_runs);
}
BENCHMARK(BM_QueueElementSettingItselfAgain);

} // namespace

BENCHMARK_MAIN();

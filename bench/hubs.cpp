/* Named hubs: an integer sent to a hub with 1, 10 and 100 receivers in one scheduler, beside
   the same receivers on a plain untyped outlet and on boost::signals2; the same from the main
   thread to 10, 100 and 1,000 receivers each in a scheduler of its own (a peer each), whose
   time per receiver should not grow with their number, beside the untyped outlet; and a send
   from one scheduler to a receiver in another unchained one, copy and clock delivery
   included. */
#include <benchmark/benchmark.h>

#include <boost/signals2/signal.hpp>

#include <mutex>
#include <thread>
#include <vector>

#include "kernel/symbols.h"
#include "messaging/hubs.h"
#include "messaging/messagingstartup.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "time/scheduler.h"
#include "time/timestartup.h"

namespace {

struct Node {
    t_object ob;
    t_atom_long sum;
};

void addUp(Node *x, t_atom_long v) { x->sum += v; }

void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        zov::messaging::startup();
        zov::start_object_system();
        zov::time::startScheduling();
    });
}

t_class *sinkClass()
{
    static t_class *const c = [] {
        start();
        t_class *k = class_new("bench_hubs_sink", nullptr, nullptr, sizeof(Node), nullptr, 0);
        class_addmethod(k, zov::asMethod(addUp), "int", ATOM_LONG, 0);
        return k;
    }();
    return c;
}

/* Receivers as named receives are: a sink behind its own outlet. */
struct Receivers {
    std::vector<Node *> sinks;
    std::vector<t_outlet *> outlets;

    explicit Receivers(int n)
    {
        for (int i = 0; i < n; ++i) {
            auto *x = static_cast<Node *>(object_alloc(sinkClass()));
            x->sum = 0;
            t_outlet *o = c_outlet_new(&x->ob, nullptr);
            outlet_add(o, &x->ob);
            sinks.push_back(x);
            outlets.push_back(o);
        }
    }
    ~Receivers()
    {
        for (Node *x : sinks)
            object_free(x);
    }
};

void HubFanOut(benchmark::State &state)
{
    const auto n = static_cast<int>(state.range(0));
    Receivers r(n);
    t_through *hub = through_new(gensym("bench_hub"));
    for (t_outlet *o : r.outlets)
        through_add(hub, nullptr, reinterpret_cast<t_object *>(o));
    t_atom_long v = 0;
    for (auto _ : state)
        through_scheduler_int(hub, nullptr, nullptr, 0, ++v);
    benchmark::DoNotOptimize(r.sinks.front()->sum);
    state.SetItemsProcessed(state.iterations() * n);
    for (t_outlet *o : r.outlets)
        through_rm(hub, nullptr, reinterpret_cast<t_object *>(o));
    through_detach(hub);
}
BENCHMARK(HubFanOut)->Arg(1)->Arg(10)->Arg(100);

/* Each receiver in a scheduler of its own: the send, from the main thread, reaches every peer
   at once. */
void HubPeersFanOut(benchmark::State &state)
{
    const auto n = static_cast<int>(state.range(0));
    Receivers r(n);
    t_through *hub = through_new(gensym("bench_hub_peers"));
    std::vector<t_scheduler *> schedulers;
    for (t_outlet *o : r.outlets) {
        schedulers.push_back(scheduler_new());
        through_add(hub, schedulers.back(), reinterpret_cast<t_object *>(o));
    }
    t_atom_long v = 0;
    for (auto _ : state)
        through_scheduler_int(hub, nullptr, nullptr, 0, ++v);
    if (r.sinks.back()->sum != v * (v + 1) / 2)
        state.SkipWithError("a peer missed a send");
    state.SetItemsProcessed(state.iterations() * n);
    for (std::size_t i = 0; i < r.outlets.size(); ++i)
        through_rm(hub, schedulers[i], reinterpret_cast<t_object *>(r.outlets[i]));
    through_detach(hub);
    for (t_scheduler *s : schedulers)
        scheduler_free(s);
}
BENCHMARK(HubPeersFanOut)->Arg(10)->Arg(100)->Arg(1000);

/* The same sinks straight on one untyped outlet. */
void UntypedOutletFanOut(benchmark::State &state)
{
    const auto n = static_cast<int>(state.range(0));
    Receivers r(n);
    auto *sender = static_cast<Node *>(object_alloc(sinkClass()));
    t_outlet *out = c_outlet_new(&sender->ob, nullptr);
    for (Node *x : r.sinks)
        outlet_add(out, &x->ob);
    t_atom_long v = 0;
    for (auto _ : state)
        outlet_int(out, ++v);
    benchmark::DoNotOptimize(r.sinks.front()->sum);
    state.SetItemsProcessed(state.iterations() * n);
    object_free(sender);
}
BENCHMARK(UntypedOutletFanOut)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void Signals2HubFanOut(benchmark::State &state)
{
    const auto n = static_cast<int>(state.range(0));
    boost::signals2::signal<void(t_atom_long)> signal;
    std::vector<t_atom_long> sums(static_cast<std::size_t>(n), 0);
    for (t_atom_long &sum : sums)
        signal.connect([&sum](t_atom_long v) { sum += v; });
    t_atom_long v = 0;
    for (auto _ : state)
        signal(++v);
    benchmark::DoNotOptimize(sums.front());
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(Signals2HubFanOut)->Arg(1)->Arg(10)->Arg(100);

/* One send from scheduler a's thread to a receiver in scheduler b, then b runs: the copy, the
   pending list, the clock and the delivery. Runs on a thread of its own, as a send from the
   main thread is delivered at once. */
void HubCrossScheduler(benchmark::State &state)
{
    Receivers r(1);
    t_through *hub = through_new(gensym("bench_hub_cross"));
    t_scheduler *a = scheduler_new();
    t_scheduler *b = scheduler_new();
    through_add(hub, b, reinterpret_cast<t_object *>(r.outlets.front()));
    std::thread worker([&] {
        scheduler_set(a);
        double t = 0;
        t_atom_long v = 0;
        for (auto _ : state) {
            t += 1.0;
            scheduler_settime(a, t);
            through_scheduler_int(hub, a, nullptr, 0, ++v);
            scheduler_run(b, t);
        }
    });
    worker.join();
    benchmark::DoNotOptimize(r.sinks.front()->sum);
    state.SetItemsProcessed(state.iterations());
    through_rm(hub, b, reinterpret_cast<t_object *>(r.outlets.front()));
    through_detach(hub);
    scheduler_free(a);
    scheduler_free(b);
}
BENCHMARK(HubCrossScheduler)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

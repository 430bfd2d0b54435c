/* The program's inner loop: an integer sent out of a typed outlet to one receiver, to ten,
   and down chains of objects that each pass it on; beside the same fan-out and chain of plain
   structs calling each other through function pointers (the floor a hop is measured against)
   and through boost::signals2, so that the cost of a hop reads as a ratio. */
#include <benchmark/benchmark.h>

#include <boost/signals2/signal.hpp>

#include <vector>

#include "kernel/symbols.h"
#include "kernel/traceswitch.h"
#include "messaging/messagingstartup.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

struct Node {
    t_object ob;
    t_atom_long sum;
};

void addUp(Node *x, t_atom_long v)
{
    x->sum += v;
}

/* The work comes after the send, so the sends nest and none is a tail call. */
void passOn(Node *x, t_atom_long v)
{
    outlet_int(x->ob.o_outlet, v);
    x->sum += v;
}

void start()
{
    static bool started = [] {
        zov::messaging::startup();
        zov::start_object_system();
        return true;
    }();
    (void)started;
}

t_class *makeClass(const char *name, void (*onInt)(Node *, t_atom_long))
{
    start();
    t_class *c = class_new(name, nullptr, nullptr, sizeof(Node), nullptr, 0);
    class_addmethod(c, zov::asMethod(onInt), "int", ATOM_LONG, 0);
    return c;
}

t_class *sinkClass()
{
    static t_class *const c = makeClass("bench_outlets_sink", addUp);
    return c;
}

t_class *relayClass()
{
    static t_class *const c = makeClass("bench_outlets_relay", passOn);
    return c;
}

Node *newNode(t_class *c)
{
    auto *x = static_cast<Node *>(object_alloc(c));
    x->sum = 0;
    return x;
}

void OutletFanOut(benchmark::State &state)
{
    const auto receivers = static_cast<int>(state.range(0));
    Node *sender = newNode(sinkClass());
    t_outlet *out = c_outlet_new(&sender->ob, gensym("int"));
    std::vector<Node *> nodes;
    for (int i = 0; i < receivers; ++i) {
        nodes.push_back(newNode(sinkClass()));
        outlet_add(out, &nodes.back()->ob);
    }
    t_atom_long n = 0;
    for (auto _ : state)
        outlet_int(out, ++n);
    benchmark::DoNotOptimize(nodes.front()->sum);
    state.SetItemsProcessed(state.iterations() * receivers);
    for (Node *x : nodes)
        object_free(x);
    object_free(sender);
}
BENCHMARK(OutletFanOut)->Arg(1)->Arg(10);

/* With the message trace on (nothing bound to stop at): every send pushes and pops a node. */
void OutletFanOutTraced(benchmark::State &state)
{
    trace_enable(1);
    OutletFanOut(state);
    trace_enable(0);
}
BENCHMARK(OutletFanOutTraced)->Arg(10);

void Signals2FanOut(benchmark::State &state)
{
    const auto receivers = static_cast<int>(state.range(0));
    boost::signals2::signal<void(t_atom_long)> signal;
    std::vector<t_atom_long> sums(static_cast<std::size_t>(receivers), 0);
    for (t_atom_long &sum : sums)
        signal.connect([&sum](t_atom_long v) { sum += v; });
    t_atom_long n = 0;
    for (auto _ : state)
        signal(++n);
    benchmark::DoNotOptimize(sums.front());
    state.SetItemsProcessed(state.iterations() * receivers);
}
BENCHMARK(Signals2FanOut)->Arg(1)->Arg(10);

/* Items are hops: one outlet-to-method call each. */
void OutletChain(benchmark::State &state)
{
    const auto length = static_cast<int>(state.range(0));
    std::vector<Node *> nodes;
    for (int i = 0; i < length; ++i)
        nodes.push_back(newNode(relayClass()));
    std::vector<t_outlet *> outlets;
    for (Node *x : nodes)
        outlets.push_back(c_outlet_new(&x->ob, gensym("int")));
    for (int i = 0; i + 1 < length; ++i)
        outlet_add(outlets[static_cast<std::size_t>(i)], &nodes[static_cast<std::size_t>(i) + 1]->ob);
    t_atom_long n = 0;
    for (auto _ : state)
        passOn(nodes.front(), ++n);
    benchmark::DoNotOptimize(nodes.back()->sum);
    state.SetItemsProcessed(state.iterations() * (length - 1));
    for (Node *x : nodes)
        object_free(x);
}
BENCHMARK(OutletChain)->Arg(10)->Arg(500)->Arg(1000);

/* The floor of a hop: each struct calls the next through a function pointer, then does its
   work, so the calls nest as the sends do. */
struct Plain {
    Plain *next;
    void (*receive)(Plain *, t_atom_long);
    t_atom_long sum;
};

__attribute__((noinline)) void plainPassOn(Plain *x, t_atom_long v)
{
    if (Plain *next = x->next)
        next->receive(next, v);
    x->sum += v;
    benchmark::ClobberMemory();
}

__attribute__((noinline)) void plainAddUp(Plain *x, t_atom_long v)
{
    x->sum += v;
    benchmark::ClobberMemory();
}

void PlainChain(benchmark::State &state)
{
    const auto length = static_cast<std::size_t>(state.range(0));
    std::vector<Plain> nodes(length);
    for (std::size_t i = 0; i < length; ++i)
        nodes[i] = {i + 1 < length ? &nodes[i + 1] : nullptr, plainPassOn, 0};
    void (*volatile first)(Plain *, t_atom_long) = plainPassOn;
    t_atom_long n = 0;
    for (auto _ : state)
        first(&nodes.front(), ++n);
    benchmark::DoNotOptimize(nodes.back().sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(length - 1));
}
BENCHMARK(PlainChain)->Arg(10)->Arg(500)->Arg(1000);

void PlainFanOut(benchmark::State &state)
{
    const auto receivers = static_cast<std::size_t>(state.range(0));
    std::vector<Plain> nodes(receivers, Plain{nullptr, plainAddUp, 0});
    t_atom_long n = 0;
    for (auto _ : state) {
        ++n;
        for (Plain &p : nodes)
            p.receive(&p, n);
    }
    benchmark::DoNotOptimize(nodes.front().sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(receivers));
}
BENCHMARK(PlainFanOut)->Arg(1)->Arg(10);

/* The floor the records themselves impose: the same chain of objects, outlets and connections
   made by the system, each relay reaching the next through its outlet record, the outlet's
   first connection record and the method that connection caches, with no check of any kind
   (no send record, no overflow, trace, type or removal test). What this costs over PlainChain
   is the price of the record layout alone; what OutletChain costs over this is the checks. */
void walkOn(Node *x, t_atom_long v)
{
    if (t_dll *c = x->ob.o_outlet->o_connections)
        reinterpret_cast<void (*)(void *, t_atom_long)>(reinterpret_cast<void (*)()>(c->d_x2))(c->d_x1, v);
    x->sum += v;
}

t_class *walkerClass()
{
    static t_class *const c = makeClass("bench_outlets_walker", walkOn);
    return c;
}

void RecordWalkChain(benchmark::State &state)
{
    const auto length = static_cast<int>(state.range(0));
    std::vector<Node *> nodes;
    for (int i = 0; i < length; ++i)
        nodes.push_back(newNode(walkerClass()));
    for (Node *x : nodes)
        c_outlet_new(&x->ob, gensym("int"));
    for (int i = 0; i + 1 < length; ++i)
        outlet_add(nodes[static_cast<std::size_t>(i)]->ob.o_outlet, &nodes[static_cast<std::size_t>(i) + 1]->ob);
    void (*volatile first)(Node *, t_atom_long) = walkOn;
    t_atom_long n = 0;
    for (auto _ : state)
        first(nodes.front(), ++n);
    benchmark::DoNotOptimize(nodes.back()->sum);
    state.SetItemsProcessed(state.iterations() * (length - 1));
    for (Node *x : nodes)
        object_free(x);
}
BENCHMARK(RecordWalkChain)->Arg(10)->Arg(500)->Arg(1000);

void OutletChainTraced(benchmark::State &state)
{
    trace_enable(1);
    OutletChain(state);
    trace_enable(0);
}
BENCHMARK(OutletChainTraced)->Arg(10);

/* The same chain through signals, each slot emitting the next signal. */
void Signals2Chain(benchmark::State &state)
{
    const auto length = static_cast<std::size_t>(state.range(0));
    std::vector<boost::signals2::signal<void(t_atom_long)>> signals(length);
    std::vector<t_atom_long> sums(length, 0);
    for (std::size_t i = 0; i + 1 < length; ++i)
        signals[i].connect([&signals, &sums, i](t_atom_long v) {
            sums[i + 1] += v;
            signals[i + 1](v);
        });
    t_atom_long n = 0;
    for (auto _ : state)
        signals.front()(++n);
    benchmark::DoNotOptimize(sums.back());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(length - 1));
}
BENCHMARK(Signals2Chain)->Arg(10)->Arg(1000);

} // namespace

BENCHMARK_MAIN();

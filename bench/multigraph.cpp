/* A pass over a 10,000-node random graph against a serial loop over its dependency chain: the
   scheduler's overhead per node with one worker, and the speed-up with 20 µs nodes on every
   processor; and how long the chain takes to build. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "object/obexinit.h"
#include "object/objects.h"
#include "tasks/multigraph.h"
#include "tasks/tasksstartup.h"

namespace {

constexpr long NODES = 10000;

/* Each node is fed by up to three earlier ones, so the graph is acyclic by construction and is
   built with the relaxed connect (the cycle test would dominate the set-up). */
struct RandomGraph {
    t_multigraph *graph;
    std::vector<t_multinode *> nodes;

    RandomGraph()
    {
        zov::tasks::startup();
        zov::start_object_system();
        graph = multigraph_new(nullptr, 0);
        std::mt19937 random(10000);
        for (long i = 0; i < NODES; ++i) {
            nodes.push_back(multinode_new(1, 1, nullptr, 0));
            multigraph_add(graph, nodes.back());
            long feeders = i == 0 ? 0 : static_cast<long>(random() % 4);
            for (long f = 0; f < feeders; ++f) {
                long from = static_cast<long>(random() % static_cast<unsigned long>(i));
                multigraph_connect_relaxed(graph, nodes[static_cast<size_t>(from)], 0, nodes.back(), 0, nullptr, 0);
            }
        }
    }
};

RandomGraph &randomGraph()
{
    static RandomGraph g;
    return g;
}

/* The node bodies: almost nothing, or 20 µs of spinning. */
std::atomic<long> g_work{0};

void tinyNode(t_sysparallel_worker *, t_multinode *, void *) { g_work.fetch_add(1, std::memory_order_relaxed); }

void spin20us()
{
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    while (std::chrono::steady_clock::now() < until) {
    }
}

void heavyNode(t_sysparallel_worker *, t_multinode *, void *) { spin20us(); }

void DependencyChain(benchmark::State &state)
{
    RandomGraph &g = randomGraph();
    for (auto _ : state) {
        t_linklist *chain = multigraph_dependency_chain(g.graph, nullptr);
        benchmark::DoNotOptimize(chain);
        object_free(chain);
    }
    state.SetItemsProcessed(state.iterations() * NODES);
}
BENCHMARK(DependencyChain)->Unit(benchmark::kMillisecond);

void SerialChainLoop(benchmark::State &state)
{
    RandomGraph &g = randomGraph();
    t_linklist *chain = multigraph_dependency_chain(g.graph, nullptr);
    bool heavy = state.range(0) != 0;
    for (auto _ : state) {
        for (t_llelem *e = chain->head; e; e = e->next) {
            if (heavy)
                spin20us();
            else
                tinyNode(nullptr, static_cast<t_multinode *>(e->thing), nullptr);
        }
    }
    object_free(chain);
    state.SetItemsProcessed(state.iterations() * NODES);
}
BENCHMARK(SerialChainLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/* Arguments: workers (0: every processor), heavy nodes. */
void ScheduledPass(benchmark::State &state)
{
    RandomGraph &g = randomGraph();
    t_multigraph_scheduler *s = multigraph_scheduler_new(g.graph);
    t_multigraph_parallel_iterator *it =
        multigraph_parallel_iterator_new(s, nullptr, state.range(1) ? &heavyNode : &tinyNode, state.range(0), 0);
    for (auto _ : state)
        multigraph_parallel_iterator_execute(it);
    multigraph_parallel_iterator_free(it);
    multigraph_scheduler_free(s);
    state.SetItemsProcessed(state.iterations() * NODES);
}
BENCHMARK(ScheduledPass)->Args({1, 0})->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

/* A pass over a 10,000-node random graph against a serial loop over its dependency chain: the
   scheduler's overhead per node with one worker, and the speed-up with 20 µs nodes on every
   processor; how long the chain takes to build; and building such a graph of 1,000, 10,000
   and 100,000 nodes, beside the same graph in standard containers: the time per node should
   not grow with the count. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <list>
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
void start()
{
    static const bool started = [] {
        zov::tasks::startup();
        zov::start_object_system();
        return true;
    }();
    (void)started;
}

struct RandomGraph {
    t_multigraph *graph;
    std::vector<t_multinode *> nodes;

    RandomGraph()
    {
        start();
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

/* The feeders of each node of a random graph: up to three earlier nodes, as above. */
std::vector<std::vector<long>> feedersOf(long nodes)
{
    std::mt19937 random(static_cast<unsigned>(nodes));
    std::vector<std::vector<long>> feeders(static_cast<size_t>(nodes));
    for (long i = 1; i < nodes; ++i) {
        long count = static_cast<long>(random() % 4);
        for (long f = 0; f < count; ++f)
            feeders[static_cast<size_t>(i)].push_back(static_cast<long>(random() % static_cast<unsigned long>(i)));
    }
    return feeders;
}

void perNode(benchmark::State &state)
{
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/* Each node added, then joined to its feeders with the checked connect, as a patch of units
   is built; the graph is freed outside the timing. */
void BuildGraph(benchmark::State &state)
{
    start();
    const std::vector<std::vector<long>> feeders = feedersOf(state.range(0));
    std::vector<t_multinode *> nodes(feeders.size());
    for (auto _ : state) {
        t_multigraph *graph = multigraph_new(nullptr, 0);
        for (size_t i = 0; i < feeders.size(); ++i) {
            nodes[i] = multinode_new(1, 1, nullptr, 0);
            multigraph_add(graph, nodes[i]);
            for (long from : feeders[i])
                multigraph_connect(graph, nodes[static_cast<size_t>(from)], 0, nodes[i], 0, nullptr, 0);
        }
        state.PauseTiming();
        multigraph_free(graph);
        state.ResumeTiming();
    }
    perNode(state);
}
BENCHMARK(BuildGraph)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

/* The same graph in standard containers: nodes with an edge list per input and output, the
   graph's node and edge lists, and its roots and leaves as lists that each node knows its
   place in. */
struct PeerNode;
struct PeerEdge {
    PeerNode *src;
    PeerNode *dst;
};
struct PeerNode {
    std::vector<PeerEdge *> inputs;
    std::vector<PeerEdge *> outputs;
    std::list<PeerNode *>::iterator root;
    std::list<PeerNode *>::iterator leaf;
};
struct PeerGraph {
    std::vector<PeerNode *> nodes;
    std::vector<PeerEdge *> edges;
    std::list<PeerNode *> roots;
    std::list<PeerNode *> leaves;

    void add(PeerNode *node)
    {
        nodes.push_back(node);
        node->root = roots.insert(roots.end(), node);
        node->leaf = leaves.insert(leaves.end(), node);
    }
    void connect(PeerNode *src, PeerNode *dst)
    {
        auto *edge = new PeerEdge{src, dst};
        if (src->outputs.empty())
            leaves.erase(src->leaf);
        if (dst->inputs.empty())
            roots.erase(dst->root);
        src->outputs.push_back(edge);
        dst->inputs.push_back(edge);
        edges.push_back(edge);
    }
    ~PeerGraph()
    {
        for (PeerEdge *e : edges)
            delete e;
        for (PeerNode *n : nodes)
            delete n;
    }
};

void BuildGraphPeer(benchmark::State &state)
{
    const std::vector<std::vector<long>> feeders = feedersOf(state.range(0));
    std::vector<PeerNode *> nodes(feeders.size());
    for (auto _ : state) {
        auto *graph = new PeerGraph;
        for (size_t i = 0; i < feeders.size(); ++i) {
            nodes[i] = new PeerNode;
            graph->add(nodes[i]);
            for (long from : feeders[i])
                graph->connect(nodes[static_cast<size_t>(from)], nodes[i]);
        }
        state.PauseTiming();
        delete graph;
        state.ResumeTiming();
    }
    perNode(state);
}
BENCHMARK(BuildGraphPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

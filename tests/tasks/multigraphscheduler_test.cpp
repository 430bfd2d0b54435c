/* Scheduled passes: the order nodes are handed out in, the parallel iterator, passes after
   edits, and many passes over random graphs on every processor. */
#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "object/objects.h"
#include "tasks/multigraph.h"
#include "taskstest.h"

namespace {

using zovtest::TasksTest;

/* What a node carries in these tests: its name, the pass it last ran in, and how often. */
struct Unit {
    std::string name;
    // Atomic because a worker running this node's followers may read it while other workers write
    // to theirs. The number stored is the mark that the node is done in that pass.
    std::atomic<long> pass{0};
    std::atomic<long> runs{0};
};

/* What the node function checks and records during a pass. */
struct Pass {
    // A plain long: the tests change it only between passes, and during a pass the workers just
    // read it. Tests that leave it at 0 match the units' starting value, so they look at order and
    // not at feederNotDone.
    long number = 0;
    std::atomic<long> feederNotDone{0};
    // Guards order, which several workers append to.
    std::mutex lock;
    std::string order;
};

// Runs on the workers, once for each node handed out. It first looks at the source of each
// incoming edge and counts those whose unit does not yet carry this pass's number, then marks its
// own unit as done for the followers to see.
void runUnit(t_sysparallel_worker *, t_multinode *node, void *data)
{
    auto *pass = static_cast<Pass *>(data);
    auto *unit = static_cast<Unit *>(node->data);
    for (long i = 0; i < node->numinputs; ++i) {
        for (t_llelem *e = node->inputs[i]->head; e; e = e->next) {
            auto *edge = static_cast<t_multiedge *>(e->thing);
            // Steps over list elements without an edge and edges without a source.
            if (edge && edge->src && static_cast<Unit *>(edge->src->data)->pass.load() != pass->number)
                pass->feederNotDone.fetch_add(1);
        }
    }
    unit->runs.fetch_add(1);
    unit->pass.store(pass->number);
    // Locked only for the append, so the feeder checks of different nodes can overlap.
    std::lock_guard<std::mutex> guard(pass->lock);
    pass->order += unit->name;
}

class Scheduler : public TasksTest {
protected:
    void SetUp() override
    {
        TasksTest::SetUp();
        graph = multigraph_new(nullptr, 0);
    }
    void TearDown() override
    {
        // The graph goes first: its nodes point to the units without owning them.
        multigraph_free(graph);
        for (Unit *u : units)
            delete u;
    }
    // Makes a new node on each call, even for a name already in use. The unit is kept by pointer
    // because its atomics cannot be copied or moved and its address has to stay put.
    t_multinode *node(const std::string &name)
    {
        auto *unit = new Unit;
        unit->name = name;
        units.push_back(unit);
        t_multinode *n = multinode_new(2, 2, unit, MULTIGRAPH_DATA_NOT_OWNED);
        multigraph_add(graph, n);
        return n;
    }
    // A failed ASSERT leaves only this helper; the test is marked as failed but carries on.
    void connect(t_multinode *a, t_multinode *b) { ASSERT_EQ(multigraph_connect(graph, a, 0, b, 0, nullptr, 0), 0); }
    static std::string nameOf(t_multinode *n) { return n ? static_cast<Unit *>(n->data)->name : "-"; }

    t_multigraph *graph = nullptr;
    std::vector<Unit *> units;
};

TEST_F(Scheduler, ADiamondHandsOutItsLastNodeOnlyAfterBothFeeders)
{
    t_multinode *a = node("A"), *b = node("B"), *c = node("C"), *d = node("D");
    connect(a, b);
    connect(a, c);
    connect(b, d);
    connect(c, d);
    t_multigraph_scheduler *s = multigraph_scheduler_new(graph);
    // The second round finds the scheduler as the first one did, which shows that complete() has
    // set it up for a new pass.
    for (int pass = 0; pass < 2; ++pass) {
        // A is the only root, so it is the one node ready at the start.
        EXPECT_EQ(s->readycount, 1);
        EXPECT_EQ(multigraph_scheduler_acquire(s), a);
        // The answer is the number of nodes that became ready: B and C each waited for A alone.
        EXPECT_EQ(multigraph_scheduler_release(s, a), 2);
        t_multinode *first = multigraph_scheduler_acquire(s);
        t_multinode *second = multigraph_scheduler_acquire(s);
        EXPECT_TRUE((first == b && second == c) || (first == c && second == b)) << nameOf(first) << nameOf(second);
        // D has two feeders. The first release brings it from two open inputs to one, so nothing
        // becomes ready; the second makes it 1.
        EXPECT_EQ(multigraph_scheduler_release(s, first), 0);
        EXPECT_FALSE(multigraph_scheduler_acquire_fn(d));
        EXPECT_EQ(multigraph_scheduler_release(s, second), 1);
        // Asking does not take the node: the acquire that follows still hands D out.
        EXPECT_TRUE(multigraph_scheduler_acquire_fn(d));
        EXPECT_EQ(multigraph_scheduler_acquire(s), d);
        EXPECT_EQ(multigraph_scheduler_release(s, d), 0);
        // With the last node released the count turns to -1, and an acquire answers null instead
        // of waiting for more.
        EXPECT_EQ(s->readycount, -1);
        EXPECT_EQ(multigraph_scheduler_acquire(s), nullptr);
        multigraph_scheduler_complete(s);
    }
    multigraph_scheduler_free(s);
}

TEST_F(Scheduler, EachIteratorCallRunsEveryNodeOnceAfterItsFeeders)
{
    struct Case {
        const char *shape;
        int nodes;
        std::vector<std::pair<int, int>> edges;
    };
    const Case cases[] = {
        {"one node", 1, {}},
        {"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}},
        {"two chains", 6, {{0, 1}, {1, 2}, {3, 4}, {4, 5}}},
        {"wide", 8, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}}},
    };
    for (const Case &c : cases) {
        t_multigraph *g = multigraph_new(nullptr, 0);
        // Built at its full size at once, because the units cannot be moved if the vector grows,
        // and the nodes keep their addresses.
        std::vector<Unit> shapeUnits(static_cast<size_t>(c.nodes));
        std::vector<t_multinode *> made;
        for (int i = 0; i < c.nodes; ++i) {
            made.push_back(multinode_new(1, 1, &shapeUnits[static_cast<size_t>(i)], MULTIGRAPH_DATA_NOT_OWNED));
            multigraph_add(g, made.back());
        }
        for (auto [from, to] : c.edges)
            multigraph_connect(g, made[static_cast<size_t>(from)], 0, made[static_cast<size_t>(to)], 0, nullptr, 0);
        t_multigraph_scheduler *s = multigraph_scheduler_new(g);
        Pass pass;
        t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, &pass, &runUnit, 4, 0);
        ASSERT_NE(it, nullptr);
        // Starts at 1, since the units begin with pass 0 and a feeder that has not run must not
        // look done.
        for (long round = 1; round <= 3; ++round) {
            pass.number = round;
            ASSERT_EQ(multigraph_parallel_iterator_execute(it), 0) << c.shape;
            // Runs add up over the rounds, so equality with the round number means exactly one run
            // in each.
            for (Unit &u : shapeUnits)
                EXPECT_EQ(u.runs.load(), round) << c.shape;
        }
        EXPECT_EQ(pass.feederNotDone.load(), 0) << c.shape;
        multigraph_parallel_iterator_free(it);
        multigraph_scheduler_free(s);
        multigraph_free(g);
    }
}

TEST_F(Scheduler, EmptyAndCyclicGraphs)
{
    t_multigraph_scheduler *s = multigraph_scheduler_new(graph);
    Pass pass;
    t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, &pass, &runUnit, 2, 0);
    // With no nodes there is nothing to do, and that counts as a finished pass, not a failure.
    EXPECT_EQ(multigraph_parallel_iterator_execute(it), 0);
    EXPECT_EQ(multigraph_scheduler_acquire(s), nullptr);

    t_multinode *a = node("A"), *b = node("B");
    connect(a, b);
    ASSERT_EQ(multigraph_connect_relaxed(graph, b, 0, a, 0, nullptr, 0), 0);
    // A cycle is refused before any node runs: order is still empty below.
    EXPECT_EQ(multigraph_parallel_iterator_execute(it), -1);
    EXPECT_EQ(multigraph_scheduler_acquire(s), nullptr);
    EXPECT_TRUE(pass.order.empty());

    /* Broken again, the graph runs. */
    ASSERT_EQ(multigraph_disconnect(graph, b, 0, a, 0), 0);
    // The failed pass leaves no trace; the same iterator and scheduler work again once the cycle
    // is open.
    EXPECT_EQ(multigraph_parallel_iterator_execute(it), 0);
    EXPECT_EQ(pass.order, "AB");
    multigraph_parallel_iterator_free(it);
    multigraph_scheduler_free(s);
}

TEST_F(Scheduler, PassesFollowEditsOfTheGraphAndOfItsNodes)
{
    t_multinode *a = node("A"), *b = node("B");
    connect(a, b);
    t_multigraph_scheduler *s = multigraph_scheduler_new(graph);
    Pass pass;
    t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, &pass, &runUnit, 1, 0);
    ASSERT_EQ(multigraph_parallel_iterator_execute(it), 0);
    EXPECT_EQ(pass.order, "AB");

    t_multinode *c = node("C");
    // C now feeds A, so the only valid order becomes C, A, B, and the next pass has to pick it up
    // without a new scheduler.
    connect(c, a);
    pass.order.clear();
    ASSERT_EQ(multigraph_parallel_iterator_execute(it), 0);
    EXPECT_EQ(pass.order, "CAB");

    // The free takes A and its edges out of the graph. Its unit stays in units until TearDown.
    multinode_free(a);
    pass.order.clear();
    ASSERT_EQ(multigraph_parallel_iterator_execute(it), 0);
    std::string order = pass.order;
    // Nothing joins B and C any more, so either may run first.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, "BC");

    /* An edge made on the nodes themselves leaves the graph's edit count alone: the next pass
       still counts it when its source is released. */
    t_multiedge *edge = multinode_connect(c, 1, b, 1, nullptr, 0);
    ASSERT_NE(edge, nullptr);
    pass.order.clear();
    ASSERT_EQ(multigraph_parallel_iterator_execute(it), 0);
    EXPECT_EQ(pass.order, "CB");
    // Taken off by hand on both nodes and then freed, since the graph's own list does not hold
    // this edge.
    multinode_disconnect(c, 1, b, 1);
    multiedge_free(edge);
    multigraph_parallel_iterator_free(it);
    multigraph_scheduler_free(s);
}

TEST_F(Scheduler, ANodeThatCanNeverBecomeReadyEndsThePassInsteadOfHanging)
{
    t_multinode *a = node("A"), *b = node("B");
    connect(a, b);
    /* The edge's source side goes with the dropped output: B waits for an input nobody completes. */
    multinode_resizeio(a, 2, 0);
    t_multigraph_scheduler *s = multigraph_scheduler_new(graph);
    Pass pass;
    t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, &pass, &runUnit, 2, 0);
    // Releasing A finds no edge leading to B, so nothing more becomes ready. The pass still ends
    // with 0, and order shows that B did not run.
    EXPECT_EQ(multigraph_parallel_iterator_execute(it), 0);
    EXPECT_EQ(pass.order, "A");
    multigraph_parallel_iterator_free(it);
    multigraph_scheduler_free(s);
}

TEST_F(Scheduler, IteratorRecordAndArguments)
{
    t_multigraph_scheduler *s = multigraph_scheduler_new(graph);
    // A node function is required, while null data is accepted.
    EXPECT_EQ(multigraph_parallel_iterator_new(s, nullptr, nullptr, 2, 0), nullptr);
    t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, nullptr, &runUnit, 3, 0);
    ASSERT_NE(it, nullptr);
    // Without data of its own, the iterator passes itself to the node function.
    EXPECT_EQ(it->data, it);
    EXPECT_EQ(it->task->workercount, 3);
    Pass pass;
    multigraph_parallel_iterator_data(it, &pass);
    EXPECT_EQ(it->data, &pass);
    // An iterator may lose its scheduler; executing it then fails with -1. The scheduler itself is
    // still the test's to free.
    multigraph_parallel_iterator_scheduler(it, nullptr);
    EXPECT_EQ(multigraph_parallel_iterator_execute(it), -1);
    multigraph_parallel_iterator_free(it);
    EXPECT_EQ(multigraph_parallel_iterator_execute(nullptr), -1);
    EXPECT_EQ(multigraph_scheduler_new(nullptr), nullptr);
    EXPECT_EQ(multigraph_scheduler_acquire(nullptr), nullptr);
    EXPECT_EQ(multigraph_scheduler_release(nullptr, nullptr), 0);
    multigraph_scheduler_complete(nullptr);
    multigraph_scheduler_free(s);
}

TEST_F(Scheduler, AThousandRandomGraphPassesOnEveryProcessor)
{
    std::mt19937 random(1000);
    const int nodes = 60;
    std::vector<t_multinode *> made;
    // Names repeat after ten nodes and serve only the failure messages.
    for (int i = 0; i < nodes; ++i)
        made.push_back(node(std::string(1, static_cast<char>('0' + i % 10))));
    for (int i = 0; i < 150; ++i) {
        size_t from = random() % nodes, to = random() % nodes;
        // Edges run from the lower index to the higher one, so no draw can close a cycle. Equal
        // picks are skipped, which leaves at most 150 edges.
        if (from != to)
            multigraph_connect(graph, made[std::min(from, to)], static_cast<long>(random() % 2), made[std::max(from, to)],
                               static_cast<long>(random() % 2), nullptr, 0);
    }
    t_multigraph_scheduler *s = multigraph_scheduler_new(graph);
    Pass pass;
    t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, &pass, &runUnit, 0, 0);
    // A worker count of 0 asks for one worker per processor.
    ASSERT_EQ(it->task->workercount, sysparallel_processorcount());
    for (long round = 1; round <= 1000; ++round) {
        pass.number = round;
        ASSERT_EQ(multigraph_parallel_iterator_execute(it), 0);
        for (Unit *u : units)
            ASSERT_EQ(u->runs.load(), round) << u->name;
        /* Every tenth pass on a freshly drawn graph. */
        if (round % 10 == 0) {
            // Removes the edges but keeps the nodes, so the run counters go on. The edits fall
            // between two passes, when no node is running. The 1000 passes thus cover 100 drawings
            // of ten passes each.
            for (t_multinode *n : made)
                multigraph_disconnectnode(graph, n);
            for (int i = 0; i < 150; ++i) {
                size_t from = random() % nodes, to = random() % nodes;
                if (from != to)
                    multigraph_connect(graph, made[std::min(from, to)], 0, made[std::max(from, to)], 1, nullptr, 0);
            }
        }
    }
    // Checked once at the end, because the counter adds up over all passes.
    EXPECT_EQ(pass.feederNotDone.load(), 0);
    multigraph_parallel_iterator_free(it);
    multigraph_scheduler_free(s);
}

} // namespace

/* The multigraph: edges, the cycle test, roots and leaves, walks, the dependency order, freeing
   nodes that still have edges, and a property test against a plain adjacency model. */
#include <pthread.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "tasks/multigraph.h"
#include "taskstest.h"

namespace {

using zovtest::TasksTest;

// Walks the list from head to tail and copies its things in that order, so tests can compare both
// order and membership with plain ==. A null list gives an empty vector.
std::vector<void *> itemsOf(t_linklist *list)
{
    std::vector<void *> items;
    for (t_llelem *e = list ? list->head : nullptr; e; e = e->next) {
        // An element can be there without a thing; it is passed over, so the result holds no null
        // pointers.
        if (e->thing)
            items.push_back(e->thing);
    }
    return items;
}

// Order and duplicates are lost here: a node listed twice looks the same as one listed once. Where
// that matters, the tests compare linklist_getsize as well.
std::set<void *> setOf(t_linklist *list)
{
    std::vector<void *> items = itemsOf(list);
    return {items.begin(), items.end()};
}

/* A graph of nodes named by letters, each node with two inputs and two outputs. */
class Graph : public TasksTest {
protected:
    void SetUp() override
    {
        TasksTest::SetUp();
        graph = multigraph_new(nullptr, 0);
    }
    // The graph takes its nodes and edges with it, so a test frees by hand only what it has taken
    // out of the graph or never put in.
    void TearDown() override { multigraph_free(graph); }

    // Makes the node on the first use of a name and answers the same pointer from then on. After a
    // node is freed, its name has to be erased from nodes before anyone asks for it again, or the
    // old pointer comes back.
    t_multinode *node(const std::string &name)
    {
        auto found = nodes.find(name);
        if (found != nodes.end())
            return found->second;
        t_multinode *made = multinode_new(2, 2, nullptr, MULTIGRAPH_DATA_NOT_OWNED);
        names[made] = name;
        nodes[name] = made;
        multigraph_add(graph, made);
        return made;
    }
    // Joins outlet 0 to inlet 0. C++ leaves open which of the two node() calls runs first, so a
    // test that depends on the order of adding makes its nodes beforehand, as ClientsHearEveryEdit
    // does.
    long connect(const std::string &from, const std::string &to)
    {
        return multigraph_connect(graph, node(from), 0, node(to), 0, nullptr, MULTIGRAPH_DATA_NOT_OWNED);
    }
    // Turns items into one string in their own order, such as "ABC". The cast is unchecked, so the
    // items have to be nodes; one missing from names adds no text and leaves an empty entry in the
    // map.
    std::string namesOf(const std::vector<void *> &items)
    {
        std::string text;
        for (void *item : items)
            text += names[static_cast<t_multinode *>(item)];
        return text;
    }
    // For lists whose order a test does not want to fix: {C, A} and {A, C} both read "AC".
    std::string sorted(t_linklist *list)
    {
        std::string text = namesOf(itemsOf(list));
        std::sort(text.begin(), text.end());
        return text;
    }

public:
    // Public because the callback in WalksByFlag reaches names through a Graph pointer, which C++
    // refuses for protected members even inside a derived test.
    t_multigraph *graph = nullptr;
    // Inverse of names: node() fills both maps together, one for finding a node by letter and one
    // for printing it.
    std::map<std::string, t_multinode *> nodes;
    std::map<t_multinode *, std::string> names;
};

TEST_F(Graph, TheLayersClassesAreRegistered)
{
    // The lookup runs in the nobox namespace; a name that is not found gives null, and the
    // streamed name tells which one failed.
    for (const char *name : {"sysparallel_task", "sysparallel_worker", "multinode", "multiedge", "graph",
                             "multigraph_scheduler"})
        EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name)), nullptr) << name;
}

TEST_F(Graph, AnEdgeThatWouldCloseACycleIsRefusedUnlessRelaxed)
{
    EXPECT_EQ(connect("A", "B"), 0);
    EXPECT_EQ(connect("B", "C"), 0);
    // With A->B->C in place, B->A closes a loop of two, C->A one of three through B, and A->A is a
    // loop by itself.
    EXPECT_EQ(connect("B", "A"), -1);
    EXPECT_EQ(connect("C", "A"), -1);
    EXPECT_EQ(connect("A", "A"), -1);
    // A refused edge must not have been counted before the refusal.
    EXPECT_EQ(node("A")->numincoming, 0);
    // Starts as a junk non-null value, so the null found below proves that a successful call
    // writes the pointer and does not just leave it alone.
    t_multinode *cycle = reinterpret_cast<t_multinode *>(0x1);
    t_linklist *chain = multigraph_dependency_chain(graph, &cycle);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(cycle, nullptr);
    EXPECT_EQ(namesOf(itemsOf(chain)), "ABC");
    // The caller gets the chain as a list of its own to free. The nodes in it stay alive, as the
    // rest of the test goes on using them.
    object_free(chain);

    // The relaxed connect takes the edge that was refused above. It uses inlet 1 of A, and
    // A->B->C->A is now a cycle.
    EXPECT_EQ(multigraph_connect_relaxed(graph, node("C"), 0, node("A"), 1, nullptr, 0), 0);
    // With a cycle there is no order to give: the chain is null and the pointer names a node
    // instead. Here all three nodes lie on the cycle, so whichever one comes back is right.
    EXPECT_EQ(multigraph_dependency_chain(graph, &cycle), nullptr);
    EXPECT_TRUE(cycle == node("A") || cycle == node("B") || cycle == node("C"));
    // The same holds for the chain asked of a single node: B depends on itself through A and C.
    EXPECT_EQ(multinode_dependency_chain(node("B"), &cycle), nullptr);
    EXPECT_NE(cycle, nullptr);
}

TEST_F(Graph, RefusesBadArguments)
{
    t_multinode *a = node("A");
    // Never added to the graph, so it stands for a node that exists but is not a member. Its inlet
    // 0 is valid, which leaves membership as the only reason to refuse it.
    t_multinode *outside = multinode_new(1, 1, nullptr, 0);
    struct Case {
        t_multinode *src;
        long outlet;
        t_multinode *dst;
        long inlet;
    };
    // Fixture nodes have inlets and outlets 0 and 1, so 2 is the first index out of range; -1 and
    // the huge value test both far ends. The first two rows have a null source and a null
    // destination.
    const Case cases[] = {{nullptr, 0, a, 0}, {a, 0, nullptr, 0}, {a, -1, node("B"), 0}, {a, 2, node("B"), 0},
                          {a, 0, node("B"), 2}, {a, 1000000000, node("B"), 0}, {a, 0, outside, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(multigraph_connect(graph, c.src, c.outlet, c.dst, c.inlet, nullptr, 0), -1);
        // Relaxed drops only the cycle test: a bad node or index is still refused.
        EXPECT_EQ(multigraph_connect_relaxed(graph, c.src, c.outlet, c.dst, c.inlet, nullptr, 0), -1);
        EXPECT_EQ(multigraph_disconnect(graph, c.src, c.outlet, c.dst, c.inlet), -1);
    }
    EXPECT_EQ(multigraph_connect(nullptr, a, 0, node("B"), 0, nullptr, 0), -1);
    // After all the refusals the graph must hold no edge and A must count none, so a failed
    // connect leaves nothing half done.
    EXPECT_EQ(linklist_getsize(graph->edges), 0);
    EXPECT_EQ(a->numoutgoing, 0);
    EXPECT_EQ(multigraph_add(nullptr, a), -1);
    EXPECT_EQ(multigraph_remove(graph, outside), -1);
    EXPECT_EQ(multigraph_dependency_chain(nullptr, nullptr), nullptr);
    EXPECT_EQ(multinode_iterfun(nullptr, 0, nullptr, nullptr), -1);
    EXPECT_EQ(multinode_hasdescendant(nullptr, a), 0);
    /* Negative and huge-negative counts count as none. */
    t_multinode *empty = multinode_new(-3, -1000000000, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->numinputs, 0);
    EXPECT_EQ(empty->numoutputs, 0);
    // With no inlets at all, even inlet 0 is out of range, and no edge is made.
    EXPECT_EQ(multiedge_new(a, 0, empty, 0, nullptr, 0), nullptr);
    // Neither of these two nodes joined a graph, so the fixture does not free them.
    multinode_free(empty);
    multinode_free(outside);
}

TEST_F(Graph, DiamondChainHasEveryNodeAfterItsFeeders)
{
    connect("A", "B");
    connect("A", "C");
    connect("B", "D");
    connect("C", "D");
    // The second argument may be null when the caller does not care which node lies on a cycle.
    t_linklist *chain = multigraph_dependency_chain(graph, nullptr);
    std::string order = namesOf(itemsOf(chain));
    object_free(chain);
    // B and C do not depend on each other, so either may come first; A has to lead and D has to
    // close, since D waits for both.
    EXPECT_TRUE(order == "ABCD" || order == "ACBD") << order;
    // Roots are the nodes with no incoming edge, leaves those with no outgoing one; B and C have
    // both kinds and are in neither list.
    EXPECT_EQ(sorted(graph->roots), "A");
    EXPECT_EQ(sorted(graph->leaves), "D");
}

TEST_F(Graph, RemovingANodeTakesItsEdgesAndFixesRootsAndLeaves)
{
    connect("A", "B");
    connect("B", "C");
    // A second, parallel edge from A to B on other ports. B now has two edges in and one out,
    // which makes three for the removal to take.
    multigraph_connect(graph, node("A"), 1, node("B"), 1, nullptr, 0);
    EXPECT_EQ(linklist_getsize(graph->edges), 3);
    // Three nodes were added and B leaves, which fits the answer 2.
    EXPECT_EQ(multigraph_remove(graph, node("B")), 2);
    EXPECT_EQ(linklist_getsize(graph->edges), 0);
    // A lost its only destination and C its only feeder, so both stand alone, and a node without
    // edges is a root and a leaf at once.
    EXPECT_EQ(sorted(graph->roots), "AC");
    EXPECT_EQ(sorted(graph->leaves), "AC");
    EXPECT_EQ(node("A")->numoutgoing, 0);
    EXPECT_EQ(node("C")->numincoming, 0);
    EXPECT_EQ(node("B")->numincoming, 0);
    // Removal cuts the tie to the graph but does not free the node, so B now belongs to the test,
    // which frees it below.
    EXPECT_EQ(node("B")->graph, nullptr);
    multinode_free(node("B"));
}

/* multigraph_updatefast takes any node: another graph's node is listed and unlisted there as in
   any list, and its own graph's lists stay as they were. */
TEST_F(Graph, UpdatingAnotherGraphsNodeLeavesItsOwnGraphsListsAlone)
{
    t_multinode *a = node("A");
    t_multigraph *other = multigraph_new(nullptr, 0);
    // A has no edges yet, so it goes into both lists of the other graph, and the answer is 2.
    EXPECT_EQ(multigraph_updatefast(other, a, 1, 1), 2);
    EXPECT_EQ(namesOf(itemsOf(other->roots)), "A");
    EXPECT_EQ(namesOf(itemsOf(other->leaves)), "A");
    // Gives A an incoming edge in its own graph. It stops being a root there, while the other
    // graph's lists do not follow until the next update.
    connect("B", "A");
    // A now has one edge in and none out: it drops out of the other graph's roots and stays in its
    // leaves, and the answer is 1.
    EXPECT_EQ(multigraph_updatefast(other, a, 0, 0), 1);
    EXPECT_EQ(namesOf(itemsOf(other->roots)), "");
    EXPECT_EQ(namesOf(itemsOf(other->leaves)), "A");
    EXPECT_EQ(namesOf(itemsOf(graph->roots)), "B");
    EXPECT_EQ(namesOf(itemsOf(graph->leaves)), "A");
    multigraph_disconnect(graph, node("B"), 0, a, 0);
    // Order tells the history. Connecting B->A took A off the roots and B off the leaves;
    // disconnecting puts each back at the end. So the roots read B then A, and the leaves A then
    // B.
    EXPECT_EQ(namesOf(itemsOf(graph->roots)), "BA");
    EXPECT_EQ(namesOf(itemsOf(graph->leaves)), "AB");
    multigraph_free(other);
}

TEST_F(Graph, DisconnectFindsOnlyTheExactEdge)
{
    connect("A", "B");
    t_multinode *a = node("A");
    t_multinode *b = node("B");
    // Each of the three misses differs from the real edge in one part: the inlet, the outlet, then
    // the destination. The node-level call answers with the edge or null, the graph-level one with
    // 0 or -1.
    EXPECT_EQ(multinode_disconnect(a, 0, b, 1), nullptr);
    EXPECT_EQ(multinode_disconnect(a, 1, b, 0), nullptr);
    EXPECT_EQ(multinode_disconnect(a, 0, a, 0), nullptr);
    EXPECT_EQ(multigraph_disconnect(graph, a, 0, b, 1), -1);
    // A miss has to leave the counts and the port lists on both nodes as they were.
    EXPECT_EQ(a->numoutgoing, 1);
    EXPECT_EQ(b->numincoming, 1);
    EXPECT_EQ(linklist_getsize(a->outputs[0]), 1);
    EXPECT_EQ(linklist_getsize(b->inputs[0]), 1);

    /* Two equal edges: each disconnect takes one. */
    connect("A", "B");
    // One of the two equal edges remains, so B still has a feeder and is not a root yet; only the
    // second disconnect brings B to the roots and A to the leaves.
    EXPECT_EQ(multigraph_disconnect(graph, a, 0, b, 0), 0);
    EXPECT_EQ(b->numincoming, 1);
    EXPECT_EQ(sorted(graph->roots), "A");
    EXPECT_EQ(multigraph_disconnect(graph, a, 0, b, 0), 0);
    EXPECT_EQ(b->numincoming, 0);
    EXPECT_EQ(sorted(graph->roots), "AB");
    EXPECT_EQ(sorted(graph->leaves), "AB");
    EXPECT_EQ(linklist_getsize(graph->edges), 0);
}

/* A client that hears the graph's notifications. */
struct GraphListener {
    // Has to be the first member, so that a pointer to the listener is also a pointer to its
    // object header.
    t_object ob;
    // Points to a vector owned by the test: object_alloc reserves sizeof(GraphListener) bytes and
    // runs no C++ constructor, so a vector stored here by value would not be set up.
    std::vector<std::pair<std::string, void *>> *heard;
};

TEST_F(Graph, ClientsHearEveryEdit)
{
    // Static, so the class is made and registered once per process, even if the test is repeated.
    static t_class *c = [] {
        t_class *made = class_new("tasks_test_listener", nullptr, nullptr, sizeof(GraphListener), nullptr, 0);
        class_addmethod(made, zov::asMethod(+[](GraphListener *x, t_symbol *s, t_symbol *message, void *, void *data) {
                            (void)s;
                            // Keeps the message's name and the pointer that came with it, in the
                            // order of arrival; that order is what the test compares.
                            x->heard->push_back({message->s_name, data});
                        }),
                        "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    std::vector<std::pair<std::string, void *>> heard;
    auto *listener = static_cast<GraphListener *>(object_alloc(c));
    listener->heard = &heard;
    // Attached before the first node is made, otherwise the two "add" messages would be missed.
    ASSERT_EQ(object_attach_byptr_register(listener, graph, gensym("nobox")), 0);
    t_multinode *a = node("A");
    t_multinode *b = node("B");
    connect("A", "B");
    // Fetched while the edge is still in the graph's list; after the disconnect the list no longer
    // has it. Later it serves only as an address to compare.
    void *edge = itemsOf(graph->edges).at(0);
    multigraph_disconnect(graph, a, 0, b, 0);
    multigraph_remove(graph, b);
    using Heard = std::vector<std::pair<std::string, void *>>;
    // Adding and removing carry the node, connecting and disconnecting the edge. B has no edges
    // left when it is removed, so a single "remove" ends the list.
    EXPECT_EQ(heard, (Heard{{"add", a}, {"add", b}, {"connect", edge}, {"disconnect", edge}, {"remove", b}}));
    // The graph lives until TearDown, longer than the listener and the vector, so the listener has
    // to stop listening before both go.
    object_detach_byptr(listener, graph);
    multinode_free(b);
    object_free(listener);
}

TEST_F(Graph, WalksByFlag)
{
    connect("A", "B");
    connect("A", "C");
    connect("B", "D");
    connect("C", "D");
    struct Case {
        // Expected visits are spelled out in order. Downstream from A the walk goes deep first: B,
        // then D below it, then C, then D again, giving "BDCD". With ONCE the second D is dropped.
        // Upstream from D it reads B, A, C, as A was already met through B.
        const char *start;
        long flags;
        const char *visited;
    };
    const Case cases[] = {
        {"A", 0, "BDCD"},
        {"A", MULTINODE_ITER_ONCE, "BDC"},
        {"A", MULTINODE_ITER_NEIGHBOURS, "BC"},
        {"A", MULTINODE_ITER_START | MULTINODE_ITER_ONCE, "ABDC"},
        {"D", MULTINODE_ITER_UPSTREAM | MULTINODE_ITER_ONCE, "BAC"},
        {"D", MULTINODE_ITER_UPSTREAM | MULTINODE_ITER_START | MULTINODE_ITER_ONCE, "DBAC"},
        {"D", 0, ""},
        {"A", MULTINODE_ITER_BREAK, "B"}, /* every call answers "stop": the first ends the walk */
    };
    for (const Case &c : cases) {
        std::string seen;
        // The callback is a plain function without captures, so all it needs travels through the
        // one data pointer.
        struct Walk {
            Graph *test;
            std::string *seen;
        } walk{this, &seen};
        multinode_iterfun(node(c.start), c.flags,
                          [](void *item, void *data) -> long {
                              auto *w = static_cast<Walk *>(data);
                              *w->seen += w->test->names[static_cast<t_multinode *>(item)];
                              // Answers 1 in every case: only the walk with BREAK stops on it, and
                              // the others run to their end.
                              return 1;
                          },
                          &walk);
        EXPECT_EQ(seen, c.visited) << c.start << " flags " << c.flags;
    }

    /* Edges and data instead of nodes. */
    std::vector<void *> edges;
    // All four edges are expected, C->D too, although D was already reached through B. For an edge
    // walk, ONCE therefore counts edges and not the nodes behind them.
    multinode_iterfun(node("A"), MULTINODE_ITER_EDGES | MULTINODE_ITER_ONCE,
                      [](void *item, void *data) -> long {
                          static_cast<std::vector<void *> *>(data)->push_back(item);
                          return 0;
                      },
                      &edges);
    EXPECT_EQ(std::set<void *>(edges.begin(), edges.end()), setOf(graph->edges));
    // The set above would hide an edge handed out twice; the size rules that out.
    EXPECT_EQ(edges.size(), 4u);
    // Any address will do as a mark. D does not own its data, so the vector is not freed through
    // it.
    node("D")->data = &edges;
    std::vector<void *> data;
    multinode_iterfun(node("B"), MULTINODE_ITER_DATA,
                      [](void *item, void *out) -> long {
                          static_cast<std::vector<void *> *>(out)->push_back(item);
                          return 0;
                      },
                      &data);
    // D is the only node below B, so its data is the only item.
    EXPECT_EQ(data, std::vector<void *>{&edges});
    // Takes the mark away again, as the vector ends with this test and the node lives on until
    // TearDown.
    node("D")->data = nullptr;

    EXPECT_TRUE(multinode_hasdescendant(node("A"), node("D")));
    EXPECT_FALSE(multinode_hasdescendant(node("D"), node("A")));
    // B and C share a feeder and a follower, but no path leads from one to the other.
    EXPECT_FALSE(multinode_hasdescendant(node("B"), node("C")));
}

TEST_F(Graph, ResizingKeepsListsAndLosesEdgesOfDroppedOnes)
{
    connect("A", "B");
    multigraph_connect(graph, node("A"), 1, node("B"), 1, nullptr, 0);
    t_multinode *a = node("A");
    t_multinode *b = node("B");
    t_linklist *kept = a->outputs[0];
    // The answer is -1 although the resize has taken place, as the counts below show: inputs went
    // from 2 to 3 and outputs from 2 to 1.
    EXPECT_EQ(multinode_resizeio(a, 3, 1), -1);
    EXPECT_EQ(a->numinputs, 3);
    EXPECT_EQ(a->numoutputs, 1);
    // The surviving output keeps the very same list, so its edge to B is not moved or rebuilt.
    EXPECT_EQ(a->outputs[0], kept);
    // Inlet 2 is new and comes with an empty list of its own, ready for edges.
    EXPECT_EQ(linklist_getsize(a->inputs[2]), 0);
    /* The edge of the dropped output is not found on that side any more. */
    EXPECT_EQ(multinode_disconnect(a, 1, b, 1), nullptr);
    EXPECT_EQ(multigraph_disconnect(graph, a, 1, b, 1), -1);
    // The edge on output 0 was not touched by the resize and can still be taken out in the usual
    // way.
    EXPECT_EQ(multigraph_disconnect(graph, a, 0, b, 0), 0);
    /* Shrinking the destination below an edge's inlet: found from the source, skipped there. */
    EXPECT_EQ(multigraph_connect(graph, a, 0, b, 1, nullptr, 0), 0);
    // B keeps inlet 0 only, so the edge into inlet 1 is now listed by index just on A's side.
    multinode_resizeio(b, 1, 2);
    EXPECT_EQ(multigraph_disconnect(graph, a, 0, b, 1), 0);
    EXPECT_EQ(linklist_getsize(a->outputs[0]), 0);
    EXPECT_EQ(multinode_resizeio(nullptr, 1, 1), -1);
}

TEST_F(Graph, AnEdgeOfADroppedListStillHearsItsNodeGo)
{
    for (bool sourceFirst : {true, false}) {
        t_multinode *a = multinode_new(1, 1, nullptr, 0);
        t_multinode *b = multinode_new(1, 1, nullptr, 0);
        // Made directly between the nodes, without a graph, so no graph list keeps track of the
        // edge.
        t_multiedge *edge = multinode_connect(a, 0, b, 0, nullptr, 0);
        // The two resizes drop the list holding the edge on each side. It then lies in no numbered
        // port, only in the dropped lists of the nodes.
        multinode_resizeio(a, 1, 0);
        multinode_resizeio(b, 0, 1);
        /* Neither side finds it by index; freeing either node in either order leaves nothing
           pointing at freed memory. */
        EXPECT_EQ(multinode_disconnect(a, 0, b, 0), nullptr);
        multinode_free(sourceFirst ? a : b);
        // Whichever node goes first, the edge loses both ends at once, the other node's count
        // falls to 0 and its dropped list is emptied. The second free then has nothing left to
        // tell the edge.
        EXPECT_EQ(edge->src, nullptr);
        EXPECT_EQ(edge->dst, nullptr);
        EXPECT_EQ(sourceFirst ? b->numincoming : a->numoutgoing, 0);
        EXPECT_EQ(linklist_getsize(sourceFirst ? b->dropped : a->dropped), 0);
        multinode_free(sourceFirst ? b : a);
        // Both ends are null by now, and the call must cope with that. The edge has outlived its
        // nodes and is the test's to free.
        multiedge_disconnect(edge, nullptr);
        multiedge_free(edge);
    }
}

/* Data owned by flags: a memory block, an object, or not owned. */
TEST_F(Graph, FreesDataByItsOwnershipFlags)
{
    // The class's free function has no captures, so it can count only in a static.
    static int freed = 0;
    static t_class *c = [] {
        t_class *made = class_new("tasks_test_owned", nullptr, zov::asMethod(+[](t_object *) { ++freed; }),
                                  sizeof(t_object), nullptr, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    // The class and the counter outlive a run of the test; without this reset a repeated run would
    // start from the old count.
    freed = 0;
    // Flags of 0 mean that the data is an object the node owns and frees as an object.
    t_multinode *owningObject = multinode_new(1, 1, object_alloc(c), 0);
    // The memory flag sends the data to the memory functions instead, so it adds nothing to the
    // count of freed objects.
    t_multinode *owningMemory = multinode_new(1, 1, sysmem_newptr(32), MULTIGRAPH_DATA_MEMORY);
    t_object *kept = static_cast<t_object *>(object_alloc(c));
    t_multinode *notOwning = multinode_new(1, 1, kept, 0x1);
    t_multigraph *owning = multigraph_new(object_alloc(c), 0);
    multigraph_add(owning, owningObject);
    multigraph_add(owning, owningMemory);
    multigraph_add(owning, notOwning);
    // Edges follow the same flags: the first one owns an object, the second a memory block.
    multigraph_connect(owning, owningObject, 0, owningMemory, 0, object_alloc(c), 0);
    multigraph_connect(owning, owningMemory, 0, notOwning, 0, sysmem_newptr(8), MULTIGRAPH_DATA_MEMORY);
    // One call releases the graph, its nodes, its edges and whatever each of them owns.
    multigraph_free(owning);
    /* The node's object, the edge's object and the graph's object; not the unowned one. */
    EXPECT_EQ(freed, 3);
    // Comes after the check, since this free adds one more to the count.
    object_free(kept);
}

TEST_F(Graph, ANodeFreedInAGraphLeavesItFirst)
{
    connect("A", "B");
    connect("B", "C");
    t_multinode *b = node("B");
    // No multigraph_remove beforehand: the free itself has to take B and its two edges out,
    // leaving A and C as nodes without edges.
    multinode_free(b);
    EXPECT_EQ(linklist_getsize(graph->edges), 0);
    EXPECT_EQ(sorted(graph->roots), "AC");
    EXPECT_EQ(sorted(graph->leaves), "AC");
    EXPECT_EQ(setOf(graph->nodes), (std::set<void *>{node("A"), node("C")}));
    t_linklist *chain = multigraph_dependency_chain(graph, nullptr);
    EXPECT_EQ(linklist_getsize(chain), 2);
    object_free(chain);
    // Keeps a later node("B") from handing out the freed pointer; it would make a new node
    // instead.
    nodes.erase("B");
}

TEST_F(Graph, AnEdgeForgetsAFreedNodeOutsideAGraph)
{
    t_multinode *a = multinode_new(1, 1, nullptr, 0);
    t_multinode *b = multinode_new(1, 1, nullptr, 0);
    t_multiedge *edge = multinode_connect(a, 0, b, 0, nullptr, 0);
    ASSERT_NE(edge, nullptr);
    // Frees the node but not the edge, which the test still holds and frees itself.
    multinode_free(a);
    /* Out of B's list, B could not tell it when B goes: it forgets both. */
    EXPECT_EQ(edge->src, nullptr);
    EXPECT_EQ(edge->dst, nullptr);
    EXPECT_EQ(b->numincoming, 0);
    EXPECT_EQ(linklist_getsize(b->inputs[0]), 0);
    multiedge_free(edge);
    multinode_free(b);
}

/* A chain far longer than any thread's stack would allow a recursive walk through. */
TEST_F(Graph, AHundredThousandNodeChainWorksOnAWorkerThread)
{
    const long length = 100000;
    t_multigraph *chainGraph = multigraph_new(nullptr, 0);
    std::vector<t_multinode *> chain;
    for (long i = 0; i < length; ++i) {
        chain.push_back(multinode_new(1, 1, nullptr, 0));
        multigraph_add(chainGraph, chain.back());
        if (i > 0) {
            // The relaxed connect is enough while building: each new node has no edges out yet, so
            // a link into it cannot close a cycle.
            ASSERT_EQ(multigraph_connect_relaxed(chainGraph, chain[i - 1], 0, chain[i], 0, nullptr, 0), 0);
        }
    }
    struct Result {
        t_multigraph *graph;
        t_multinode *first, *last;
        // The worker only notes its findings and the main thread checks them after the join.
        // ASSERT macros return without a value and would not compile in a function that returns a
        // pointer.
        bool ordered = false, reaches = false, refused = false;
        std::vector<t_multinode *> *chain;
    } result{chainGraph, chain.front(), chain.back(), false, false, false, &chain};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256 KB shared by 100000 nodes is under 3 bytes for each, so a walk that took a stack frame
    // per node could not finish.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes,
                             [](void *arg) -> void * {
                                 auto *r = static_cast<Result *>(arg);
                                 t_linklist *order = multigraph_dependency_chain(r->graph, nullptr);
                                 // A plain chain has just one valid order, so the result can be
                                 // compared item by item.
                                 r->ordered = itemsOf(order) == std::vector<void *>(r->chain->begin(), r->chain->end());
                                 object_free(order);
                                 r->reaches = multinode_hasdescendant(r->first, r->last);
                                 // An edge from last to first closes a cycle through the whole
                                 // chain, so the cycle test has to travel its full length before
                                 // refusing.
                                 r->refused = multigraph_connect(r->graph, r->last, 0, r->first, 0, nullptr, 0) == -1;
                                 // Freed on the worker too, so that the teardown of a long chain
                                 // also runs on the small stack.
                                 multigraph_free(r->graph);
                                 return nullptr;
                             },
                             &result),
              0);
    // The result lives on this function's stack and is written by the worker, so it must not be
    // read or left before the thread has ended.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(result.ordered);
    EXPECT_TRUE(result.reaches);
    EXPECT_TRUE(result.refused);
}

/* Random edits against a plain adjacency model. */
class Model {
public:
    // Each living node needs an entry, even an empty one, because reaches() looks nodes up with
    // at(), which throws for a missing key.
    std::map<int, std::multiset<int>> out; /* node -> destinations, one entry per edge */

    // Depth-first search with its own stack. The target is compared before anything else, so a
    // node reaches itself even without edges; the edit loop relies on this to expect a self edge
    // to be refused.
    bool reaches(int from, int to) const
    {
        std::vector<int> stack{from};
        std::set<int> seen;
        while (!stack.empty()) {
            int at = stack.back();
            stack.pop_back();
            if (at == to)
                return true;
            // A node already met is not expanded again; on a cyclic model the loop would otherwise
            // not end.
            if (!seen.insert(at).second)
                continue;
            for (int next : out.at(at))
                stack.push_back(next);
        }
        return false;
    }
    // An edge lies on a cycle exactly when its destination leads back to its source, so testing
    // each edge is enough. A self edge is caught because a node reaches itself.
    bool cyclic() const
    {
        for (const auto &[from, targets] : out) {
            for (int to : targets) {
                if (reaches(to, from))
                    return true;
            }
        }
        return false;
    }
    long incoming(int node) const
    {
        // Parallel edges count one by one, as they do in numincoming.
        long count = 0;
        for (const auto &[from, targets] : out)
            count += static_cast<long>(targets.count(node));
        return count;
    }
};

/* Whether the list holds, first, the members of before that it still holds, in their order,
   and after them only nodes that were not in before. */
bool keptOrderAndAppended(const std::vector<void *> &before, t_linklist *list)
{
    // With A B C before, the list A C D passes: A and C are kept in order and D is new at the end.
    // A D C fails, because the second place should hold C.
    const std::vector<void *> now = itemsOf(list);
    const std::set<void *> members(now.begin(), now.end());
    std::vector<void *> kept;
    for (void *n : before)
        if (members.count(n))
            kept.push_back(n);
    // Compares only the first kept.size() items. The list has at least that many, since before has
    // no duplicates and each kept item is in it.
    if (!std::equal(kept.begin(), kept.end(), now.begin()))
        return false;
    return std::none_of(now.begin() + static_cast<long>(kept.size()), now.end(), [&before](void *n) {
        return std::find(before.begin(), before.end(), n) != before.end();
    });
}

TEST_F(Graph, RandomEditsAgreeWithAnAdjacencyModel)
{
    // A fixed seed, used through % and not through a library distribution, gives the same
    // generator output on every run.
    std::mt19937 random(20);
    for (int trial = 0; trial < 40; ++trial) {
        t_multigraph *g = multigraph_new(nullptr, 0);
        Model model;
        std::map<int, t_multinode *> made;
        std::map<t_multinode *, int> ids;
        std::vector<void *> rootOrder, leafOrder;
        int nextId = 0;
        auto pick = [&]() {
            // Needs at least one node, or the modulo would divide by zero; the branch on
            // made.size() below sees to it that picks happen with two or more.
            auto it = made.begin();
            std::advance(it, static_cast<long>(random() % made.size()));
            return it->first;
        };
        for (int step = 0; step < 60; ++step) {
            unsigned action = random() % 10;
            // Of ten equally likely actions, 0 adds a node, 1 to 5 connect, 6 connects relaxed, 7
            // and 8 disconnect, and 9 removes. With fewer than two nodes an add is forced.
            if (made.size() < 2 || action == 0) {
                t_multinode *n = multinode_new(1, 1, nullptr, 0);
                made[nextId] = n;
                // A freed node's address may be handed out again; this write then replaces the old
                // id.
                ids[n] = nextId;
                // The bare lookup is what creates the empty entry that reaches() needs.
                model.out[nextId];
                ASSERT_EQ(multigraph_add(g, n), static_cast<long>(made.size()));
                ++nextId;
            } else if (action <= 5) {
                int from = pick(), to = pick();
                // Asked before the edit: from->to closes a cycle when to already leads to from.
                // Two equal picks give true, matching a refused self edge.
                bool closes = model.reaches(to, from);
                long answer = multigraph_connect(g, made[from], 0, made[to], 0, nullptr, 0);
                ASSERT_EQ(answer, closes ? -1 : 0) << from << "->" << to;
                if (!closes)
                    model.out[from].insert(to);
            } else if (action == 6) {
                /* Now and then a cycle through the relaxed connect. */
                int from = pick(), to = pick();
                ASSERT_EQ(multigraph_connect_relaxed(g, made[from], 0, made[to], 0, nullptr, 0), 0);
                model.out[from].insert(to);
            } else if (action <= 8) {
                int from = pick(), to = pick();
                bool present = model.out[from].count(to) > 0;
                ASSERT_EQ(multigraph_disconnect(g, made[from], 0, made[to], 0), present ? 0 : -1);
                // Erases through find to take a single copy; erasing by value would drop all
                // parallel edges at once.
                if (present)
                    model.out[from].erase(model.out[from].find(to));
            } else {
                int gone = pick();
                t_multinode *n = made[gone];
                multigraph_remove(g, n);
                multinode_free(n);
                made.erase(gone);
                model.out.erase(gone);
                // The entry just erased held the edges going out; those coming in sit under the
                // other nodes.
                for (auto &[from, targets] : model.out)
                    targets.erase(gone);
            }

            // After each edit the expected roots and leaves are built anew from the model, so a
            // mistake shows up at the step that made it.
            std::set<void *> roots, leaves;
            for (const auto &[id, n] : made) {
                ASSERT_EQ(n->numincoming, model.incoming(id));
                ASSERT_EQ(n->numoutgoing, static_cast<long>(model.out[id].size()));
                if (model.incoming(id) == 0)
                    roots.insert(n);
                if (model.out[id].empty())
                    leaves.insert(n);
            }
            ASSERT_EQ(setOf(g->roots), roots);
            ASSERT_EQ(setOf(g->leaves), leaves);
            // Sets hide duplicates, so the sizes are compared too: a node listed twice would fail
            // here.
            ASSERT_EQ(linklist_getsize(g->roots), static_cast<long>(roots.size()));
            ASSERT_EQ(linklist_getsize(g->leaves), static_cast<long>(leaves.size()));
            /* The leaves' order is the order the dependency chain starts from them. */
            ASSERT_TRUE(keptOrderAndAppended(rootOrder, g->roots)) << "step " << step;
            ASSERT_TRUE(keptOrderAndAppended(leafOrder, g->leaves)) << "step " << step;
            // Taken fresh at the end of each step, so the address of a node freed in this step is
            // not carried into the next comparison.
            rootOrder = itemsOf(g->roots);
            leafOrder = itemsOf(g->leaves);

            t_multinode *cycleNode = nullptr;
            t_linklist *chain = multigraph_dependency_chain(g, &cycleNode);
            ASSERT_EQ(chain == nullptr, model.cyclic());
            if (chain) {
                std::vector<void *> order = itemsOf(chain);
                // Nodes without edges belong in the chain as well.
                ASSERT_EQ(order.size(), made.size());
                std::map<int, size_t> position;
                for (size_t i = 0; i < order.size(); ++i)
                    position[ids[static_cast<t_multinode *>(order[i])]] = i;
                for (const auto &[from, targets] : model.out) {
                    // For each edge the source has to come strictly before its destination.
                    for (int to : targets)
                        ASSERT_LT(position.at(from), position.at(to));
                }
                object_free(chain);
            } else {
                ASSERT_NE(cycleNode, nullptr);
                int id = ids[cycleNode];
                ASSERT_TRUE(model.reaches(id, id) && !model.out[id].empty()) << id;
            }
        }
        multigraph_free(g);
    }
}

} // namespace

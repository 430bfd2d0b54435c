/* Nodes and edges of the multigraph, walks from a node, and the dependency order. Walks and
   the numbering keep their own stacks, so that a chain of any length works on a thread with a
   small stack. */
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "tasks/multigraph.h"

namespace {

using zov::asMethod;
using zov::tasks::forEachEdge;

t_class *g_nodeClass = nullptr;
t_class *g_edgeClass = nullptr;

t_linklist **newLists(long count)
{
    if (count <= 0)
        return nullptr;
    auto **lists = reinterpret_cast<t_linklist **>(sysmem_newptrclear(static_cast<t_ptr_uint>(count) * sizeof(t_linklist *)));
    if (!lists)
        return nullptr;
    for (long i = 0; i < count; ++i) {
        lists[i] = linklist_new();
        if (lists[i])
            linklist_flags(lists[i], OBJ_FLAG_REF);
    }
    return lists;
}

/* Frees lists first..count-1 of an array, never their edges. */
void freeLists(t_linklist **lists, long first, long count)
{
    for (long i = first; i < count; ++i) {
        if (lists && lists[i])
            linklist_chuck(lists[i]);
    }
}

/* The edges of lists that are about to be dropped move to the node's dropped list. */
void keepDroppedEdges(t_multinode *x, t_linklist **lists, long first, long count)
{
    if (first >= count)
        return;
    if (!x->dropped) {
        x->dropped = linklist_new();
        if (!x->dropped)
            return;
        linklist_flags(x->dropped, OBJ_FLAG_REF);
    }
    for (long i = first; i < count; ++i) {
        for (t_llelem *e = lists[i] ? lists[i]->head : nullptr; e; e = e->next) {
            if (e->thing)
                linklist_append(x->dropped, e->thing);
        }
    }
}

/* The array resized to `count` lists: kept ones stay, new ones start empty, dropped ones go. */
t_linklist **resizedLists(t_linklist **lists, long oldCount, long count)
{
    if (count == oldCount)
        return lists;
    t_linklist **made = newLists(count);
    if (count > 0 && !made)
        return nullptr;
    long kept = count < oldCount ? count : oldCount;
    for (long i = 0; i < kept; ++i) {
        linklist_chuck(made[i]);
        made[i] = lists[i];
    }
    freeLists(lists, kept, oldCount);
    sysmem_freeptr(lists);
    return made;
}

bool removeFrom(t_linklist *list, t_multiedge *edge) { return list && linklist_chuckobject(list, edge) >= 0; }

/* Takes the edge out of one side of a node: its list by index, or the dropped list. */
bool detach(t_multinode *node, t_linklist *byIndex, t_multiedge *edge)
{
    bool found = removeFrom(byIndex, edge);
    return removeFrom(node->dropped, edge) || found;
}

/* An edge hears that one of its nodes is being freed: it leaves the other node's list,
   uncounted there, and forgets the freed node. Out of that list the other node could not
   tell it of its own end either, so the edge forgets both: it joins nothing any more. */
void edgeNodeFreed(t_multiedge *edge, t_multinode *node)
{
    if (!edge || !node)
        return;
    if (edge->src == node && edge->dst && edge->dst != node) {
        if (detach(edge->dst, zov::tasks::inputList(edge->dst, edge->inlet), edge))
            --edge->dst->numincoming;
    }
    if (edge->dst == node && edge->src && edge->src != node) {
        if (detach(edge->src, zov::tasks::outputList(edge->src, edge->outlet), edge))
            --edge->src->numoutgoing;
    }
    if (edge->src == node || edge->dst == node)
        edge->src = edge->dst = nullptr;
}

void nodeFree(t_multinode *x)
{
    /* No edge of the graph may keep pointing at this node. A graph that frees everything
       frees its edges next, so they need not hear of it. */
    if (x->graph && !x->graph->freeing)
        multigraph_remove(x->graph, x);
    if (!x->graph) {
        std::vector<t_multiedge *> edges;
        auto collect = [&edges](t_multiedge *e) { edges.push_back(e); };
        forEachEdge(x->inputs, x->numinputs, collect);
        forEachEdge(x->outputs, x->numoutputs, collect);
        forEachEdge(&x->dropped, 1, collect);
        t_symbol *disconnect = zov::tasks::graphNames().disconnect;
        for (t_multiedge *edge : edges)
            object_method(edge, disconnect, x);
    }
    if (x->dropped)
        linklist_chuck(x->dropped);
    x->dropped = nullptr;
    freeLists(x->inputs, 0, x->numinputs);
    freeLists(x->outputs, 0, x->numoutputs);
    sysmem_freeptr(x->inputs);
    sysmem_freeptr(x->outputs);
    x->inputs = x->outputs = nullptr;
    zov::tasks::freeOwnedData(x->data, x->flags);
}

void edgeFree(t_multiedge *x) { zov::tasks::freeOwnedData(x->data, x->flags); }

/* One frame of a walk: the node whose lists are walked and where the walk stands in them. */
struct WalkFrame {
    t_multinode *node;
    long list;
    t_llelem *next;
};

t_llelem *firstOf(t_linklist **lists, long count, long *list)
{
    for (; lists && *list < count; ++*list) {
        if (lists[*list] && lists[*list]->head)
            return lists[*list]->head;
    }
    return nullptr;
}

/* The next edge of the frame's lists, or null when they are walked. */
t_multiedge *nextEdge(WalkFrame &frame, bool upstream)
{
    t_linklist **lists = upstream ? frame.node->inputs : frame.node->outputs;
    long count = upstream ? frame.node->numinputs : frame.node->numoutputs;
    for (;;) {
        if (!frame.next) {
            if (frame.list >= count)
                return nullptr;
            frame.next = firstOf(lists, count, &frame.list);
            if (!frame.next)
                return nullptr;
        }
        t_llelem *at = frame.next;
        frame.next = at->next;
        if (!frame.next)
            ++frame.list;
        if (at->thing)
            return static_cast<t_multiedge *>(at->thing);
    }
}

} // namespace

struct _multinode_dependency {
    std::unordered_map<t_multinode *, long> numbers; /* 0 while the node's feeders are walked */
    t_linklist *order = nullptr;
    long next = 1;
    t_multinode *cyclenode = nullptr;
};

namespace zov::tasks {

void freeOwnedData(void *data, t_atom_long flags)
{
    if (!data || (flags & MULTIGRAPH_DATA_NOT_OWNED))
        return;
    if (flags & MULTIGRAPH_DATA_MEMORY)
        sysmem_freeptr(data);
    else
        freeobject(static_cast<t_object *>(data));
}

t_linklist *inputList(const t_multinode *node, long index)
{
    return node && index >= 0 && index < node->numinputs ? node->inputs[index] : nullptr;
}

t_linklist *outputList(const t_multinode *node, long index)
{
    return node && index >= 0 && index < node->numoutputs ? node->outputs[index] : nullptr;
}

const GraphNames &graphNames()
{
    static const GraphNames names{gensym("add"), gensym("remove"), gensym("connect"), gensym("disconnect")};
    return names;
}

} // namespace zov::tasks

extern "C" {

void multinode_init(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        t_symbol *nobox = gensym("nobox");
        zov::tasks::graphNames();
        g_nodeClass = class_new("multinode", asMethod(&multinode_new), asMethod(&nodeFree), sizeof(t_multinode),
                                nullptr, ATOM_NOTCALLABLE, 0);
        class_register(nobox, g_nodeClass);
        g_edgeClass = class_new("multiedge", asMethod(&multiedge_new), asMethod(&edgeFree), sizeof(t_multiedge),
                                nullptr, ATOM_NOTCALLABLE, 0);
        class_addmethod(g_edgeClass, asMethod(&edgeNodeFreed), "disconnect", ATOM_NOTCALLABLE, 0);
        class_register(nobox, g_edgeClass);
        zov::tasks::registerSchedulerClass();
    });
}

t_multinode *multinode_new(long inputs, long outputs, void *data, t_atom_long flags)
{
    multinode_init();
    auto *x = static_cast<t_multinode *>(object_alloc(g_nodeClass));
    if (!x)
        return nullptr;
    x->flags = flags;
    x->data = data;
    x->numinputs = inputs > 0 ? inputs : 0;
    x->numoutputs = outputs > 0 ? outputs : 0;
    x->inputs = newLists(x->numinputs);
    x->outputs = newLists(x->numoutputs);
    if ((x->numinputs && !x->inputs) || (x->numoutputs && !x->outputs)) {
        x->data = nullptr; /* not ours to free when the node could not be made */
        object_free(x);
        return nullptr;
    }
    return x;
}

void multinode_free(t_multinode *x)
{
    if (x)
        object_free(x);
}

t_multiedge *multiedge_new(t_multinode *src, long outlet, t_multinode *dst, long inlet, void *data, t_atom_long flags)
{
    t_linklist *from = zov::tasks::outputList(src, outlet);
    t_linklist *to = zov::tasks::inputList(dst, inlet);
    if (!from || !to)
        return nullptr;
    multinode_init();
    auto *x = static_cast<t_multiedge *>(object_alloc(g_edgeClass));
    if (!x)
        return nullptr;
    x->flags = flags;
    x->data = data;
    x->src = src;
    x->outlet = outlet;
    x->dst = dst;
    x->inlet = inlet;
    linklist_append(from, x);
    linklist_append(to, x);
    return x;
}

void multiedge_free(t_multiedge *x)
{
    if (x)
        object_free(x);
}

t_multiedge *multinode_connect(t_multinode *src, long outlet, t_multinode *dst, long inlet, void *data,
                               t_atom_long flags)
{
    t_multiedge *edge = multiedge_new(src, outlet, dst, inlet, data, flags);
    if (edge) {
        ++src->numoutgoing;
        ++dst->numincoming;
    }
    return edge;
}

long multinode_edgecmpfn(t_multiedge *edge, t_multiedge *key)
{
    return edge && key && edge->src == key->src && edge->outlet == key->outlet && edge->dst == key->dst &&
           edge->inlet == key->inlet;
}

t_multiedge *multinode_disconnect(t_multinode *src, long outlet, t_multinode *dst, long inlet)
{
    t_linklist *from = zov::tasks::outputList(src, outlet);
    if (!from || !dst)
        return nullptr;
    t_multiedge key{};
    key.src = src;
    key.outlet = outlet;
    key.dst = dst;
    key.inlet = inlet;
    void *found = nullptr;
    if (linklist_findfirst(from, &found, reinterpret_cast<t_llcmpfn>(&multinode_edgecmpfn), &key) < 0 || !found)
        return nullptr;
    auto *edge = static_cast<t_multiedge *>(found);
    --src->numoutgoing;
    --dst->numincoming;
    multiedge_disconnect(edge, nullptr);
    return edge;
}

void multiedge_disconnect(t_multiedge *x, t_multinode *except)
{
    if (!x)
        return;
    if (x->src && x->src != except)
        detach(x->src, zov::tasks::outputList(x->src, x->outlet), x);
    if (x->dst && x->dst != except)
        detach(x->dst, zov::tasks::inputList(x->dst, x->inlet), x);
}

long multinode_resizeio(t_multinode *x, long inputs, long outputs)
{
    if (!x)
        return -1;
    inputs = inputs > 0 ? inputs : 0;
    outputs = outputs > 0 ? outputs : 0;
    keepDroppedEdges(x, x->inputs, inputs, x->numinputs);
    keepDroppedEdges(x, x->outputs, outputs, x->numoutputs);
    t_linklist **in = resizedLists(x->inputs, x->numinputs, inputs);
    if (inputs && !in)
        return -1;
    x->inputs = in;
    x->numinputs = inputs;
    t_linklist **out = resizedLists(x->outputs, x->numoutputs, outputs);
    if (outputs && !out)
        return -1;
    x->outputs = out;
    x->numoutputs = outputs;
    return -1;
}

long multinode_iterfun(t_multinode *x, long flags, t_multinode_iterfn fn, void *data)
{
    if (!x || !fn)
        return -1;
    std::unordered_set<void *> visited;
    return multinode_iterfun_imp(x, flags, fn, data, (flags & MULTINODE_ITER_ONCE) ? &visited : nullptr);
}

long multinode_iterfun_imp(t_multinode *x, long flags, t_multinode_iterfn fn, void *data, void *visitedTable)
{
    if (!x || !fn)
        return -1;
    auto *visited = static_cast<std::unordered_set<void *> *>(visitedTable);
    bool upstream = flags & MULTINODE_ITER_UPSTREAM;
    auto itemOf = [flags](t_multiedge *edge, t_multinode *node) -> void * {
        if (flags & MULTINODE_ITER_EDGES)
            return edge;
        return (flags & MULTINODE_ITER_DATA) ? node->data : node;
    };
    if ((flags & MULTINODE_ITER_START) && !(flags & MULTINODE_ITER_EDGES)) {
        void *start = (flags & MULTINODE_ITER_DATA) ? x->data : x;
        if (visited)
            visited->insert(start);
        fn(start, data);
    }
    std::vector<WalkFrame> stack{{x, 0, nullptr}};
    while (!stack.empty()) {
        t_multiedge *edge = nextEdge(stack.back(), upstream);
        if (!edge) {
            stack.pop_back();
            continue;
        }
        t_multinode *neighbour = upstream ? edge->src : edge->dst;
        if (!neighbour)
            continue;
        void *item = itemOf(edge, neighbour);
        if (visited && !visited->insert(item).second)
            continue;
        long result = fn(item, data);
        if ((flags & MULTINODE_ITER_BREAK) && result) {
            stack.pop_back();
            continue;
        }
        if (!(flags & MULTINODE_ITER_NEIGHBOURS))
            stack.push_back({neighbour, 0, nullptr});
    }
    return 0;
}

long multinode_findfn(void *item, t_multinode_search *search, void *)
{
    if (!search)
        return 1;
    /* Once found, every further item ends its node's walk, so the walk unwinds quickly. */
    if (search->found)
        return 1;
    bool match = item == search->target || (search->cmpfn && search->cmpfn(item, search->target));
    if (match)
        search->found = item;
    return match;
}

long multinode_hasdescendant(t_multinode *x, t_multinode *target)
{
    if (!x || !target)
        return 0;
    t_multinode_search search{target, nullptr, nullptr};
    multinode_iterfun(x, MULTINODE_ITER_ONCE | MULTINODE_ITER_BREAK,
                      [](void *item, void *s) {
                          return multinode_findfn(item, static_cast<t_multinode_search *>(s), nullptr);
                      },
                      &search);
    return search.found != nullptr;
}

void multinode_dependency_shift(t_multinode *x, t_multinode_dependency *state)
{
    state->numbers[x] = state->next++;
    linklist_append(state->order, x);
}

long multinode_dependency_imp(t_multinode *x, t_multinode_dependency *state)
{
    if (!x || !state)
        return -1;
    if (state->numbers.count(x))
        return 0;
    /* Depth first through the inputs: a node is numbered once all its feeders are, so the
       order has every node after the nodes that feed it. A feeder met again while its own
       feeders are still being walked closes a cycle. */
    std::vector<WalkFrame> stack{{x, 0, nullptr}};
    state->numbers[x] = 0;
    while (!stack.empty()) {
        WalkFrame &top = stack.back();
        t_multiedge *edge = nextEdge(top, true);
        if (!edge) {
            multinode_dependency_shift(top.node, state);
            stack.pop_back();
            continue;
        }
        t_multinode *feeder = edge->src;
        if (!feeder)
            continue;
        auto [at, added] = state->numbers.try_emplace(feeder, 0);
        if (added) {
            stack.push_back({feeder, 0, nullptr});
        } else if (at->second == 0) {
            state->cyclenode = feeder;
            return -1;
        }
    }
    return 0;
}

t_linklist *multinode_dependency_chain(t_multinode *x, t_multinode **cyclenode)
{
    if (cyclenode)
        *cyclenode = nullptr;
    if (!x)
        return nullptr;
    t_multinode_dependency state;
    state.order = linklist_new();
    if (!state.order)
        return nullptr;
    linklist_flags(state.order, OBJ_FLAG_REF);
    if (multinode_dependency_imp(x, &state) != 0) {
        if (cyclenode)
            *cyclenode = state.cyclenode;
        object_free(state.order);
        return nullptr;
    }
    return state.order;
}

t_linklist *multigraph_dependency_chain(t_multigraph *x, t_multinode **cyclenode)
{
    if (cyclenode)
        *cyclenode = nullptr;
    if (!x)
        return nullptr;
    t_multinode_dependency state;
    state.order = linklist_new();
    if (!state.order)
        return nullptr;
    linklist_flags(state.order, OBJ_FLAG_REF);
    state.numbers.reserve(static_cast<size_t>(linklist_getsize(x->nodes)));
    /* From every leaf first; then from every node not yet reached, which only a cycle leaves
       behind (every node of an acyclic graph feeds some leaf). */
    long failed = 0;
    for (t_linklist *starts : {x->leaves, x->nodes}) {
        for (t_llelem *e = starts->head; e && !failed; e = e->next) {
            if (e->thing)
                failed = multinode_dependency_imp(static_cast<t_multinode *>(e->thing), &state);
        }
    }
    if (failed) {
        if (cyclenode)
            *cyclenode = state.cyclenode;
        object_free(state.order);
        return nullptr;
    }
    return state.order;
}

} // extern "C"

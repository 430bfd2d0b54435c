/* The graph: its node and edge lists, its roots and leaves kept up to date with every edit,
   and the notifications its clients hear. Editing is not locked: it must not overlap a
   scheduled pass. */
#include <cstddef>
#include <mutex>
#include <vector>

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "tasks/multigraph.h"

namespace {

using zov::asMethod;

t_class *g_graphClass = nullptr;

t_linklist *newReferenceList()
{
    t_linklist *list = linklist_new();
    if (list)
        linklist_flags(list, OBJ_FLAG_REF);
    return list;
}

void notify(t_multigraph *x, t_symbol *message, void *data) { object_notify(x, message, data); }

void graphFree(t_multigraph *x)
{
    x->freeing = 1;
    linklist_chuck(x->roots);
    linklist_chuck(x->leaves);
    x->roots = x->leaves = nullptr;
    std::vector<t_multinode *> nodes;
    for (t_llelem *e = x->nodes ? x->nodes->head : nullptr; e; e = e->next) {
        if (e->thing)
            nodes.push_back(static_cast<t_multinode *>(e->thing));
    }
    /* The nodes go without telling their edges, which are all freed next. */
    for (t_multinode *node : nodes)
        object_free(node);
    linklist_chuck(x->nodes);
    for (t_llelem *e = x->edges ? x->edges->head : nullptr; e; e = e->next) {
        if (e->thing)
            object_free(e->thing);
    }
    linklist_chuck(x->edges);
    x->nodes = x->edges = nullptr;
    zov::tasks::freeOwnedData(x->data, x->flags);
}

bool holds(const t_multigraph *x, const t_multinode *node) { return x && node && node->graph == x; }

/* A graph being built gains and loses roots and leaves with nearly every edge, so each of its
   nodes knows its element in either list and leaves it without a search; it joins only when
   it has no element there. Another graph's node (multigraph_updatefast takes any) is
   appended and searched for as in any list, keeping its places for its own graph. */
void join(t_multigraph *x, t_linklist *list, t_multinode *node, t_llelem **place)
{
    if (!holds(x, node)) {
        linklist_append(list, node);
        return;
    }
    if (*place || linklist_append(list, node) < 0)
        return;
    *place = list->tail;
}

void leave(t_multigraph *x, t_linklist *list, t_multinode *node, t_llelem **place)
{
    if (!holds(x, node)) {
        linklist_chuckobject(list, node);
        return;
    }
    if (!*place)
        return;
    linklist_chuckptr(list, *place);
    *place = nullptr;
}

} // namespace

extern "C" {

void multigraph_init(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        multinode_init();
        sysparallel_init();
        g_graphClass = class_new("graph", asMethod(&multigraph_new), asMethod(&graphFree), sizeof(t_multigraph),
                                 nullptr, ATOM_NOTCALLABLE, 0);
        class_obexoffset_set(g_graphClass, offsetof(t_multigraph, obex));
        class_register(gensym("nobox"), g_graphClass);
    });
}

t_multigraph *multigraph_new(void *data, t_atom_long flags)
{
    multigraph_init();
    auto *x = static_cast<t_multigraph *>(object_alloc(g_graphClass));
    if (!x)
        return nullptr;
    x->flags = flags;
    x->data = data;
    x->nodes = newReferenceList();
    x->edges = newReferenceList();
    x->roots = newReferenceList();
    x->leaves = newReferenceList();
    if (!x->nodes || !x->edges || !x->roots || !x->leaves) {
        x->data = nullptr;
        object_free(x);
        return nullptr;
    }
    return x;
}

void multigraph_free(t_multigraph *x)
{
    if (x)
        object_free(x);
}

long multigraph_add(t_multigraph *x, t_multinode *node)
{
    if (!x || !node || (node->graph && node->graph != x))
        return -1;
    if (node->graph == x)
        return static_cast<long>(linklist_getsize(x->nodes));
    linklist_append(x->nodes, node);
    node->graph = x;
    if (node->numincoming == 0)
        join(x, x->roots, node, &node->rootplace);
    if (node->numoutgoing == 0)
        join(x, x->leaves, node, &node->leafplace);
    ++x->editcount;
    notify(x, zov::tasks::graphNames().add, node);
    return static_cast<long>(linklist_getsize(x->nodes));
}

long multigraph_remove(t_multigraph *x, t_multinode *node)
{
    if (!holds(x, node))
        return -1;
    multigraph_disconnectnode(x, node);
    linklist_chuckobject(x->nodes, node);
    leave(x, x->roots, node, &node->rootplace);
    leave(x, x->leaves, node, &node->leafplace);
    node->graph = nullptr;
    ++x->editcount;
    notify(x, zov::tasks::graphNames().remove, node);
    return static_cast<long>(linklist_getsize(x->nodes));
}

void multigraph_disconnectnode(t_multigraph *x, t_multinode *node)
{
    if (!x || !node)
        return;
    std::vector<t_multiedge *> edges;
    auto collect = [&edges](t_multiedge *edge) { edges.push_back(edge); };
    zov::tasks::forEachEdge(node->inputs, node->numinputs, collect);
    zov::tasks::forEachEdge(node->outputs, node->numoutputs, collect);
    /* Each call removes one edge with these four values, so equal edges all go, and an edge met
       on both sides (a node feeding itself) goes once. */
    struct Ends {
        t_multinode *src;
        long outlet;
        t_multinode *dst;
        long inlet;
    };
    std::vector<Ends> ends;
    for (t_multiedge *edge : edges)
        ends.push_back({edge->src, edge->outlet, edge->dst, edge->inlet});
    for (const Ends &e : ends)
        multigraph_disconnect(x, e.src, e.outlet, e.dst, e.inlet);
}

long multigraph_connect(t_multigraph *x, t_multinode *src, long outlet, t_multinode *dst, long inlet, void *data,
                        t_atom_long flags)
{
    if (!x || !src || !dst)
        return -1;
    /* The edge would close a cycle; the reachability walk does not see a node feeding itself. */
    if (src == dst || multinode_hasdescendant(dst, src))
        return -1;
    return multigraph_connect_relaxed(x, src, outlet, dst, inlet, data, flags);
}

long multigraph_connect_relaxed(t_multigraph *x, t_multinode *src, long outlet, t_multinode *dst, long inlet,
                                void *data, t_atom_long flags)
{
    if (!holds(x, src) || !holds(x, dst))
        return -1;
    long srcIncoming = src->numincoming, srcOutgoing = src->numoutgoing;
    long dstIncoming = dst->numincoming, dstOutgoing = dst->numoutgoing;
    t_multiedge *edge = multinode_connect(src, outlet, dst, inlet, data, flags);
    if (!edge)
        return -1;
    linklist_append(x->edges, edge);
    multigraph_updatefast(x, src, srcIncoming, srcOutgoing);
    if (dst != src)
        multigraph_updatefast(x, dst, dstIncoming, dstOutgoing);
    ++x->editcount;
    notify(x, zov::tasks::graphNames().connect, edge);
    return 0;
}

long multigraph_disconnect(t_multigraph *x, t_multinode *src, long outlet, t_multinode *dst, long inlet)
{
    if (!holds(x, src) || !holds(x, dst))
        return -1;
    long srcIncoming = src->numincoming, srcOutgoing = src->numoutgoing;
    long dstIncoming = dst->numincoming, dstOutgoing = dst->numoutgoing;
    t_multiedge *edge = multinode_disconnect(src, outlet, dst, inlet);
    if (!edge)
        return -1;
    notify(x, zov::tasks::graphNames().disconnect, edge);
    linklist_chuckobject(x->edges, edge);
    object_free(edge);
    multigraph_updatefast(x, src, srcIncoming, srcOutgoing);
    if (dst != src)
        multigraph_updatefast(x, dst, dstIncoming, dstOutgoing);
    ++x->editcount;
    return 0;
}

long multigraph_updatefast(t_multigraph *x, t_multinode *node, long oldincoming, long oldoutgoing)
{
    if (!x || !node)
        return -1;
    if (oldincoming == 0 && node->numincoming > 0)
        leave(x, x->roots, node, &node->rootplace);
    else if (oldincoming > 0 && node->numincoming == 0)
        join(x, x->roots, node, &node->rootplace);
    if (oldoutgoing == 0 && node->numoutgoing > 0)
        leave(x, x->leaves, node, &node->leafplace);
    else if (oldoutgoing > 0 && node->numoutgoing == 0)
        join(x, x->leaves, node, &node->leafplace);
    return static_cast<long>(linklist_getsize(x->roots) + linklist_getsize(x->leaves));
}

long multiedge_disconnect_fun(t_multiedge *edge, t_multigraph *x)
{
    if (!edge)
        return -1;
    return multigraph_disconnect(x, edge->src, edge->outlet, edge->dst, edge->inlet);
}

} // extern "C"

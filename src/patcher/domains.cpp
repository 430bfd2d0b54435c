/* Patcher domains. The graphs are kept in one table keyed by the patcher's id and the domain,
   guarded by a mutex; the table, not the patcher's store, so that teardown can forget them and
   a later patcher at the same address starts with none. Cord order sorts an output's edges
   with a stable sort: right to left, then bottom to top, end points that are not numbers last. */
#include "patcher/domains.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "box/boxaccessors.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/outlets.h"
#include "messaging/proxy.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

namespace {

std::mutex g_guard; // guards g_graphs
std::map<std::pair<t_symbol *, t_symbol *>, t_multigraph *> g_graphs; // (patcher id, domain)

// Finds the patcher through the "#P" entry of the object's obex and checks the type before the
// cast. Null means no object, no entry, or an entry that is not a patcher, and the callers treat
// these cases alike.
t_jpatcher *patcherOf(t_object *x)
{
    t_object *p = nullptr;
    if (!x || object_obex_lookup(x, gensym("#P"), &p) != ZOV_ERR_NONE || !p || !jpatcher_is_patcher(p))
        return nullptr;
    return asPatcher(p);
}

// The objects answer for themselves by message: src names the domain of its outlet. The outlet is
// widened to t_atom_long first, so that the value passed as a pointer has a pointer's full width.
t_symbol *domainOf(t_object *src, long outlet)
{
    return static_cast<t_symbol *>(object_method(src, gensym("patcherdomain_getdomain"), reinterpret_cast<void *>(1),
                                                 reinterpret_cast<void *>(static_cast<t_atom_long>(outlet))));
}

// Asks the object for its node in the domain, with isOutlet 1 for the source end of a cord and 0
// for the destination end. Callers must expect null and then leave the graph alone.
t_multinode *nodeOf(t_object *o, t_symbol *domain, long isOutlet, long index)
{
    return static_cast<t_multinode *>(object_method(o, gensym("patcherdomain_getmultinode"), domain,
                                                    reinterpret_cast<void *>(static_cast<t_atom_long>(isOutlet)),
                                                    reinterpret_cast<void *>(static_cast<t_atom_long>(index))));
}

// Both coordinates start as NaN, so an edge without a cord in its data still gives before()
// something it can order.
bool endOf(t_multiedge *e, double *x, double *y)
{
    *x = *y = NAN;
    if (!e || !e->data)
        return false;
    return jpatchline_get_endpoint(static_cast<t_object *>(e->data), x, y) == ZOV_ERR_NONE;
}

/* a before b: greater x, then greater y; NaN last. */
bool before(t_multiedge *a, t_multiedge *b)
{
    // The results of endOf are ignored on purpose of the ordering: NaN carries the failure. Equal
    // x, or two NaN x, falls through to y. Ends at (200,50), (100,90) and (200,80) come out as
    // (200,80), (200,50), (100,90).
    double ax, ay, bx, by;
    endOf(a, &ax, &ay);
    endOf(b, &bx, &by);
    // NaN has to be settled before the comparisons with >, which are false for NaN either way; NaN
    // would then seem equal to every number and std::stable_sort would lack the consistent order
    // it requires.
    if (std::isnan(ax) != std::isnan(bx))
        return std::isnan(bx);
    if (!std::isnan(ax) && ax != bx)
        return ax > bx;
    if (std::isnan(ay) != std::isnan(by))
        return std::isnan(by);
    return !std::isnan(ay) && ay > by;
}

// Reorders the output's list in place, working from a sorted copy, so that the list is not walked
// while its items move. Fewer than two edges need no work.
void sortOutput(t_multinode *node, long outlet)
{
    t_linklist *list = zov::tasks::outputList(node, outlet);
    if (!list || linklist_getsize(list) < 2)
        return;
    const t_atom_long n = linklist_getsize(list);
    std::vector<void *> edges(static_cast<size_t>(n));
    // The vector is cut to the count linklist_makearray returns, with a negative count taken as
    // zero, so no unfilled slot reaches the sort.
    edges.resize(static_cast<size_t>(std::max<t_atom_long>(linklist_makearray(list, edges.data(), n), 0)));
    std::vector<t_multiedge *> sorted;
    for (void *e : edges)
        sorted.push_back(static_cast<t_multiedge *>(e));
    std::stable_sort(sorted.begin(), sorted.end(), before);
    // From the last to the first, each edge moves to the head.
    for (size_t i = sorted.size(); i-- > 0;) {
        // The head is read again each round because the previous move may have changed it. With
        // sorted A, B, C and a list of C, A, B: C is already the head, B moves to give B, C, A,
        // then A moves to give A, B, C.
        void *head = linklist_getindex(list, 0);
        if (head != sorted[i])
            linklist_movebeforeobjptr(list, sorted[i], head);
    }
}

} // namespace

namespace zov::patcher {

// Takes the patcher's graphs out of the table under the lock and frees them after it. The patcher
// must still have its id here, since the id is the only way to its entries.
void releaseDomainGraphs(t_jpatcher *x)
{
    if (!x || !x->patcherid)
        return;
    std::vector<t_multigraph *> graphs;
    {
        std::lock_guard<std::mutex> hold(g_guard);
        // Keys sort by id first, so one patcher's entries lie side by side; the search starts at
        // the null domain and stops at the first other id. erase() returns the next iterator, as
        // the erased one is no longer valid.
        for (auto it = g_graphs.lower_bound({x->patcherid, nullptr}); it != g_graphs.end() && it->first.first == x->patcherid;) {
            graphs.push_back(it->second);
            it = g_graphs.erase(it);
        }
    }
    // Freed outside the lock, since g_guard is not recursive and would deadlock if freeing a graph
    // led back into a function that takes it.
    for (t_multigraph *g : graphs)
        object_free(g);
}

} // namespace zov::patcher

extern "C" {

// Makes a node for x and puts it in the domain's graph, creating the graph with the first node.
// Negative counts become 0, while counts above PATCHERDOMAIN_MAX_IO are refused with null. On
// failure *graph is null too, so callers need not preset it.
t_multinode *patcherdomain_node_new(t_object *x, t_symbol *domain, long inlets, long outlets, t_multigraph **graph)
{
    if (graph)
        *graph = nullptr;
    inlets = std::max(inlets, 0L);
    outlets = std::max(outlets, 0L);
    t_jpatcher *p = patcherOf(x);
    if (!p || !domain || inlets > PATCHERDOMAIN_MAX_IO || outlets > PATCHERDOMAIN_MAX_IO)
        return nullptr;
    t_multinode *node = multinode_new(inlets, outlets, x, MULTIGRAPH_DATA_NOT_OWNED);
    if (!node)
        return nullptr;
    t_multigraph *g = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_guard);
        // The reference is to the table's own slot, which operator[] adds as null for a new key.
        // Filling it under the lock keeps two threads from each making a graph for the same key.
        t_multigraph *&slot = g_graphs[{p->patcherid, domain}];
        if (!slot)
            slot = multigraph_new(p, MULTIGRAPH_DATA_NOT_OWNED);
        g = slot;
        // A failed graph leaves no null entry behind, so the other functions can use any entry
        // they find without a null test.
        if (!g)
            g_graphs.erase({p->patcherid, domain});
    }
    if (!g) {
        object_free(node);
        return nullptr;
    }
    multigraph_add(g, node);
    if (graph)
        *graph = g;
    return node;
}

// Undoes patcherdomain_node_new: the node leaves its graph, and a graph left with no nodes leaves
// the table and is freed. The node itself is freed even when no patcher, domain or graph is found.
long patcherdomain_node_free(t_object *x, t_symbol *domain, t_multinode *node)
{
    t_jpatcher *p = patcherOf(x);
    t_multigraph *empty = nullptr;
    if (p && domain) {
        std::lock_guard<std::mutex> hold(g_guard);
        auto it = g_graphs.find({p->patcherid, domain});
        if (it != g_graphs.end() && node) {
            // The node must be out of the graph before it is freed below, or the graph would keep
            // a pointer to freed memory.
            multigraph_remove(it->second, node);
            if (linklist_getsize(it->second->nodes) == 0) {
                empty = it->second;
                g_graphs.erase(it);
            }
        }
    }
    if (empty)
        object_free(empty);
    if (node)
        object_free(node);
    return 0;
}

// Only looks up and never creates: null until the domain has its first node in this patcher, and
// again once its last node is freed.
t_multigraph *patcherdomain_graph(t_object *x, t_symbol *domain)
{
    t_jpatcher *p = patcherOf(x);
    if (!p || !domain)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_guard);
    auto it = g_graphs.find({p->patcherid, domain});
    return it == g_graphs.end() ? nullptr : it->second;
}

// Gives 1 when a belongs before b and 0 otherwise, ties included.
long patcherdomain_patchline_cmpfn(t_multiedge *a, t_multiedge *b) { return before(a, b) ? 1 : 0; }

// Refuses a cord that would close a loop, by asking whether the source can already be reached from
// the destination. With A feeding B, a cord from B to A finds B among A's descendants and gives 0.
// An end without a node is refused as well.
long patcherdomain_simple_connectionaccept(t_object *src, t_object *dst, long outlet, long inlet)
{
    if (!src || !dst)
        return 0;
    t_symbol *domain = domainOf(src, outlet);
    t_multinode *from = nodeOf(src, domain, 1, outlet);
    t_multinode *to = nodeOf(dst, domain, 0, inlet);
    if (!from || !to)
        return 0;
    return multinode_hasdescendant(to, from) ? 0 : 1;
}

// Mirrors one cord change into the graph: kind 0 removes the edge, kind 1 adds it and sorts the
// output, kind 2 only sorts. Nonzero is returned only when a new edge was not made.
long patcherdomain_simple_patchlineupdate(t_object *x, t_object *line, long kind, t_object *src, long outlet,
                                          t_object *dst, long inlet)
{
    // Only the call made to the source end acts, so a cord reported to both ends is not entered
    // twice.
    if (!x || x != src || !dst)
        return 0;
    t_symbol *domain = domainOf(src, outlet);
    auto *graph = static_cast<t_multigraph *>(object_method(src, gensym("patcherdomain_getmultigraph"), domain));
    t_multinode *from = nodeOf(src, domain, 1, outlet);
    t_multinode *to = nodeOf(dst, domain, 0, inlet);
    if (!graph || !from || !to)
        return 0;
    if (kind == 0) {
        multigraph_disconnect(graph, from, outlet, to, inlet);
        return 0;
    }
    if (kind != 1 && kind != 2)
        return 0;
    if (kind == 1) {
        if (inlet == 0 && to->numinputs == 0) {
            object_error(x, "%s inlet 0 ignored", object_classname(dst)->s_name);
            return -1;
        }
        const long err = multigraph_connect(graph, from, outlet, to, inlet, line, MULTIGRAPH_DATA_NOT_OWNED);
        if (err) {
            object_error(x, "infinite loop connecting outlet %ld to (%s) inlet %ld", outlet,
                         object_classname(dst)->s_name, inlet);
            return err;
        }
    }
    // sortOutput needs an output the node really has, so an outlet outside 0 to numoutputs - 1 is
    // skipped.
    if (outlet >= 0 && outlet < from->numoutputs)
        sortOutput(from, outlet);
    return 0;
}

// Makes the proxies for inlets 1 to count - 1; inlet 0 is the object's own and has none. Proxy k
// is stored at k - 1 and a null ends the array. For count 3, the slots hold proxy 1, proxy 2,
// null. With fewer than two inlets *array stays null.
long patcherdomain_makeinlets(t_object *x, long count, void ***array, long *inletslot)
{
    if (!array)
        return 0;
    *array = nullptr;
    if (!x || count < 2 || count > PATCHERDOMAIN_MAX_IO)
        return 0;
    auto **a = reinterpret_cast<void **>(sysmem_newptrclear(static_cast<long>(count * sizeof(void *))));
    if (!a)
        return 0;
    for (long k = count - 1; k >= 1; --k)
        a[k - 1] = proxy_new(x, k, inletslot);
    a[count - 1] = nullptr;
    *array = a;
    return 0;
}

// Unlike the inlet array, this has a slot for each outlet, so outlet k is at index k and the
// closing null needs one slot more: count 2 takes three slots.
long patcherdomain_makeoutlets(t_object *x, long count, void ***array, const char *type)
{
    if (!array)
        return 0;
    *array = nullptr;
    if (!x || count < 1 || count > PATCHERDOMAIN_MAX_IO)
        return 0;
    auto **a = reinterpret_cast<void **>(sysmem_newptrclear(static_cast<long>((count + 1) * sizeof(void *))));
    if (!a)
        return 0;
    for (long k = count - 1; k >= 0; --k)
        a[k] = outlet_new(x, type);
    a[count] = nullptr;
    *array = a;
    return 0;
}

// Changes the number of proxies while keeping those that stay, and replaces the array. From 3
// inlets to 5, slots 0 and 1 are carried over, proxies 3 and 4 are appended into slots 2 and 3,
// and slot 4 is null. From 4 to 2, slot 0 stays and old slots 1 and 2 are deleted.
long patcherdomain_inlets_resize(t_object *x, long count, void ***array, long oldcount)
{
    if (!x || !array)
        return 0;
    void **old = *array;
    if (!old)
        oldcount = 1; // no array: one inlet or none
    count = std::min<long>(count, PATCHERDOMAIN_MAX_IO);
    const long n = std::max(count, 1L);
    const long o = std::max(oldcount, 1L);
    // Allocated before any proxy is deleted, so that a failure leaves the object and its old array
    // as they were.
    auto **a = reinterpret_cast<void **>(sysmem_newptrclear(static_cast<long>(n * sizeof(void *))));
    if (!a)
        return 0;
    if (count < 2) {
        for (long i = 0; old && i < o - 1; ++i)
            if (old[i])
                proxy_delete(old[i]);
    } else if (n <= o) {
        for (long i = 0; i < n - 1; ++i)
            a[i] = old[i];
        for (long i = n - 1; i < o - 1; ++i)
            if (old[i])
                proxy_delete(old[i]);
    } else {
        for (long i = 0; old && i < o - 1; ++i)
            a[i] = old[i];
        for (long k = o; k < n; ++k)
            a[k - 1] = proxy_append(x, k, nullptr);
    }
    a[n - 1] = nullptr;
    if (old)
        sysmem_freeptr(old);
    *array = count < 2 ? (sysmem_freeptr(a), nullptr) : a;
    return 0;
}

// Resizes as patcherdomain_inlets_resize does, but with a slot for each outlet, and zero outlets
// leave a null array. The outlets to delete are looked up on the object by index.
long patcherdomain_outlets_resize(t_object *x, long count, void ***array, long oldcount, const char *type)
{
    if (!x || !array)
        return 0;
    void **old = *array;
    if (!old)
        oldcount = 0;
    count = std::min<long>(count, PATCHERDOMAIN_MAX_IO);
    t_symbol *typesym = type ? gensym(type) : nullptr;
    if (count < 1) {
        for (long k = oldcount - 1; k >= 0; --k)
            if (t_outlet *o = outlet_nth(x, k))
                outlet_delete(o);
        if (old)
            sysmem_freeptr(old);
        *array = nullptr;
        return 0;
    }
    auto **a = reinterpret_cast<void **>(sysmem_newptrclear(static_cast<long>((count + 1) * sizeof(void *))));
    if (!a)
        return 0;
    if (count <= oldcount) {
        for (long i = 0; i < count; ++i)
            a[i] = old[i];
        // Deleting from the last down leaves the indexes of the outlets still to be deleted
        // unchanged.
        for (long k = oldcount - 1; k >= count; --k)
            if (t_outlet *o = outlet_nth(x, k))
                outlet_delete(o);
    } else {
        for (long i = 0; old && i < oldcount; ++i)
            a[i] = old[i];
        for (long k = oldcount; k < count; ++k)
            a[k] = outlet_append(x, nullptr, typesym);
    }
    a[count] = nullptr;
    if (old)
        sysmem_freeptr(old);
    *array = a;
    return 0;
}

long patcherdomain_freeinlets(t_object *, void **array)
{
    if (!array)
        return 0;
    // Depends on the null that the make and resize functions put at the end; the array carries no
    // count.
    for (void **p = array; *p; ++p)
        proxy_delete(*p);
    sysmem_freeptr(array);
    return 0;
}

// Frees the array alone; the outlets it points to are not deleted here.
long patcherdomain_freeoutlets(t_object *, void **array)
{
    if (array)
        sysmem_freeptr(array);
    return 0;
}

// May be called again for the same namespace: the factory is registered only if none is found, and
// an existing "newobj" class ends the work before the box classes are copied.
t_class *patcherdomain_namespace_init(t_symbol *name_space, t_classfactory_creator creator)
{
    if (!name_space)
        return nullptr;
    static t_symbol *const factories = gensym("jpatcher_classfactory");
    if (creator && !object_findregistered(factories, name_space)) {
        if (auto *f = jpatcher_classfactory_new(name_space, creator))
            object_register(factories, name_space, f);
    }
    if (t_class *c = class_findbyname(name_space, gensym("newobj")))
        return c;
    class_copy(gensym("box"), gensym("newobj"), name_space, gensym("newobj"));
    class_copy(gensym("box"), gensym("comment"), name_space, gensym("comment"));
    return class_findbyname(name_space, gensym("newobj"));
}

// The class is registered with its box flag cleared, and the flag is put back afterwards only if
// it was set before.
long patcherdomain_class_register(t_symbol *name_space, t_class *c)
{
    if (!name_space || !c)
        return 0;
    const bool wasBox = (c->c_flags & CLASS_FLAG_BOX) != 0;
    c->c_flags &= ~CLASS_FLAG_BOX;
    class_register(name_space, c);
    if (wasBox)
        c->c_flags |= CLASS_FLAG_BOX;
    return 0;
}

} // extern "C"

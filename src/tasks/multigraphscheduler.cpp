/* Scheduled passes over a multigraph: the scheduler hands a node out once every node feeding it
   was released, and the parallel iterator runs a pass on a parallel task.

   When the scheduler builds its lists it also copies where each node's edges lead into a
   compact table (kept beside the scheduler, not in its record); the iterator's releases read
   that table and fall back to walking the edges for a node whose outputs or outgoing edges
   changed since. */
#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "tasks/multigraph.h"

namespace {

using zov::asMethod;

t_class *g_schedulerClass = nullptr;

class SchedulerLocked {
public:
    explicit SchedulerLocked(t_multigraph_scheduler *x) : mutex_(x->mutex) { systhread_mutex_lock(mutex_); }
    ~SchedulerLocked() { systhread_mutex_unlock(mutex_); }
    SchedulerLocked(const SchedulerLocked &) = delete;
    SchedulerLocked &operator=(const SchedulerLocked &) = delete;

private:
    t_systhread_mutex mutex_;
};

std::atomic_ref<int32_t> completedInputs(t_multinode *node) { return std::atomic_ref<int32_t>(node->completedinputs); }

/* Where each node's edges lead, copied out of the edge objects and lists when the scheduler
   builds its lists: a release reads one small table and a run of pointers instead of walking
   lists and edges scattered through memory. A node whose number of outputs or outgoing edges
   changed since (edges made on the nodes themselves, not through the graph) is walked as
   before. Built and read under the scheduler's mutex. */
class Destinations {
public:
    void build(t_linklist *chain)
    {
        long count = chain ? static_cast<long>(chain->count) : 0;
        size_t size = 16;
        while (size < static_cast<size_t>(count) + static_cast<size_t>(count) / 2)
            size *= 2;
        slots_.assign(size, Slot{});
        targets_.clear();
        for (t_llelem *e = chain ? chain->head : nullptr; e; e = e->next) {
            auto *node = static_cast<t_multinode *>(e->thing);
            if (!node)
                continue;
            Slot &slot = slots_[find(node)];
            slot.node = node;
            slot.first = static_cast<uint32_t>(targets_.size());
            zov::tasks::forEachEdge(node->outputs, node->numoutputs, [this](t_multiedge *edge) {
                if (edge->dst)
                    targets_.push_back(edge->dst);
            });
            slot.count = static_cast<uint32_t>(targets_.size() - slot.first);
            slot.outputs = static_cast<int32_t>(node->numoutputs);
            slot.outgoing = static_cast<int32_t>(node->numoutgoing);
        }
    }

    /* Counts one completed input at each destination of the node, as the edges would;
       answers false when the table does not know the node as it is now. */
    bool complete(t_multinode *node, long *ready) const
    {
        if (slots_.empty())
            return false;
        const Slot &slot = slots_[find(node)];
        if (slot.node != node || slot.outputs != node->numoutputs || slot.outgoing != node->numoutgoing)
            return false;
        t_multinode *const *targets = targets_.data() + slot.first;
        for (uint32_t i = 0; i < slot.count; ++i)
            __builtin_prefetch(&targets[i]->completedinputs, 1);
        for (uint32_t i = 0; i < slot.count; ++i) {
            t_multinode *dst = targets[i];
            if (completedInputs(dst).fetch_add(1) + 1 == dst->numincoming)
                ++*ready;
        }
        return true;
    }

private:
    struct Slot {
        t_multinode *node = nullptr;
        uint32_t first = 0;
        uint32_t count = 0;
        int32_t outputs = 0;
        int32_t outgoing = 0;
    };

    /* The node's slot, or the empty one where it would go (open addressing). */
    size_t find(const t_multinode *node) const
    {
        size_t mask = slots_.size() - 1;
        size_t i = (reinterpret_cast<uintptr_t>(node) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
        while (slots_[i].node && slots_[i].node != node)
            i = (i + 1) & mask;
        return i;
    }

    std::vector<Slot> slots_;
    std::vector<t_multinode *> targets_;
};

/* The tables of the live schedulers; entries keep their address until their scheduler goes. */
std::mutex g_destinationsLock;
std::unordered_map<const t_multigraph_scheduler *, Destinations> g_destinations; /* guarded by g_destinationsLock */

Destinations &destinationsOf(const t_multigraph_scheduler *x)
{
    std::lock_guard<std::mutex> guard(g_destinationsLock);
    return g_destinations[x];
}

void schedulerFree(t_multigraph_scheduler *x)
{
    {
        std::lock_guard<std::mutex> guard(g_destinationsLock);
        g_destinations.erase(x);
    }
    if (x->pending)
        linklist_chuck(x->pending);
    if (x->done)
        linklist_chuck(x->done);
    systhread_cond_free(x->cond);
    systhread_mutex_free(x->mutex);
}


t_linklist *emptyList()
{
    t_linklist *list = linklist_new();
    if (list)
        linklist_flags(list, OBJ_FLAG_REF);
    return list;
}

bool passStarted(const t_multigraph_scheduler *x) { return x->done && x->done->count > 0; }

long rootCount(const t_multigraph_scheduler *x) { return static_cast<long>(linklist_getsize(x->graph->roots)); }

/* Under the mutex, between passes: the lists for the graph as it is now. A cyclic graph gets
   no pending nodes and a finished pass. */
void rebuild(t_multigraph_scheduler *x)
{
    if (x->pending)
        linklist_chuck(x->pending);
    linklist_clear(x->done);
    t_multinode *cycle = nullptr;
    x->pending = multigraph_dependency_chain(x->graph, &cycle);
    x->cyclic = x->pending ? 0 : 1;
    if (!x->pending)
        x->pending = emptyList();
    for (t_llelem *e = x->pending ? x->pending->head : nullptr; e; e = e->next)
        completedInputs(static_cast<t_multinode *>(e->thing)).store(0);
    destinationsOf(x).build(x->pending);
    x->readycount = x->cyclic ? -1 : rootCount(x);
    x->inflight = 0;
    x->editcount = x->graph->editcount;
}

/* Under the mutex: a pass that has not started sees the graph's latest edits. */
void catchUp(t_multigraph_scheduler *x)
{
    if (x->editcount == x->graph->editcount)
        return;
    assert(!passStarted(x) && "the graph was edited during a scheduled pass");
    if (!passStarted(x))
        rebuild(x);
}

void finish(t_multigraph_scheduler *x)
{
    x->readycount = -1;
    systhread_cond_broadcast(x->cond);
}

/* Under the mutex: the first pending node whose feeders are all done, moved to the done list. */
t_multinode *takeReady(t_multigraph_scheduler *x)
{
    for (t_llelem *e = x->pending->head; e; e = e->next) {
        auto *node = static_cast<t_multinode *>(e->thing);
        if (node && multigraph_scheduler_acquire_fn(node)) {
            /* The chain element itself moves: no allocation during a pass. */
            linklist_removenode_nolock(x->pending, e);
            linklist_insertnodeptr_nolock(x->done, e, nullptr);
            return node;
        }
    }
    return nullptr;
}

/* Under the mutex: acquire's and release's work, shared by the worker loop that does both
   under one lock. */
t_multinode *acquireLocked(t_multigraph_scheduler *x)
{
    catchUp(x);
    --x->activeworkers;
    while (x->readycount == 0) {
        /* Nothing ready and nothing pending, or no node out whose release could make one
           ready: the pass is over (the last only for edges whose source side was dropped). */
        if (x->pending->count == 0 || x->inflight == 0) {
            finish(x);
            break;
        }
        systhread_cond_wait(x->cond, x->mutex);
    }
    ++x->activeworkers;
    if (x->readycount <= 0)
        return nullptr;
    t_multinode *node = takeReady(x);
    if (!node)
        return nullptr;
    --x->readycount;
    ++x->inflight;
    if (x->readycount > x->activeworkers)
        systhread_cond_signal(x->cond);
    return node;
}

long releaseLocked(t_multigraph_scheduler *x, t_multinode *node, const Destinations *destinations)
{
    long ready = 0;
    if (!destinations || !destinations->complete(node, &ready))
        zov::tasks::forEachEdge(node->outputs, node->numoutputs,
                                [&ready](t_multiedge *edge) { multigraph_scheduler_complete_fn(edge, &ready); });
    completedInputs(node).store(0);
    if (x->inflight > 0)
        --x->inflight;
    if (x->readycount < 0)
        return ready;
    x->readycount += ready;
    if (x->readycount == 0 && x->pending->count == 0)
        finish(x);
    else if (x->readycount > x->activeworkers)
        systhread_cond_signal(x->cond);
    return ready;
}

} // namespace

namespace zov::tasks {

void registerSchedulerClass()
{
    g_schedulerClass = class_new("multigraph_scheduler", asMethod(&multigraph_scheduler_new), asMethod(&schedulerFree),
                                 sizeof(t_multigraph_scheduler), nullptr, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_schedulerClass);
}

} // namespace zov::tasks

extern "C" {

t_multigraph_scheduler *multigraph_scheduler_new(t_multigraph *graph)
{
    if (!graph)
        return nullptr;
    multigraph_init();
    auto *x = static_cast<t_multigraph_scheduler *>(object_alloc(g_schedulerClass));
    if (!x)
        return nullptr;
    systhread_mutex_new(&x->mutex, 0);
    systhread_cond_new(&x->cond, 0);
    x->graph = graph;
    x->done = emptyList();
    if (!x->mutex || !x->cond || !x->done) {
        object_free(x);
        return nullptr;
    }
    SchedulerLocked locked(x);
    rebuild(x);
    return x;
}

void multigraph_scheduler_free(t_multigraph_scheduler *x)
{
    if (x)
        object_free(x);
}


long multigraph_scheduler_acquire_fn(t_multinode *node)
{
    return node && completedInputs(node).load() >= node->numincoming;
}

long multigraph_scheduler_complete_fn(t_multiedge *edge, long *counter)
{
    if (!edge || !edge->dst)
        return 0;
    t_multinode *dst = edge->dst;
    if (completedInputs(dst).fetch_add(1) + 1 == dst->numincoming && counter)
        ++*counter;
    return 0;
}


t_multinode *multigraph_scheduler_acquire(t_multigraph_scheduler *x)
{
    if (!x)
        return nullptr;
    SchedulerLocked locked(x);
    return acquireLocked(x);
}

long multigraph_scheduler_release(t_multigraph_scheduler *x, t_multinode *node)
{
    if (!x || !node)
        return 0;
    SchedulerLocked locked(x);
    return releaseLocked(x, node, nullptr);
}

void multigraph_scheduler_complete(t_multigraph_scheduler *x)
{
    if (!x)
        return;
    SchedulerLocked locked(x);
    /* A pass that ended early (a cycle, or a node that never became ready) starts afresh. */
    if (x->pending->count > 0 || x->cyclic || x->editcount != x->graph->editcount) {
        rebuild(x);
        return;
    }
    t_linklist *handedOut = x->done;
    x->done = x->pending;
    x->pending = handedOut;
    x->readycount = rootCount(x);
    x->inflight = 0;
}

t_multigraph_parallel_iterator *multigraph_parallel_iterator_new(t_multigraph_scheduler *scheduler, void *data,
                                                                 t_multigraph_node_fn fn, long workercount,
                                                                 long priority)
{
    if (!fn)
        return nullptr;
    auto *x = reinterpret_cast<t_multigraph_parallel_iterator *>(
        sysmem_newptrclear(sizeof(t_multigraph_parallel_iterator)));
    if (!x)
        return nullptr;
    x->task = sysparallel_task_new(x, &multigraph_parallel_iterator_workerproc, workercount);
    if (!x->task) {
        sysmem_freeptr(x);
        return nullptr;
    }
    x->task->priority = static_cast<char>(priority);
    x->scheduler = scheduler;
    x->data = data ? data : x;
    x->fn = fn;
    return x;
}

void multigraph_parallel_iterator_free(t_multigraph_parallel_iterator *x)
{
    if (!x)
        return;
    sysparallel_task_free(x->task);
    sysmem_freeptr(x);
}

void multigraph_parallel_iterator_scheduler(t_multigraph_parallel_iterator *x, t_multigraph_scheduler *scheduler)
{
    if (x)
        x->scheduler = scheduler;
}

void multigraph_parallel_iterator_data(t_multigraph_parallel_iterator *x, void *data)
{
    if (x)
        x->data = data;
}

long multigraph_parallel_iterator_execute(t_multigraph_parallel_iterator *x)
{
    if (!x || !x->scheduler)
        return -1;
    t_multigraph_scheduler *s = x->scheduler;
    {
        SchedulerLocked locked(s);
        catchUp(s);
        if (s->cyclic)
            return -1;
        if (s->readycount <= 0 && s->pending->count == 0)
            return 0;
        x->task->flags = 0;
        s->activeworkers = x->task->workercount;
    }
    if (sysparallel_task_execute(x->task) != 0)
        return -1;
    multigraph_scheduler_complete(s);
    return 0;
}

long multigraph_parallel_iterator_workerproc(t_sysparallel_worker *worker)
{
    auto *x = static_cast<t_multigraph_parallel_iterator *>(worker ? worker->data : nullptr);
    if (!x || !x->scheduler)
        return -1;
    t_multigraph_scheduler *s = x->scheduler;
    const Destinations &destinations = destinationsOf(s);
    t_multinode *node = multigraph_scheduler_acquire(s);
    while (node) {
        x->fn(worker, node, x->data);
        SchedulerLocked locked(s);
        releaseLocked(s, node, &destinations);
        node = acquireLocked(s);
    }
    return 0;
}

} // extern "C"

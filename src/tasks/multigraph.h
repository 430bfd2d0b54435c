/* The multigraph: nodes with numbered inputs and outputs joined by edges (several may join the
   same pair), kept free of cycles; a scheduler that hands nodes out as soon as every node
   feeding them is done; and a parallel iterator that runs such a pass on a parallel task.
   Record layouts are read directly by external code: keep the field order. */
#ifndef ZOV_TASKS_MULTIGRAPH_H
#define ZOV_TASKS_MULTIGRAPH_H

#include <stdint.h>

#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/threads.h"
#include "kernel/types.h"
#include "tasks/paralleltasks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ownership flags of a node's, edge's or graph's data. */
enum {
    MULTIGRAPH_DATA_NOT_OWNED = 0x3,  /* either bit: never freed */
    MULTIGRAPH_DATA_MEMORY = 0x4      /* freed with sysmem_freeptr; otherwise freeobject */
};

/* Walk flags of multinode_iterfun. */
enum {
    MULTINODE_ITER_UPSTREAM = 0x1,
    MULTINODE_ITER_EDGES = 0x2,
    MULTINODE_ITER_DATA = 0x4,
    MULTINODE_ITER_ONCE = 0x8,
    MULTINODE_ITER_BREAK = 0x10,
    MULTINODE_ITER_NEIGHBOURS = 0x20,
    MULTINODE_ITER_START = 0x40
};

struct _multigraph;

typedef struct _multinode {
    t_object ob;
    t_atom_long flags;
    void *data;
    long numinputs;
    t_linklist **inputs;     /* one list per input: the edges arriving there */
    long numincoming;
    long numoutputs;
    t_linklist **outputs;    /* one list per output: the edges leaving there */
    long numoutgoing;
    int32_t completedinputs; /* changed atomically during a scheduled pass */
    struct _multigraph *graph; /* the graph that holds the node, or null */
    t_linklist *dropped;     /* edges of lists dropped by multinode_resizeio, or null: not found
                                by index any more, but told when the node is freed */
    t_llelem *rootplace;     /* the node's element in its graph's root list, or null */
    t_llelem *leafplace;     /* the node's element in its graph's leaf list, or null */
} t_multinode;

typedef struct _multiedge {
    t_object ob;
    t_atom_long flags;
    void *data;
    t_multinode *src;   /* null once the source node was freed */
    long outlet;
    t_multinode *dst;   /* null once the destination node was freed */
    long inlet;
} t_multiedge;

typedef struct _multigraph {
    t_object ob;
    t_atom_long flags;
    void *data;
    t_linklist *nodes;
    t_linklist *edges;
    t_linklist *roots;    /* nodes without incoming edges */
    t_linklist *leaves;   /* nodes without outgoing edges */
    long editcount;       /* grows with every add, remove, connect and disconnect */
    long freeing;         /* 1 while the graph frees its nodes */
    t_hashtab *obex;      /* the object store, through which clients attach */
} t_multigraph;

typedef struct _multigraph_scheduler {
    t_object ob;
    t_systhread_mutex mutex;  /* guards everything below during a pass */
    t_systhread_cond cond;
    t_multigraph *graph;
    t_linklist *pending;      /* nodes not yet handed out, in dependency order */
    t_linklist *done;         /* nodes handed out in this pass */
    long activeworkers;
    long readycount;          /* nodes that may be handed out; -1 once the pass is finished */
    long editcount;           /* the graph's edit count the lists were built for */
    long cyclic;              /* the graph had a cycle when the lists were built */
    long inflight;            /* nodes handed out and not yet released */
} t_multigraph_scheduler;

typedef void (*t_multigraph_node_fn)(t_sysparallel_worker *worker, t_multinode *node, void *data);

typedef struct _multigraph_parallel_iterator {
    t_sysparallel_task *task;
    t_multigraph_scheduler *scheduler;
    void *data;
    t_multigraph_node_fn fn;
} t_multigraph_parallel_iterator;

/* The search record of multinode_hasdescendant. */
typedef struct _multinode_search {
    void *target;
    long (*cmpfn)(void *item, void *target); /* optional: non-zero when the item matches */
    void *found;
} t_multinode_search;

/* The state of one dependency numbering (opaque). */
typedef struct _multinode_dependency t_multinode_dependency;

typedef long (*t_multinode_iterfn)(void *item, void *data);

/* Nodes and edges */
void multinode_init(void);
t_multinode *multinode_new(long inputs, long outputs, void *data, t_atom_long flags);
void multinode_free(t_multinode *x);
t_multiedge *multiedge_new(t_multinode *src, long outlet, t_multinode *dst, long inlet, void *data, t_atom_long flags);
void multiedge_free(t_multiedge *x);
t_multiedge *multinode_connect(t_multinode *src, long outlet, t_multinode *dst, long inlet, void *data,
                               t_atom_long flags);
t_multiedge *multinode_disconnect(t_multinode *src, long outlet, t_multinode *dst, long inlet);
void multiedge_disconnect(t_multiedge *x, t_multinode *except);
long multinode_resizeio(t_multinode *x, long inputs, long outputs);
long multinode_iterfun(t_multinode *x, long flags, t_multinode_iterfn fn, void *data);
long multinode_iterfun_imp(t_multinode *x, long flags, t_multinode_iterfn fn, void *data, void *visited);
long multinode_findfn(void *item, t_multinode_search *search, void *unused);
long multinode_hasdescendant(t_multinode *x, t_multinode *target);
long multinode_edgecmpfn(t_multiedge *edge, t_multiedge *key);
t_linklist *multinode_dependency_chain(t_multinode *x, t_multinode **cyclenode);
long multinode_dependency_imp(t_multinode *x, t_multinode_dependency *state);
void multinode_dependency_shift(t_multinode *x, t_multinode_dependency *state);

/* Graph */
void multigraph_init(void);
t_multigraph *multigraph_new(void *data, t_atom_long flags);
void multigraph_free(t_multigraph *x);
long multigraph_add(t_multigraph *x, t_multinode *node);
long multigraph_remove(t_multigraph *x, t_multinode *node);
void multigraph_disconnectnode(t_multigraph *x, t_multinode *node);
long multigraph_connect(t_multigraph *x, t_multinode *src, long outlet, t_multinode *dst, long inlet, void *data,
                        t_atom_long flags);
long multigraph_connect_relaxed(t_multigraph *x, t_multinode *src, long outlet, t_multinode *dst, long inlet,
                                void *data, t_atom_long flags);
long multigraph_disconnect(t_multigraph *x, t_multinode *src, long outlet, t_multinode *dst, long inlet);
long multigraph_updatefast(t_multigraph *x, t_multinode *node, long oldincoming, long oldoutgoing);
t_linklist *multigraph_dependency_chain(t_multigraph *x, t_multinode **cyclenode);
long multiedge_disconnect_fun(t_multiedge *edge, t_multigraph *x);

/* Scheduler and iterator */
t_multigraph_scheduler *multigraph_scheduler_new(t_multigraph *graph);
void multigraph_scheduler_free(t_multigraph_scheduler *x);
t_multinode *multigraph_scheduler_acquire(t_multigraph_scheduler *x);
long multigraph_scheduler_acquire_fn(t_multinode *node);
long multigraph_scheduler_release(t_multigraph_scheduler *x, t_multinode *node);
long multigraph_scheduler_complete_fn(t_multiedge *edge, long *counter);
void multigraph_scheduler_complete(t_multigraph_scheduler *x);
t_multigraph_parallel_iterator *multigraph_parallel_iterator_new(t_multigraph_scheduler *scheduler, void *data,
                                                                 t_multigraph_node_fn fn, long workercount,
                                                                 long priority);
void multigraph_parallel_iterator_free(t_multigraph_parallel_iterator *x);
void multigraph_parallel_iterator_scheduler(t_multigraph_parallel_iterator *x, t_multigraph_scheduler *scheduler);
void multigraph_parallel_iterator_data(t_multigraph_parallel_iterator *x, void *data);
long multigraph_parallel_iterator_execute(t_multigraph_parallel_iterator *x);
long multigraph_parallel_iterator_workerproc(t_sysparallel_worker *worker);

#ifdef __cplusplus
}

namespace zov::tasks {

/* Frees data by ownership flags: not owned, a memory block, or an object. */
void freeOwnedData(void *data, t_atom_long flags);
/* The list of an input or output by index; null outside the node's current range. */
t_linklist *inputList(const t_multinode *node, long index);
t_linklist *outputList(const t_multinode *node, long index);
/* Calls fn on each edge of the lists, in order; the lists must not change meanwhile. */
template <typename Fn>
void forEachEdge(t_linklist **lists, long count, Fn fn)
{
    for (long i = 0; lists && i < count; ++i) {
        for (t_llelem *e = lists[i] ? lists[i]->head : nullptr; e; e = e->next) {
            if (e->thing)
                fn(static_cast<t_multiedge *>(e->thing));
        }
    }
}
/* The scheduler's class, registered by multinode_init with the node's and the edge's. */
void registerSchedulerClass();
/* The notification names. */
struct GraphNames {
    t_symbol *add, *remove, *connect, *disconnect;
};
const GraphNames &graphNames();

} // namespace zov::tasks
#endif

#endif

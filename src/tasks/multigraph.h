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
#include "zov/multigraph.h"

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

struct _multinode {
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
};

struct _multiedge {
    t_object ob;
    t_atom_long flags;
    void *data;
    t_multinode *src;   /* null once the source node was freed */
    long outlet;
    t_multinode *dst;   /* null once the destination node was freed */
    long inlet;
};

struct _multigraph {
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
};

struct _multigraph_scheduler {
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
};

struct _multigraph_parallel_iterator {
    t_sysparallel_task *task;
    t_multigraph_scheduler *scheduler;
    void *data;
    t_multigraph_node_fn fn;
};

/* The search record of multinode_hasdescendant. */
typedef struct _multinode_search {
    void *target;
    long (*cmpfn)(void *item, void *target); /* optional: non-zero when the item matches */
    void *found;
} t_multinode_search;

/* The state of one dependency numbering (opaque). */
typedef struct _multinode_dependency t_multinode_dependency;

/* Nodes and edges */
void multinode_init(void);
void multinode_free(t_multinode *x);
void multiedge_free(t_multiedge *x);
long multinode_iterfun_imp(t_multinode *x, long flags, t_multinode_iterfn fn, void *data, void *visited);
long multinode_findfn(void *item, t_multinode_search *search, void *unused);
long multinode_edgecmpfn(t_multiedge *edge, t_multiedge *key);
long multinode_dependency_imp(t_multinode *x, t_multinode_dependency *state);
void multinode_dependency_shift(t_multinode *x, t_multinode_dependency *state);

/* Graph */
void multigraph_init(void);
void multigraph_free(t_multigraph *x);
long multigraph_updatefast(t_multigraph *x, t_multinode *node, long oldincoming, long oldoutgoing);
long multiedge_disconnect_fun(t_multiedge *edge, t_multigraph *x);

/* Scheduler and iterator */
void multigraph_scheduler_free(t_multigraph_scheduler *x);
long multigraph_scheduler_acquire_fn(t_multinode *node);
long multigraph_scheduler_complete_fn(t_multiedge *edge, long *counter);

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

/* The multigraph: nodes with numbered inputs and outputs joined by edges (several may join the
   same pair), kept free of cycles; a scheduler that hands nodes out as soon as every node feeding
   them is done; and a parallel iterator that runs such a pass on a parallel task. */
#ifndef ZOV_MULTIGRAPH_H
#define ZOV_MULTIGRAPH_H

#include "zov/linklist.h"
#include "zov/paralleltasks.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Callers hold these records only by pointer, as their layouts are not given here. A pass is built
   in layers: a graph is filled with nodes and edges, a scheduler is made from the graph, and an
   iterator is made from the scheduler with a node function and one data pointer. The iterator then
   runs from a single execute call. */
typedef struct _multigraph_parallel_iterator t_multigraph_parallel_iterator;
typedef struct _multigraph_scheduler t_multigraph_scheduler;
typedef struct _multiedge t_multiedge;
typedef struct _multinode t_multinode;
typedef struct _multigraph t_multigraph;

/* The iterator holds one data pointer for all workers, so calls running on different threads share
   what it points to; changes to it need their own guarding. */
typedef void (*t_multigraph_node_fn)(t_sysparallel_worker *worker, t_multinode *node, void *data);
typedef long (*t_multinode_iterfn)(void *item, void *data);

t_multinode *multinode_new(long inputs, long outputs, void *data, t_atom_long flags);
t_multiedge *multiedge_new(t_multinode *src, long outlet, t_multinode *dst, long inlet, void *data, t_atom_long flags);
t_multiedge *multinode_connect(t_multinode *src, long outlet, t_multinode *dst, long inlet, void *data,
                               t_atom_long flags);
/* The outlet and inlet numbers are needed because two nodes may be joined more than once: an edge
   from output 0 to input 0 and one from output 1 to input 0 differ only in these numbers. */
t_multiedge *multinode_disconnect(t_multinode *src, long outlet, t_multinode *dst, long inlet);
void multiedge_disconnect(t_multiedge *x, t_multinode *except);
long multinode_resizeio(t_multinode *x, long inputs, long outputs);
long multinode_iterfun(t_multinode *x, long flags, t_multinode_iterfn fn, void *data);
long multinode_hasdescendant(t_multinode *x, t_multinode *target);
t_linklist *multinode_dependency_chain(t_multinode *x, t_multinode **cyclenode);
t_multigraph *multigraph_new(void *data, t_atom_long flags);
long multigraph_add(t_multigraph *x, t_multinode *node);
long multigraph_remove(t_multigraph *x, t_multinode *node);
void multigraph_disconnectnode(t_multigraph *x, t_multinode *node);
long multigraph_connect(t_multigraph *x, t_multinode *src, long outlet, t_multinode *dst, long inlet, void *data,
                        t_atom_long flags);
/* Takes the same arguments as multigraph_connect, so the compiler will not notice one being called
   in place of the other. */
long multigraph_connect_relaxed(t_multigraph *x, t_multinode *src, long outlet, t_multinode *dst, long inlet,
                                void *data, t_atom_long flags);
long multigraph_disconnect(t_multigraph *x, t_multinode *src, long outlet, t_multinode *dst, long inlet);
t_linklist *multigraph_dependency_chain(t_multigraph *x, t_multinode **cyclenode);

/* Scheduler and iterator */
t_multigraph_scheduler *multigraph_scheduler_new(t_multigraph *graph);
/* If A and B both feed C, C is not handed out until both are done, while A and B may be out
   together; that is why release is told which node it concerns. */
t_multinode *multigraph_scheduler_acquire(t_multigraph_scheduler *x);
long multigraph_scheduler_release(t_multigraph_scheduler *x, t_multinode *node);
void multigraph_scheduler_complete(t_multigraph_scheduler *x);
/* The worker count and priority are both long, so swapping them compiles without complaint. */
t_multigraph_parallel_iterator *multigraph_parallel_iterator_new(t_multigraph_scheduler *scheduler, void *data,
                                                                 t_multigraph_node_fn fn, long workercount,
                                                                 long priority);
void multigraph_parallel_iterator_free(t_multigraph_parallel_iterator *x);
void multigraph_parallel_iterator_scheduler(t_multigraph_parallel_iterator *x, t_multigraph_scheduler *scheduler);
void multigraph_parallel_iterator_data(t_multigraph_parallel_iterator *x, void *data);
long multigraph_parallel_iterator_execute(t_multigraph_parallel_iterator *x);
/* Has the form of t_sysparallel_worker_proc, so a parallel task can run it directly. */
long multigraph_parallel_iterator_workerproc(t_sysparallel_worker *worker);

#ifdef __cplusplus
}
#endif

#endif

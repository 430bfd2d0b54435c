/* Parallel tasks and their worker records: the two classes, the choice of pool and one
   execution. */
#include "tasks/paralleltasks.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/systimer.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using zov::asMethod;

// The records keep plain fields because their layout is read directly, so atomicity is added at
// each access instead. Every use here of `cancel` or `running` goes through this wrapper; a bare
// read or write would race with the others.
template <typename T>
std::atomic_ref<T> atomically(T &field)
{
    return std::atomic_ref<T>(field);
}

t_class *g_taskClass = nullptr;
t_class *g_workerClass = nullptr;

/* The shared pools, and the switches that decide whether a task uses them; fixed by
   sysparallel_init. */
t_sysparallel_thread_pool g_pools[3];
// A true hostMultithreads switch steers that priority away from its shared pool. With these
// defaults low tasks share pool 0, while medium and high ones fall through to a pool of their own
// because taskOwnsPool is true.
struct Switches {
    bool hostMultithreadsLow = false;
    bool hostMultithreadsMedium = true;
    bool hostMultithreadsHigh = true;
    bool taskOwnsPool = true;
};
Switches g_switches;

/* Own pools are made on first use; two executions of one task may race to make it. */
std::mutex g_ownPoolLock;

long processorsOr(long count)
{
    return count < 1 ? sysparallel_processorcount() : count;
}

/* |count| without overflow, at most the given maximum. */
long magnitudeAtMost(long count, long maximum)
{
    // The comparison comes before the negation because the smallest long has no positive
    // counterpart. With maximum 64, -3 gives 3 and the smallest long gives 64.
    if (count < 0)
        return count < -maximum ? maximum : -count;
    return count > maximum ? maximum : count;
}

// Returns the task's pool, making it on the first call. The lock covers both test and creation, so
// racing callers get the same pool. The pool takes its priority only at creation, so a later
// change of the task's priority does not reach it here. Null means that no memory was available.
t_sysparallel_thread_pool *ownPool(t_sysparallel_task *x)
{
    std::lock_guard<std::mutex> guard(g_ownPoolLock);
    if (!x->pool) {
        auto *pool = reinterpret_cast<t_sysparallel_thread_pool *>(sysmem_newptrclear(sizeof(t_sysparallel_thread_pool)));
        if (!pool)
            return nullptr;
        sysparallel_thread_pool_init(pool);
        // Only the scheduling bits pass to the pool: a task priority of 0x28 gives 8, without the
        // bit that asked for an own pool.
        pool->priority = static_cast<unsigned char>(x->priority) & (SYSPARALLEL_PRIORITY_HIGH | SYSPARALLEL_PRIORITY_MEDIUM);
        x->pool = pool;
    }
    return x->pool;
}

// Gives 0 without benchmarking, so a run with it off also clears the times left by an earlier
// measured run.
double nowIfBenchmarking(char benchmark) { return benchmark ? systimer_gettime() : 0.0; }

/* Stores only a changed value: the pool threads of every fork read the task's fields beside
   these, and worker records lie side by side, so an unchanged store would still take the line
   from every processor that reads it. */
template <typename T>
void update(T &field, T value)
{
    if (field != value)
        field = value;
}

/* "begintime" and "endtime" are longs that read the double fields as whole milliseconds. */
template <typename Record, double Record::*Field>
t_zov_err getWholeMilliseconds(Record *x, void *, long *ac, t_atom **av)
{
    char allocated = 0;
    if (!x || atom_alloc(ac, av, &allocated) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // The cast drops the fraction: 12.9 ms reads as 12.
    atom_setlong(*av, static_cast<t_atom_long>(x->*Field));
    return ZOV_ERR_NONE;
}

// The field is a template argument, so each record type and time gets a getter of its own, and
// nothing has to be looked up at run time.
template <typename Record, double Record::*Begin, double Record::*End>
void addTimeAttributes(t_class *c)
{
    const long readOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
    t_symbol *longType = gensym("long");
    class_addattr(c, attribute_new("begintime", longType, readOnly, asMethod(&getWholeMilliseconds<Record, Begin>), nullptr));
    class_addattr(c, attribute_new("endtime", longType, readOnly, asMethod(&getWholeMilliseconds<Record, End>), nullptr));
}

void taskFree(t_sysparallel_task *x);

void makeClasses()
{
    t_symbol *nobox = gensym("nobox");
    t_class *task = class_new("sysparallel_task", asMethod(&sysparallel_task_new), asMethod(&taskFree),
                              sizeof(t_sysparallel_task), nullptr, ATOM_NOTCALLABLE, 0);
    class_obexoffset_set(task, offsetof(t_sysparallel_task, t_obex));
    class_addattr(task, attr_offset_new("benchmark", gensym("char"), 0, nullptr, nullptr, offsetof(t_sysparallel_task, benchmark)));
    class_addattr(task, attr_offset_new("priority", gensym("char"), 0, nullptr, nullptr, offsetof(t_sysparallel_task, priority)));
    class_addattr(task, attr_offset_new("iteration", gensym("long"), 0, nullptr, nullptr, offsetof(t_sysparallel_task, iteration)));
    addTimeAttributes<t_sysparallel_task, &t_sysparallel_task::begintime, &t_sysparallel_task::endtime>(task);
    class_addmethod(task, asMethod(&sysparallel_task_execute), "execute", 0);
    class_addmethod(task, asMethod(&sysparallel_task_cancel), "cancel", 0);
    class_addmethod(task, asMethod(&sysparallel_task_workerproc), "workerproc", ATOM_NOTCALLABLE, 0);
    class_addmethod(task, asMethod(&sysparallel_task_data), "data", ATOM_NOTCALLABLE, 0);
    class_register(nobox, task);
    g_taskClass = task;

    t_class *worker = class_new("sysparallel_worker", asMethod(&sysparallel_worker_new), asMethod(&sysparallel_worker_free),
                                sizeof(t_sysparallel_worker), nullptr, ATOM_NOTCALLABLE, 0);
    class_obexoffset_set(worker, offsetof(t_sysparallel_worker, w_obex));
    class_addattr(worker, attr_offset_new("id", gensym("long"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                          offsetof(t_sysparallel_worker, id)));
    addTimeAttributes<t_sysparallel_worker, &t_sysparallel_worker::begintime, &t_sysparallel_worker::endtime>(worker);
    class_addmethod(worker, asMethod(&sysparallel_worker_execute), "execute", 0);
    class_register(nobox, worker);
    g_workerClass = worker;
}

/* A running execution is cancelled and waited for before the pool and workers go. */
void taskFree(t_sysparallel_task *x)
{
    // Cancelling only shortens the wait if the worker function polls the flag. The wait has no
    // time limit, so a task must not be freed from its own worker function: `running` drops only
    // after that function has returned.
    atomically(x->cancel).store(1);
    while (atomically(x->running).load())
        systhread_sleep(1);
    // Only ownPool fills this field, so a shared pool is not released with a task.
    if (x->pool) {
        sysparallel_thread_pool_free_resources(x->pool);
        sysmem_freeptr(x->pool);
        x->pool = nullptr;
    }
    // Goes over the whole array rather than maxworkercount, because sysparallel_task_new also
    // frees a task whose workers are only partly made, before that count is set.
    for (t_sysparallel_worker *&worker : x->workers) {
        if (worker)
            object_free(worker);
        worker = nullptr;
    }
}

void runOnCaller(t_sysparallel_worker **workers, long count)
{
    for (long i = 0; i < count; ++i)
        sysparallel_worker_execute(workers[i]);
}

} // namespace

namespace zov::tasks {

t_sysparallel_thread_pool *sharedPool(int which)
{
    sysparallel_init();
    return which >= 0 && which < 3 ? &g_pools[which] : nullptr;
}

} // namespace zov::tasks

extern "C" {

void sysparallel_init(void)
{
    static std::once_flag once;
    // Threads that arrive during the first call wait here until it is done, so classes and pools
    // are complete for whoever returns. Nothing inside may call sysparallel_init again, since it
    // would wait for itself.
    std::call_once(once, [] {
        makeClasses();
        const long priorities[3] = {0, SYSPARALLEL_PRIORITY_MEDIUM, SYSPARALLEL_PRIORITY_HIGH};
        for (int i = 0; i < 3; ++i) {
            sysparallel_thread_pool_init(&g_pools[i]);
            g_pools[i].priority = priorities[i];
        }
        g_switches = Switches{};
    });
}

t_sysparallel_task *sysparallel_task_new(void *data, t_sysparallel_worker_proc workerproc, long workercount)
{
    if (!workerproc)
        return nullptr;
    sysparallel_init();
    auto *x = static_cast<t_sysparallel_task *>(object_alloc(g_taskClass));
    if (!x)
        return nullptr;
    x->data = data;
    x->workerproc = workerproc;
    // The inner call turns -4 into 4 and 100 into 64; 0 becomes the processor count, which the
    // outer call limits in turn, so 96 processors give 64 workers.
    long count = magnitudeAtMost(processorsOr(magnitudeAtMost(workercount, SYSPARALLEL_MAX_WORKERS)),
                                 SYSPARALLEL_MAX_WORKERS);
    for (long i = 0; i < count; ++i) {
        t_sysparallel_worker *worker = sysparallel_worker_new(data, workerproc, x);
        if (!worker) {
            // Ends in taskFree, which also frees the workers already stored in the array.
            object_free(x);
            return nullptr;
        }
        worker->id = i;
        x->workers[i] = worker;
    }
    // Stays the upper limit for later changes of workercount, since no workers are added after
    // this point.
    x->maxworkercount = count;
    x->workercount = count;
    return x;
}

void sysparallel_task_free(t_sysparallel_task *x)
{
    if (x)
        object_free(x);
}

// Runs workers 0..count-2 on the pool and the last one here, then returns once all are done. It
// does not queue: a claimed pool or a task already running gives -1 at once. The answer 0 says
// only that the run took place, as the workers' own results are dropped.
long sysparallel_task_execute(t_sysparallel_task *x)
{
    if (!x)
        return -1;
    t_sysparallel_thread_pool *pool = sysparallel_task_getpool(x);
    if (pool && !zov::tasks::claimPool(pool))
        return -1;
    long idle = 0;
    // The pool claim keeps other executions off the pool; this exchange keeps a second execution
    // off the same task, also when there is no pool. The loser must give its pool back, or no one
    // could claim it again.
    if (!atomically(x->running).compare_exchange_strong(idle, 1)) {
        if (pool)
            zov::tasks::releasePool(pool);
        return -1;
    }
    // A cancel left from before this run is cleared, so it does not stop the new one. Testing
    // first avoids a store when the flag is already 0.
    if (atomically(x->cancel).load() != 0)
        atomically(x->cancel).store(0);
    update(x->begintime, nowIfBenchmarking(x->benchmark));
    // Read after sysparallel_task_getpool, which may lower the count, and kept in a local so that
    // the whole run uses one value.
    long count = x->workercount;
    t_sysparallel_worker *leftover[SYSPARALLEL_MAX_WORKERS];
    long left = 0;
    // One bit per slot, which 64 bits cover for the largest pool. It stays 0 when nothing was
    // handed out, so the wait below is skipped and a null pool is not touched.
    uint64_t joined = 0;
    bool callerOnly = x->flags & SYSPARALLEL_FLAG_CALLER_ONLY;
    if (!callerOnly) {
        if (pool)
            left = zov::tasks::handOutWorkers(pool, x->workers, count - 1, leftover, &joined);
        else
            runOnCaller(x->workers, count - 1);
    }
    sysparallel_worker_execute(x->workers[count - 1]);
    // Workers the pool could not take run here one after another, so each still runs once. With 4
    // workers and one refused, this thread runs worker 3, then the refused one, then waits for
    // two.
    runOnCaller(leftover, left);
    if (joined)
        zov::tasks::waitForWorkers(pool, joined);
    update(x->endtime, nowIfBenchmarking(x->benchmark));
    // Puts back the count this run used, so a change made meanwhile does not last and the
    // benchmark print covers the workers that ran.
    update(x->workercount, count);
    /* The pool first: once `running` drops, a waiting free may release the task's own pool. */
    if (pool)
        zov::tasks::releasePool(pool);
    // Must be the last use of the task here: a waiting taskFree may go on to release it at once.
    atomically(x->running).store(0);
    return 0;
}

// Raises the flag and returns without waiting. Workers are still started after it; stopping early
// is up to the worker function.
long sysparallel_task_cancel(t_sysparallel_task *x)
{
    if (!x)
        return -1;
    atomically(x->cancel).store(1);
    return 0;
}

void sysparallel_task_workerproc(t_sysparallel_task *x, t_sysparallel_worker_proc workerproc)
{
    if (!x)
        return;
    x->workerproc = workerproc;
    // Reaches every worker made, not just the first workercount, so that raising the count later
    // brings in no worker with an old function. The stores are plain, so this belongs between
    // executions.
    for (long i = 0; i < x->maxworkercount; ++i)
        x->workers[i]->workerproc = workerproc;
}

void sysparallel_task_data(t_sysparallel_task *x, void *data)
{
    if (!x)
        return;
    x->data = data;
    for (long i = 0; i < x->maxworkercount; ++i)
        x->workers[i]->data = data;
}

void sysparallel_task_workercount(t_sysparallel_task *x, long workercount)
{
    if (!x)
        return;
    long count = magnitudeAtMost(workercount, x->maxworkercount);
    // Only 0 gets here, as negative counts have lost their sign. With 8 workers made, -3 selects
    // 3, 12 selects 8, and 0 on 16 processors selects 8.
    if (count < 1)
        count = magnitudeAtMost(sysparallel_processorcount(), x->maxworkercount);
    x->workercount = count;
}

t_sysparallel_thread_pool *sysparallel_task_getpool(t_sysparallel_task *x)
{
    if (!x)
        return nullptr;
    long priority = static_cast<unsigned char>(x->priority);
    // Either own-pool bit leads to the same case, whatever the other bits: 0x28 becomes 0xA0, and
    // its bit 8 is tested again there. Without those bits the value must match exactly, so 12
    // takes the default case.
    long choice = (priority & SYSPARALLEL_PRIORITY_OWN_POOL) ? static_cast<long>(SYSPARALLEL_PRIORITY_OWN_POOL) : priority;
    switch (choice) {
    case SYSPARALLEL_PRIORITY_MEDIUM:
        if (!g_switches.hostMultithreadsMedium)
            return zov::tasks::sharedPool(1);
        break;
    case SYSPARALLEL_PRIORITY_HIGH:
        sysparallel_get_threadpolicy_high();
        if (!g_switches.hostMultithreadsHigh)
            return zov::tasks::sharedPool(2);
        break;
    case SYSPARALLEL_PRIORITY_OWN_POOL:
        if (priority & SYSPARALLEL_PRIORITY_HIGH)
            sysparallel_get_threadpolicy_high();
        return ownPool(x);
    default:
        if (!g_switches.hostMultithreadsLow)
            return zov::tasks::sharedPool(0);
        break;
    }
    if (g_switches.taskOwnsPool)
        return ownPool(x);
    // With a count of 1 the caller's own worker is the only one left, so the execution needs no
    // pool. The count stays at 1 until it is set again.
    x->workercount = 1;
    return nullptr;
}

// Starts all workers but the last, which is left to the caller. It neither claims the pool nor
// sets `running`, and does not wait for workers handed out: the null argument makes each thread
// count its worker off itself.
void sysparallel_task_signalworkers(t_sysparallel_task *x)
{
    if (!x)
        return;
    t_sysparallel_thread_pool *pool = sysparallel_task_getpool(x);
    long count = x->workercount - 1;
    if (!pool) {
        runOnCaller(x->workers, count);
        return;
    }
    t_sysparallel_worker *leftover[SYSPARALLEL_MAX_WORKERS];
    runOnCaller(leftover, zov::tasks::handOutWorkers(pool, x->workers, count, leftover, nullptr));
}

void sysparallel_task_benchprint(t_sysparallel_task *x)
{
    if (!x)
        return;
    post("SYSPARALLEL BENCH");
    post("PROCESSOR COUNT: %d", static_cast<int>(sysparallel_processorcount()));
    post("WORKER COUNT: %d", static_cast<int>(x->workercount));
    post("TOTAL TASK TIME:  %f", x->endtime - x->begintime);
    double sum = 0;
    for (long i = 0; i < x->workercount; ++i) {
        t_sysparallel_worker *worker = x->workers[i];
        if (!worker) {
            post("error trying to print worker[%d]", static_cast<int>(i));
            continue;
        }
        double time = worker->endtime - worker->begintime;
        post("WORKER[%d] TIME:  %f", static_cast<int>(i), time);
        sum += time;
    }
    // Workers that took 4 and 6 ms average 5. The times are 0 unless the task ran with
    // benchmarking on.
    post("AVERAGE WORKER TIME: %f", sum / static_cast<double>(x->workercount));
}

// Makes a record that borrows its task and data. Storing it in the task's array and setting its id
// are left to the caller.
t_sysparallel_worker *sysparallel_worker_new(void *data, t_sysparallel_worker_proc workerproc, t_sysparallel_task *task)
{
    if (!workerproc || !task)
        return nullptr;
    sysparallel_init();
    auto *x = static_cast<t_sysparallel_worker *>(object_alloc(g_workerClass));
    if (!x)
        return nullptr;
    x->data = data;
    x->workerproc = workerproc;
    x->task = task;
    return x;
}

void sysparallel_worker_free(t_sysparallel_worker *) {}

long sysparallel_worker_execute(t_sysparallel_worker *x)
{
    if (!x || !x->workerproc)
        return -1;
    // Read once so that both times follow the same setting; switching it on during the run would
    // otherwise pair a begin time of 0 with a real end time.
    char benchmark = x->task ? x->task->benchmark : 0;
    update(x->begintime, nowIfBenchmarking(benchmark));
    long result = x->workerproc(x);
    update(x->endtime, nowIfBenchmarking(benchmark));
    return result;
}

} // extern "C"

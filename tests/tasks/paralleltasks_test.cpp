/* Fork-join tasks: who runs which worker, worker counts, pools, cancelling and freeing. */
#include <pthread.h>
#include <sched.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "tasks/paralleltasks.h"
#include "tasks/taskthreads.h"
#include "taskstest.h"

namespace {

using zovtest::Gate;
using zovtest::TasksTest;

/* What each worker of an execution saw. */
struct Record {
    // recordWorker holds this lock across its three pushes, so index i in the three vectors
    // describes one and the same worker run. Tests read the vectors without it once
    // sysparallel_task_execute has returned 0, and take it where workers may still be running.
    std::mutex lock;
    std::vector<long> ids;
    std::vector<pthread_t> threads;
    std::vector<long> cancelSeen;
};

// Adds one entry per run to the Record behind w->data, which has to outlive the execution. Pool
// threads and the caller may run it side by side, hence the lock.
long recordWorker(t_sysparallel_worker *w)
{
    auto *r = static_cast<Record *>(w->data);
    std::lock_guard<std::mutex> guard(r->lock);
    r->ids.push_back(w->id);
    r->threads.push_back(pthread_self());
    // The cancel field is a plain long that another thread may write during an execution, so it is
    // read through atomic_ref to avoid a data race.
    r->cancelSeen.push_back(std::atomic_ref<long>(w->task->cancel).load());
    return 0;
}

// Counts the threads of this process through the kernel's task directory, which holds one entry
// per live thread. If the directory can't be opened the result is 0.
long threadCount()
{
    /* A thread started once before the first count, so that a thread a runtime adds beside the
       first one (the race checker's own) is in every count alike. */
    static const bool primed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)primed;
    long count = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir)) {
            // Skips "." and "..", which are directory entries but not threads.
            if (entry->d_name[0] != '.')
                ++count;
        }
        closedir(dir);
    }
    return count;
}

/* The count once threads an earlier case joined have left the task list (they go a moment
   after their join returns): two reads a little apart that agree. */
long settledThreadCount()
{
    long last = threadCount();
    // At most 400 reads 5 ms apart, so roughly two seconds. If no two neighbouring reads agree by
    // then, the last count is returned although it may still be moving.
    for (int read = 0; read < 400; ++read) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const long now = threadCount();
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

// Adds nothing to TasksTest: it gives the cases their suite name, while the base starts the object
// system once and clears the console before each case.
class ParallelTasks : public TasksTest {};

TEST_F(ParallelTasks, EachWorkerRunsOnceTheLastOnTheCallerTheOthersOnPoolThreads)
{
    for (long priority : {0L, 4L, 8L, 0x20L, 0x80L, 0x28L}) {
        Record record;
        t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, 4);
        ASSERT_NE(task, nullptr);
        // The field takes a char, so 0x80 does not fit as a positive value where char is signed
        // and turns into -128. The case shows that such a priority still runs all four workers.
        task->priority = static_cast<char>(priority);
        ASSERT_EQ(sysparallel_task_execute(task), 0) << priority;
        ASSERT_EQ(record.ids.size(), 4u) << priority;
        std::set<long> ids(record.ids.begin(), record.ids.end());
        EXPECT_EQ(ids, (std::set<long>{0, 1, 2, 3})) << priority;
        // With four workers, ids 0, 1 and 2 must land here and id 3 on the caller. A set size of 3
        // proves that no pool thread ran two of them, which the id check alone would not show.
        std::set<pthread_t> poolThreads;
        for (size_t i = 0; i < record.ids.size(); ++i) {
            bool onCaller = pthread_equal(record.threads[i], pthread_self());
            EXPECT_EQ(onCaller, record.ids[i] == 3) << "worker " << record.ids[i] << " priority " << priority;
            if (!onCaller)
                poolThreads.insert(record.threads[i]);
        }
        EXPECT_EQ(poolThreads.size(), 3u) << priority;
        sysparallel_task_free(task);
    }
}

// Asks for the pool without executing. Priorities 0 and 1 must give the shared pool; the other
// values tried must give the pool stored in the task itself.
TEST_F(ParallelTasks, PoolChoiceByPriority)
{
    struct Case {
        long priority;
        bool ownPool;
    };
    const Case cases[] = {{0, false}, {1, false}, {4, true}, {8, true}, {0x20, true}, {0x80, true}, {0x28, true}};
    for (const Case &c : cases) {
        Record record;
        t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, 2);
        task->priority = static_cast<char>(c.priority);
        t_sysparallel_thread_pool *pool = sysparallel_task_getpool(task);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool == task->pool, c.ownPool) << c.priority;
        // The counterpart of the check above: a task without a pool of its own must get exactly
        // the shared pool that sharedPool(0) returns, not just some other pool.
        EXPECT_EQ(pool == zov::tasks::sharedPool(0), !c.ownPool) << c.priority;
        sysparallel_task_free(task);
    }
}

TEST_F(ParallelTasks, WorkerCountsAreMagnitudesCutToTheRecordsMade)
{
    const long processors = sysparallel_processorcount();
    struct NewCase {
        long requested;
        long made;
    };
    // The sign of a request is dropped and the result cut to 64: -2 makes 2, 100 makes 64. Zero
    // means one worker per processor, under the same limit. LONG_MIN is listed because its
    // magnitude does not fit in a long, so plain negation would overflow.
    const NewCase made[] = {{0, std::min(processors, 64L)}, {-2, 2}, {3, 3}, {100, 64}, {1000000000, 64},
                            {-1000000000, 64}, {LONG_MIN, 64}, {LONG_MAX, 64}};
    for (const NewCase &c : made) {
        Record record;
        t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, c.requested);
        ASSERT_NE(task, nullptr) << c.requested;
        EXPECT_EQ(task->maxworkercount, c.made) << c.requested;
        EXPECT_EQ(task->workercount, c.made) << c.requested;
        // The records fill the slots from the front without gaps. For a request of 3, slots 0 to 2
        // are set and slots 3 to 63 are null.
        for (long i = 0; i < 64; ++i)
            EXPECT_EQ(task->workers[i] != nullptr, i < c.made) << c.requested << " slot " << i;
        sysparallel_task_free(task);
    }

    struct CountCase {
        long max;
        long requested;
        long count;
    };
    // The limit here is the number of records made at creation, not 64: with 8 records a request
    // of 100 gives 8 and -2 gives 2. Zero again means the processor count, so 4 processors would
    // give 4 while 16 would give 8.
    const CountCase counts[] = {{8, -2, 2},  {8, 100, 8}, {8, 5, 5}, {8, LONG_MIN, 8},
                                {8, 0, std::min(processors, 8L)}, {1, 0, 1}, {1, -5, 1}};
    for (const CountCase &c : counts) {
        Record record;
        t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, c.max);
        sysparallel_task_workercount(task, c.requested);
        EXPECT_EQ(task->workercount, c.count) << c.max << " " << c.requested;
        // Executing shows that the lowered count governs the run itself and not just the field:
        // with 8 records and a count of 5, five workers leave an entry.
        ASSERT_EQ(sysparallel_task_execute(task), 0);
        EXPECT_EQ(static_cast<long>(record.ids.size()), c.count);
        sysparallel_task_free(task);
    }
}

// Creators answer a missing argument with null and calls that return a status answer -1. The four
// calls without a result have nothing to compare, so for them the case passes by getting past the
// call.
TEST_F(ParallelTasks, RefusesMissingArguments)
{
    Record record;
    EXPECT_EQ(sysparallel_task_new(&record, nullptr, 2), nullptr);
    EXPECT_EQ(sysparallel_worker_new(&record, nullptr, nullptr), nullptr);
    EXPECT_EQ(sysparallel_task_execute(nullptr), -1);
    EXPECT_EQ(sysparallel_task_cancel(nullptr), -1);
    EXPECT_EQ(sysparallel_task_getpool(nullptr), nullptr);
    sysparallel_task_free(nullptr);
    sysparallel_task_workercount(nullptr, 3);
    sysparallel_task_data(nullptr, nullptr);
    sysparallel_task_benchprint(nullptr);
    EXPECT_EQ(sysparallel_worker_execute(nullptr), -1);
}

TEST_F(ParallelTasks, CallerOnlyRunsTheLastWorkerOnTheCaller)
{
    Record record;
    t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, 3);
    task->flags = SYSPARALLEL_FLAG_CALLER_ONLY;
    ASSERT_EQ(sysparallel_task_execute(task), 0);
    // With three workers the last has id 2. Workers 0 and 1 are not moved to the caller but left
    // out of the run altogether.
    ASSERT_EQ(record.ids, std::vector<long>{2});
    EXPECT_TRUE(pthread_equal(record.threads[0], pthread_self()));
    sysparallel_task_free(task);
}

TEST_F(ParallelTasks, SignalWorkersHandsAllButTheLastToPoolThreads)
{
    Record record;
    t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, 3);
    // Returns without waiting for the workers, unlike execute, so the result has to be polled for.
    // Worker 2, the last, is not run by this call.
    sysparallel_task_signalworkers(task);
    auto handed = [&] {
        // Pool threads may be adding entries while the test polls, so the size is read under the
        // same lock that recordWorker takes.
        std::lock_guard<std::mutex> guard(record.lock);
        return record.ids.size() == 2;
    };
    ASSERT_TRUE(zovtest::eventually(handed));
    {
        std::lock_guard<std::mutex> guard(record.lock);
        EXPECT_EQ(std::set<long>(record.ids.begin(), record.ids.end()), (std::set<long>{0, 1}));
        for (pthread_t t : record.threads)
            EXPECT_FALSE(pthread_equal(t, pthread_self()));
    }
    /* Once those workers are done the pool takes a whole execution again. */
    ASSERT_TRUE(zovtest::eventually([&] { return sysparallel_task_execute(task) == 0; }));
    // Two entries from the hand-out plus three from the one execution that was accepted. Attempts
    // refused while the pool was busy must have run nothing, or the count would exceed 5.
    EXPECT_EQ(record.ids.size(), 5u);
    sysparallel_task_free(task);
}

TEST_F(ParallelTasks, ExecuteAndCancelAreMessages)
{
    Record record;
    t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, 2);
    EXPECT_EQ(object_method_typed(task, gensym("execute"), 0, nullptr, nullptr), 0);
    EXPECT_EQ(record.ids.size(), 2u);
    // No execution is running, so the message just leaves the flag at 1, and the plain read that
    // follows has no competing writer.
    object_method_typed(task, gensym("cancel"), 0, nullptr, nullptr);
    EXPECT_EQ(task->cancel, 1);
    sysparallel_task_free(task);
}

TEST_F(ParallelTasks, WorkerprocAndDataReachEveryWorker)
{
    Record first, second;
    t_sysparallel_task *task = sysparallel_task_new(&first, &recordWorker, 3);
    // Replaces the data given at creation. All three workers must then see the second record,
    // which leaves the first one empty.
    sysparallel_task_data(task, &second);
    ASSERT_EQ(sysparallel_task_execute(task), 0);
    EXPECT_TRUE(first.ids.empty());
    EXPECT_EQ(second.ids.size(), 3u);
    // Pushes without taking the record's lock. That works because the count is set to 1 before
    // this procedure runs, so a single worker, id 0, runs it on the caller and adds 100 + 0 = 100.
    sysparallel_task_workerproc(task, [](t_sysparallel_worker *w) -> long {
        static_cast<Record *>(w->data)->ids.push_back(100 + w->id);
        return 0;
    });
    sysparallel_task_workercount(task, 1);
    ASSERT_EQ(sysparallel_task_execute(task), 0);
    EXPECT_EQ(second.ids.back(), 100);
    sysparallel_task_free(task);
}

/* Workers that hold the pool until a gate opens. */
struct Held {
    Gate gate;
    // Raised on entry, before a worker blocks or spins, so a test can wait until all workers of an
    // execution are inside. It is atomic because they enter on different threads.
    std::atomic<int> runs{0};
};

// Stays inside the worker until the gate opens, which keeps the execution, and with it the claim
// on the pool, alive for as long as a test needs.
long heldWorker(t_sysparallel_worker *w)
{
    auto *h = static_cast<Held *>(w->data);
    h->runs.fetch_add(1);
    h->gate.pass();
    return 0;
}

TEST_F(ParallelTasks, ABusyPoolAnswersMinusOneAtOnce)
{
    Held held;
    t_sysparallel_task *first = sysparallel_task_new(&held, &heldWorker, 2);
    Record record;
    t_sysparallel_task *second = sysparallel_task_new(&record, &recordWorker, 2);
    // The case depends on both tasks sharing one pool. With separate pools the second execution
    // would not be refused.
    ASSERT_EQ(sysparallel_task_getpool(first), sysparallel_task_getpool(second));
    // A value that is neither 0 nor -1, so a result that was never stored can't be taken for an
    // answer.
    long firstResult = -5;
    std::thread running([&] { firstResult = sysparallel_task_execute(first); });
    // Two arrivals mean that both workers are inside, one on a pool thread and one on the running
    // thread, so the pool is certainly claimed before the next calls.
    ASSERT_TRUE(held.gate.awaitArrivals(2));
    EXPECT_EQ(sysparallel_task_execute(second), -1);
    // The refusal does not depend on which task asks: the task that holds the pool can't be
    // entered a second time either.
    EXPECT_EQ(sysparallel_task_execute(first), -1);
    EXPECT_TRUE(record.ids.empty());
    // Has to come before the join, because the running thread itself waits at the gate as the last
    // worker.
    held.gate.open();
    running.join();
    EXPECT_EQ(firstResult, 0);
    EXPECT_EQ(sysparallel_task_execute(second), 0);
    EXPECT_EQ(record.ids.size(), 2u);
    sysparallel_task_free(first);
    sysparallel_task_free(second);
}

struct Tally {
    // Shared by the tasks of two racing threads and by their pool workers, so the increments must
    // be atomic for the totals to be exact.
    std::atomic<long> calls{0};
};

long tallyWorker(t_sysparallel_worker *w)
{
    static_cast<Tally *>(w->data)->calls.fetch_add(1);
    return 0;
}

TEST_F(ParallelTasks, RacingExecutesOnTheLowPoolEitherRunWholeOrAnswerMinusOne)
{
    Tally tally;
    const int rounds = 300;
    std::atomic<long> successes{0};
    // Each racer makes and frees its own task, but both tasks have the default priority and so
    // compete for the one shared pool.
    auto racer = [&] {
        t_sysparallel_task *task = sysparallel_task_new(&tally, &tallyWorker, 2);
        for (int i = 0; i < rounds; ++i) {
            long result = sysparallel_task_execute(task);
            EXPECT_TRUE(result == 0 || result == -1) << result;
            if (result == 0)
                successes.fetch_add(1);
        }
        sysparallel_task_free(task);
    };
    std::thread a(racer), b(racer);
    a.join();
    b.join();
    EXPECT_GT(successes.load(), 0);
    // Each accepted execution adds exactly two calls and a refused one adds none. If 400 of the
    // 600 attempts succeed, 800 calls are expected; a refused execution that still ran a worker,
    // or an accepted one that lost a worker, breaks the equation.
    EXPECT_EQ(tally.calls.load(), 2 * successes.load());
    /* No claim outlived its execution. */
    t_sysparallel_task *after = sysparallel_task_new(&tally, &tallyWorker, 2);
    EXPECT_EQ(sysparallel_task_execute(after), 0);
    sysparallel_task_free(after);
}

/* A worker that runs until the task is cancelled. */
long untilCancelled(t_sysparallel_worker *w)
{
    auto *h = static_cast<Held *>(w->data);
    h->runs.fetch_add(1);
    // Ends when the flag turns nonzero and at no other time, so an execution with this worker
    // returns only after a cancel or a free. The atomic read lets the loop notice a write from
    // another thread; yielding gives that thread processor time.
    while (!std::atomic_ref<long>(w->task->cancel).load())
        std::this_thread::yield();
    return 0;
}

TEST_F(ParallelTasks, ExecuteClearsAnEarlierCancel)
{
    Record record;
    t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, 2);
    // Cancelling an idle task succeeds and leaves the flag set. The next execution must reset it
    // before its workers start, which is why both of them record 0.
    EXPECT_EQ(sysparallel_task_cancel(task), 0);
    ASSERT_EQ(sysparallel_task_execute(task), 0);
    EXPECT_EQ(record.cancelSeen, (std::vector<long>{0, 0}));
    sysparallel_task_free(task);
}

TEST_F(ParallelTasks, CancelStopsTheRunningExecution)
{
    Held held;
    t_sysparallel_task *task = sysparallel_task_new(&held, &untilCancelled, 3);
    std::atomic<bool> returned{false};
    std::thread running([&] {
        EXPECT_EQ(sysparallel_task_execute(task), 0);
        returned.store(true);
    });
    // The cancel must not be sent before all three workers are inside. Execute clears the flag at
    // its start, so an earlier cancel would be wiped out and the workers would spin on with
    // nothing to stop them.
    ASSERT_TRUE(zovtest::eventually([&] { return held.runs.load() == 3; }));
    EXPECT_FALSE(returned.load());
    sysparallel_task_cancel(task);
    running.join();
    EXPECT_TRUE(returned.load());
    sysparallel_task_free(task);
}

TEST_F(ParallelTasks, FreeCancelsAndWaitsForTheRunningExecution)
{
    // Runs the same steps once on the shared pool and once on a pool owned by the task, where
    // freeing also has to end the pool's threads.
    for (long priority : {0L, 0x20L}) {
        Held held;
        t_sysparallel_task *task = sysparallel_task_new(&held, &untilCancelled, 3);
        task->priority = static_cast<char>(priority);
        std::atomic<bool> returned{false};
        std::thread running([&] {
            sysparallel_task_execute(task);
            returned.store(true);
        });
        // Waiting for all three workers makes sure that the free below meets an execution in full
        // swing, past the point where execute clears the cancel flag.
        ASSERT_TRUE(zovtest::eventually([&] { return held.runs.load() == 3; }));
        // Nobody has cancelled the task, so its workers can end only because free sets the flag
        // itself.
        sysparallel_task_free(task);
        /* The execution ended before the task went: its last steps touched the task. */
        EXPECT_TRUE(zovtest::eventually([&] { return returned.load(); }));
        running.join();
    }
}

TEST_F(ParallelTasks, FreeingATaskJoinsTheThreadsOfItsOwnPool)
{
    // Taken once the count has stopped moving: a thread of an earlier case that is still leaving
    // would make the baseline too high and the comparisons below wrong.
    const long before = settledThreadCount();
    Record record;
    t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, 4);
    task->priority = 0x20;
    ASSERT_EQ(sysparallel_task_execute(task), 0);
    // Workers 0, 1 and 2 got a thread each and worker 3 ran on the caller, hence three more. The
    // threads are still there after the execution has returned; they go when the task is freed.
    EXPECT_EQ(threadCount(), before + 3);
    sysparallel_task_free(task);
    /* a joined thread leaves the task list a moment after its join returns: awaited, as below */
    long after = 0;
    // The count is assigned inside the condition so that a failure message shows the last value
    // read.
    EXPECT_TRUE(zovtest::eventually([&] { return (after = threadCount()) == before; })) << after << " threads, "
                                                                                        << before << " before";
}

/* Pool threads that went to sleep between executions wake for the next one, each for its own
   slot, however many rounds of sleeping and waking. */
TEST_F(ParallelTasks, SleepingPoolThreadsWakeForEachExecution)
{
    struct Seen {
        std::mutex lock;
        std::map<long, pid_t> threadOf;  /* worker id -> kernel thread of its last run */
    } seen;
    t_sysparallel_task *task = sysparallel_task_new(&seen, [](t_sysparallel_worker *w) -> long {
        auto *s = static_cast<Seen *>(w->data);
        std::lock_guard<std::mutex> guard(s->lock);
        s->threadOf[w->id] = zovtest::threadId();
        return 0;
    }, 4);
    task->priority = 0x20; /* a pool of its own: no other execution wakes its threads */
    ASSERT_EQ(sysparallel_task_execute(task), 0);
    // A copy, because the map is cleared in each round below. No lock is needed to read it, as the
    // execution that filled it has returned.
    const std::map<long, pid_t> first = seen.threadOf;
    ASSERT_EQ(first.size(), 4u);
    for (int round = 0; round < 3; ++round) {
        // Covers ids 0 to 2, the pool threads. Worker 3 ran on the thread that makes this check,
        // which can't be asleep while it asks.
        for (long id = 0; id < 3; ++id)
            ASSERT_TRUE(zovtest::asleep(first.at(id))) << "worker " << id << " round " << round;
        // Without the clearing, a worker that did not run would leave its old entry behind and the
        // comparison below would still succeed.
        seen.threadOf.clear();
        ASSERT_EQ(sysparallel_task_execute(task), 0) << round;
        // Equal maps mean that worker n was run by the same kernel thread as the first time, so a
        // woken thread took its own slot and not a neighbour's. Id 3 is compared too and stays on
        // the test's thread.
        EXPECT_EQ(seen.threadOf, first) << round;
    }
    sysparallel_task_free(task);
}

/* Many forks back to back let pool threads spin longer between workers; once the forks stop
   they must still go to sleep, and the next fork still reaches each worker's own thread. */
TEST_F(ParallelTasks, PoolThreadsSleepAfterALongRunOfForks)
{
    // One atomic slot per worker id instead of a locked map, so the workers don't hold one another
    // up between forks.
    std::atomic<pid_t> threadOf[4] = {};
    t_sysparallel_task *task = sysparallel_task_new(threadOf, [](t_sysparallel_worker *w) -> long {
        static_cast<std::atomic<pid_t> *>(w->data)[w->id].store(zovtest::threadId());
        return 0;
    }, 4);
    task->priority = 0x20; /* a pool of its own: no other execution wakes its threads */
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(sysparallel_task_execute(task), 0) << i;
    pid_t first[3];
    for (long id = 0; id < 3; ++id) {
        // Remembers the thread that last served this id, then waits until it sleeps. The fork
        // after the loop therefore has to wake all three.
        first[id] = threadOf[id].load();
        ASSERT_TRUE(zovtest::asleep(first[id])) << "worker " << id;
    }
    ASSERT_EQ(sysparallel_task_execute(task), 0);
    for (long id = 0; id < 3; ++id)
        EXPECT_EQ(threadOf[id].load(), first[id]) << id;
    sysparallel_task_free(task);
}

/* Workers handed out alone are no execution, so nothing makes free wait for them before it
   ends the pool: the threads must still finish them and then end, not go back to sleep. */
TEST_F(ParallelTasks, FreeingATaskEndsPoolThreadsThatStillRunSignalledWorkers)
{
    const long before = settledThreadCount();
    Held held;
    t_sysparallel_task *task = sysparallel_task_new(&held, &heldWorker, 3);
    task->priority = 0x20;
    // Hands workers 0 and 1 to the pool, and both block at the gate. Worker 2 never runs in this
    // case, which is why two arrivals are awaited and not three.
    sysparallel_task_signalworkers(task);
    ASSERT_TRUE(held.gate.awaitArrivals(2));
    std::atomic<bool> freed{false};
    // Free has to wait for threads that are held at the gate, so it runs on a thread of its own
    // and leaves the test's thread able to open the gate.
    std::thread freeing([&] {
        sysparallel_task_free(task);
        freed.store(true);
    });
    held.gate.open();
    // Polling the flag before joining lets a free that hangs be reported as a failed expectation
    // first.
    EXPECT_TRUE(zovtest::eventually([&] { return freed.load(); }));
    freeing.join();
    /* A joined thread leaves the process's task list a moment after its join returns (the
       kernel clears the joiner's word before it removes the task): the count is awaited, and
       a pool thread that never ends still fails it. */
    long after = 0;
    EXPECT_TRUE(zovtest::eventually([&] { return (after = threadCount()) == before; })) << after << " threads, "
                                                                                        << before << " before";
}

/* Hand-outs outside an execution race for the same slots of the shared pool: each worker
   runs exactly once, on a pool thread or on its caller. */
TEST_F(ParallelTasks, RacingHandOutsRunEachWorkerOnce)
{
    Tally tally;
    const int rounds = 200;
    auto racer = [&] {
        t_sysparallel_task *task = sysparallel_task_new(&tally, &tallyWorker, 3);
        // Hands out workers 0 and 1 in each round without waiting for the earlier rounds, so both
        // racers keep meeting slots that are still occupied.
        for (int i = 0; i < rounds; ++i)
            sysparallel_task_signalworkers(task);
        /* The pool is free again once every worker handed out here has run. */
        EXPECT_TRUE(zovtest::eventually([&] { return sysparallel_task_execute(task) == 0; }));
        sysparallel_task_free(task);
    };
    std::thread a(racer), b(racer);
    a.join();
    b.join();
    // Per racer 200 rounds of 2 workers plus one accepted execution of 3, so 403, and 806 for
    // both. Refused executions in the final polling add nothing.
    EXPECT_EQ(tally.calls.load(), 2 * (rounds * 2 + 3));
}

/* A slot whose thread cannot be made gives its worker to the caller, and the execution still
   runs every worker once; the thread is made by a later execution. */
TEST_F(ParallelTasks, AWorkerWhoseThreadCannotBeMadeRunsOnTheCaller)
{
    Record record;
    t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, 4);
    task->priority = 0x20; /* a pool of its own, so no thread exists yet */
    // From here on, making a thread fails with EAGAIN. The call returns the maker it replaces,
    // which is kept so that it can be put back.
    zov::tasks::ThreadMaker previous =
        zov::tasks::setThreadMaker([](void *(*)(void *), void *, t_systhread *) -> long { return EAGAIN; });
    EXPECT_EQ(sysparallel_task_execute(task), 0);
    // Put back straight after the execution, since the second execution below has to be able to
    // make its threads.
    zov::tasks::setThreadMaker(previous);
    EXPECT_EQ(std::set<long>(record.ids.begin(), record.ids.end()), (std::set<long>{0, 1, 2, 3}));
    EXPECT_EQ(record.ids.size(), 4u);
    for (pthread_t thread : record.threads)
        EXPECT_TRUE(pthread_equal(thread, pthread_self()));

    // A fresh record keeps the four runs on the caller out of the count of pool threads that
    // follows.
    Record again;
    sysparallel_task_data(task, &again);
    EXPECT_EQ(sysparallel_task_execute(task), 0);
    long onPoolThreads = 0;
    for (pthread_t thread : again.threads)
        onPoolThreads += pthread_equal(thread, pthread_self()) ? 0 : 1;
    // The earlier failure is not remembered: workers 0 to 2 now have threads and just worker 3
    // remains on the caller.
    EXPECT_EQ(onPoolThreads, 3);
    sysparallel_task_free(task);
}

TEST_F(ParallelTasks, PoolThreadsRunWithDenormalsOff)
{
#if defined(__x86_64__) || defined(__i386__)
    struct Seen {
        std::mutex lock;
        std::vector<unsigned> csr;
    } seen;
    t_sysparallel_task *task = sysparallel_task_new(&seen, [](t_sysparallel_worker *w) -> long {
        auto *s = static_cast<Seen *>(w->data);
        // Of two workers, id 0 is the one on a pool thread. Worker 1 runs on the test's thread,
        // whose control register is not what this case is about.
        if (w->id == 0) {
            std::lock_guard<std::mutex> guard(s->lock);
            s->csr.push_back(_mm_getcsr());
        }
        return 0;
    }, 2);
    ASSERT_EQ(sysparallel_task_execute(task), 0);
    ASSERT_EQ(seen.csr.size(), 1u);
    // Bit 15 (0x8000) flushes denormal results to zero and bit 6 (0x0040) treats denormal inputs
    // as zero. Both must be set, so the masked value is compared with the whole mask and not just
    // with zero.
    const unsigned flushToZeroAndDenormalsAreZero = 0x8040;
    EXPECT_EQ(seen.csr[0] & flushToZeroAndDenormalsAreZero, flushToZeroAndDenormalsAreZero);
    sysparallel_task_free(task);
#else
    GTEST_SKIP() << "denormal control is read from the x86 control register";
#endif
}

TEST_F(ParallelTasks, ProcessorCountFollowsTheAffinity)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &all))
            cpus.push_back(i);
    }
    // The expected number comes from the affinity mask, not from the machine's total, so the case
    // also holds where the process is confined to a few processors.
    EXPECT_EQ(sysparallel_processorcount(), static_cast<long>(cpus.size()));
    for (size_t wanted : {size_t{1}, size_t{2}}) {
        if (cpus.size() < wanted)
            continue;
        long seen = 0, workers = 0;
        // sched_setaffinity with pid 0 changes the calling thread, so a short-lived thread is
        // pinned and the test's own mask stays as it was.
        std::thread pinned([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t i = 0; i < wanted; ++i)
                CPU_SET(cpus[i], &some);
            // A failed ASSERT leaves just this lambda. Both results then stay 0 and the checks
            // after the join fail as well.
            ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
            seen = sysparallel_processorcount();
            Record record;
            // A request of 0 takes the processor count of the creating thread, so a thread pinned
            // to two processors gets two workers.
            t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, 0);
            workers = task->workercount;
            sysparallel_task_free(task);
        });
        pinned.join();
        EXPECT_EQ(seen, static_cast<long>(wanted));
        EXPECT_EQ(workers, static_cast<long>(wanted));
    }
}

TEST_F(ParallelTasks, BenchPrintPostsTheTimesInItsOwnFormat)
{
    Record record;
    t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, 2);
    task->benchmark = 1;
    ASSERT_EQ(sysparallel_task_execute(task), 0);
    EXPECT_GE(task->endtime, task->begintime);
    EXPECT_GT(task->begintime, 0.0);
    // Called to empty the sink, so that the lines read next come from the bench print alone.
    zovtest::consoleTexts();
    sysparallel_task_benchprint(task);
    std::vector<std::string> lines = zovtest::consoleTexts();
    // Three heading lines, the total, one line for each of the two workers and the average: 3 + 1
    // + 2 + 1 = 7.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "SYSPARALLEL BENCH");
    EXPECT_EQ(lines[1], "PROCESSOR COUNT: " + std::to_string(sysparallel_processorcount()));
    EXPECT_EQ(lines[2], "WORKER COUNT: 2");
    const char *prefixes[] = {"TOTAL TASK TIME:  ", "WORKER[0] TIME:  ", "WORKER[1] TIME:  ", "AVERAGE WORKER TIME: "};
    for (int i = 0; i < 4; ++i) {
        const std::string &line = lines[static_cast<size_t>(3 + i)];
        std::string prefix = prefixes[i];
        ASSERT_EQ(line.substr(0, prefix.size()), prefix) << line;
        // The times differ from run to run, so just the first character after the prefix is
        // checked. A digit there also rules out a negative time.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[prefix.size()]))) << line;
    }

    /* A missing record is reported, not read. */
    t_sysparallel_worker *kept = task->workers[1];
    task->workers[1] = nullptr;
    sysparallel_task_benchprint(task);
    lines = zovtest::consoleTexts();
    task->workers[1] = kept;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "error trying to print worker[1]"), lines.end());
    sysparallel_task_free(task);
}

TEST_F(ParallelTasks, TimeAttributesReadWholeMilliseconds)
{
    Record record;
    t_sysparallel_task *task = sysparallel_task_new(&record, &recordWorker, 1);
    // The fractions show that reading cuts and does not round: 1234.75 reads as 1234, where
    // rounding would give 1235, and the worker's 7.9 reads as 7.
    task->begintime = 1234.75;
    task->endtime = 98765.25;
    EXPECT_EQ(object_attr_getlong(task, gensym("begintime")), 1234);
    EXPECT_EQ(object_attr_getlong(task, gensym("endtime")), 98765);
    task->workers[0]->begintime = 7.9;
    EXPECT_EQ(object_attr_getlong(task->workers[0], gensym("begintime")), 7);
    task->workers[0]->id = 0;
    EXPECT_EQ(object_attr_getlong(task->workers[0], gensym("id")), 0);
    // Setting goes the other way: the attribute must write through to the field that the other
    // cases set directly.
    EXPECT_EQ(object_attr_setlong(task, gensym("priority"), 4), 0);
    EXPECT_EQ(task->priority, 4);
    sysparallel_task_free(task);
}

} // namespace

/* The background queue: first come first served on four threads, completions, cancelling,
   joining, purging by object, the purge at "willfree", and termination. */
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "tasks/backgroundtasks.h"
#include "tasks/taskthreads.h"
#include "testatoms.h"
#include "taskstest.h"

namespace {

using zovtest::Gate;
using zovtest::TasksTest;

/* What one request did: whether and where its task and completion ran. */
struct Job {
    Gate *gate = nullptr;            /* held here while running, when given */
    std::atomic<bool> ran{false};
    std::atomic<bool> completed{false};
    std::atomic<bool> completedAfterTask{false};
    std::atomic<long> stateInCompletion{-1};
    pthread_t taskThread{};
    pthread_t completionThread{};
};

// Notes its thread before the gate and sets `ran` after it, so a job held at the gate has started
// but does not count as run.
void jobTask(void *arg1, void *, t_backgroundtask *)
{
    auto *job = static_cast<Job *>(arg1);
    job->taskThread = pthread_self();
    if (job->gate)
        job->gate->pass();
    job->ran.store(true);
}

// `completed` is stored last: a test that sees it true can also read the thread, the state and the
// order recorded before it.
void jobCompletion(void *arg1, void *, t_backgroundtask *request)
{
    auto *job = static_cast<Job *>(arg1);
    job->completionThread = pthread_self();
    job->stateInCompletion.store(std::atomic_ref<long>(request->state).load());
    job->completedAfterTask.store(job->ran.load());
    job->completed.store(true);
}

// The job's address is the request's first argument, which lets a test find the request again with
// backgroundtask_join_object, though a Job is no t_object. The job must outlive its request, since
// a worker writes into it.
t_backgroundtask *queue(Job &job)
{
    t_backgroundtask *request = nullptr;
    EXPECT_EQ(backgroundtask_execute(&job, nullptr, &jobTask, &jobCompletion, &request, 0), 0);
    EXPECT_NE(request, nullptr);
    return request;
}

/* Requests that occupy the free workers (all four unless told) until the gate opens. */
struct Occupied {
    Gate gate;
    Job jobs[BACKGROUNDTASK_THREADS];
    int count;

    // Returns once `count` jobs have reached the gate, each holding one worker. With all workers
    // held, a request queued next stays queued until release().
    explicit Occupied(int workers = BACKGROUNDTASK_THREADS) : count(workers)
    {
        for (int i = 0; i < count; ++i) {
            jobs[i].gate = &gate;
            queue(jobs[i]);
        }
        EXPECT_TRUE(gate.awaitArrivals(count));
    }
    // The gate opens before the joins, or they would wait for jobs that cannot end. The joins
    // matter too: workers use the gate and jobs in this struct, so it must outlive their runs.
    void release()
    {
        gate.open();
        for (int i = 0; i < count; ++i)
            backgroundtask_join_object(reinterpret_cast<t_object *>(&jobs[i]));
    }
};

/* Runs `call` on another thread and returns once that thread sleeps inside it. */
class Blocked {
public:
    // The thread publishes its id before the call, so the constructor can watch it fall asleep. A
    // test then acts on a call known to be waiting, without guessing at a delay.
    explicit Blocked(std::function<void()> call)
        : thread_([this, call] {
              tid_.store(zovtest::threadId());
              call();
              returned_.store(true);
          })
    {
        EXPECT_TRUE(zovtest::eventually([this] { return tid_.load() != 0; }));
        EXPECT_TRUE(zovtest::asleep(tid_.load()));
    }
    // Destroying a std::thread that is still joinable ends the program, so the destructor joins;
    // after an explicit join() it does nothing. Whatever the call waits for must be let go first.
    ~Blocked() { join(); }
    bool returned() const { return returned_.load(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> returned_{false};
    // Declared last so that it is constructed last: the new thread writes `tid_` and `returned_`,
    // and both must exist by then.
    std::thread thread_;
};

class BackgroundTasks : public TasksTest {};

TEST_F(BackgroundTasks, FourRunAtOnceTheFifthWhenAWorkerIsFree)
{
    Occupied busy;
    Job fifth;
    t_backgroundtask *request = queue(fifth);
    EXPECT_EQ(busy.gate.arrived(), BACKGROUNDTASK_THREADS);
    // The fifth job has no gate, so a free worker would simply have run it; that its request is
    // still queued shows the held jobs occupy every worker.
    EXPECT_FALSE(fifth.ran.load());
    EXPECT_EQ(std::atomic_ref<long>(request->state).load(), BACKGROUNDTASK_STATE_QUEUED);
    busy.release();
    backgroundtask_join_object(reinterpret_cast<t_object *>(&fifth));
    EXPECT_TRUE(fifth.ran.load());
    EXPECT_TRUE(fifth.completed.load());
}

TEST_F(BackgroundTasks, CompletionRunsAfterTheTaskOnTheSameWorkerThread)
{
    Job job;
    queue(job);
    backgroundtask_join_object(reinterpret_cast<t_object *>(&job));
    ASSERT_TRUE(job.completed.load());
    EXPECT_TRUE(job.completedAfterTask.load());
    EXPECT_EQ(job.stateInCompletion.load(), BACKGROUNDTASK_STATE_DONE);
    EXPECT_TRUE(pthread_equal(job.taskThread, job.completionThread));
    EXPECT_FALSE(pthread_equal(job.taskThread, pthread_self()));
}

TEST_F(BackgroundTasks, CancellingAQueuedRequestMeansItNeverRuns)
{
    Occupied busy;
    Job waiting;
    t_backgroundtask *request = queue(waiting);
    EXPECT_EQ(backgroundtask_cancel(request), 0);
    busy.release();
    /* Had it stayed queued, this would wait for its run. */
    backgroundtask_join_object(reinterpret_cast<t_object *>(&waiting));
    EXPECT_FALSE(waiting.ran.load());
    EXPECT_FALSE(waiting.completed.load());
    // The request is no longer known, so it gets the answers of one never made: 1 from cancel, -1
    // from join.
    EXPECT_EQ(backgroundtask_cancel(request), 1);
    EXPECT_EQ(backgroundtask_join(request), -1);
}

TEST_F(BackgroundTasks, CancellingARunningRequestAnswersOneAfterItFinished)
{
    Gate gate;
    Job job;
    job.gate = &gate;
    t_backgroundtask *request = queue(job);
    ASSERT_TRUE(gate.awaitArrivals(1));
    std::atomic<bool> finishedWhenAnswered{false};
    long answer = -5;
    // The cancel needs its own thread: it waits for the running job, which waits for the gate this
    // thread opens below. Reading `completed` right after the answer shows that the wait covers
    // the completion too.
    Blocked canceller([&] {
        answer = backgroundtask_cancel(request);
        finishedWhenAnswered.store(job.completed.load());
    });
    EXPECT_FALSE(canceller.returned());
    gate.open();
    canceller.join();
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(finishedWhenAnswered.load());
}

TEST_F(BackgroundTasks, JoinAnswers)
{
    Job done;
    t_backgroundtask *finished = queue(done);
    backgroundtask_join_object(reinterpret_cast<t_object *>(&done));
    ASSERT_TRUE(done.completed.load());
    /* Finished, never made, or null: not known. */
    t_backgroundtask stranger{};
    EXPECT_EQ(backgroundtask_join(finished), -1);
    EXPECT_EQ(backgroundtask_join(&stranger), -1);
    EXPECT_EQ(backgroundtask_join(nullptr), -1);
    EXPECT_EQ(backgroundtask_cancel(&stranger), 1);
    EXPECT_EQ(backgroundtask_cancel(nullptr), -1);

    /* A queued one is waited for through its run. */
    Occupied busy;
    Job queued;
    t_backgroundtask *request = queue(queued);
    long answer = -5;
    // The joiner is asleep before the workers are released, so 0 is the answer to a join begun
    // while the request was still queued.
    Blocked joiner([&] { answer = backgroundtask_join(request); });
    busy.release();
    joiner.join();
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(queued.completed.load());
}

TEST_F(BackgroundTasks, RefusesAMissingTaskFunction)
{
    // A non-null start value, so the null checked below must have been written by the refused
    // call.
    t_backgroundtask *request = reinterpret_cast<t_backgroundtask *>(0x1);
    EXPECT_EQ(backgroundtask_execute(nullptr, nullptr, nullptr, nullptr, &request, 0), -1);
    EXPECT_EQ(request, nullptr);
    EXPECT_EQ(backgroundtask_execute_method(nullptr, gensym("x"), 0, nullptr, nullptr, nullptr, 0, nullptr,
                                            &request, 0),
              -1);
    backgroundtask_purge_object(nullptr);
    backgroundtask_join_object(nullptr);
}

/* An object whose methods record what they got, and can be held at a gate. */
struct Worker {
    t_object ob;
    Gate *gate;
    // The results live outside the object, so a test can still read them after freeing it.
    std::atomic<long> *worked;
    std::atomic<long> *done;
};

// Builds and registers the class on the first call; the static's initialiser runs once, even with
// several threads calling. The unary plus turns each lambda into a plain function pointer for
// asMethod.
t_class *workerClass()
{
    static t_class *c = [] {
        t_class *made = class_new("tasks_test_worker", nullptr, nullptr, sizeof(Worker), nullptr, 0);
        class_addmethod(made, zov::asMethod(+[](Worker *x, t_atom_long v) {
                            if (x->gate)
                                x->gate->pass();
                            x->worked->store(v);
                        }),
                        "work", ATOM_LONG, 0);
        class_addmethod(made, zov::asMethod(+[](Worker *x, t_atom_long v) { x->done->store(v); }), "done", ATOM_LONG,
                        0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

struct WorkerObject {
    std::atomic<long> worked{0};
    std::atomic<long> done{0};
    Worker *x;

    // The pointers are filled in before a test can queue a call that uses them. There is no
    // destructor: the tests free `x` themselves, since the moment of freeing is part of what some
    // of them check.
    explicit WorkerObject(Gate *gate = nullptr)
    {
        x = static_cast<Worker *>(object_alloc(workerClass()));
        x->gate = gate;
        x->worked = &worked;
        x->done = &done;
    }
};

TEST_F(BackgroundTasks, MethodCallsRunOnACopyOfTheirAtoms)
{
    WorkerObject object, completion;
    t_atom work[1] = {zovtest::longAtom(11)};
    t_atom done[1] = {zovtest::longAtom(22)};
    t_backgroundtask *request = nullptr;
    // Holds the request in the queue while the atoms are changed, so a worker reading the caller's
    // arrays would deliver 99 instead of 11 and 22.
    Occupied busy;
    ASSERT_EQ(backgroundtask_execute_method(&object.x->ob, gensym("work"), 1, work, &completion.x->ob, gensym("done"), 1,
                                            done, &request, 0),
              0);
    work[0] = zovtest::longAtom(99);
    done[0] = zovtest::longAtom(99);
    busy.release();
    backgroundtask_join_object(&object.x->ob);
    EXPECT_EQ(object.worked.load(), 11);
    EXPECT_EQ(completion.done.load(), 22);
    EXPECT_EQ(object.done.load(), 0);
    object_free(object.x);
    object_free(completion.x);
}

TEST_F(BackgroundTasks, RequestListFindsTheObjectInAnyRole)
{
    WorkerObject a, b, c;
    Occupied busy;
    t_backgroundtask *asFirstArgument = nullptr, *asMethod = nullptr, *asCompletion = nullptr, *other = nullptr;
    t_atom one[1] = {zovtest::longAtom(1)};
    backgroundtask_execute(a.x, nullptr, [](void *, void *, t_backgroundtask *) {}, nullptr, &asFirstArgument, 0);
    backgroundtask_execute_method(&a.x->ob, gensym("work"), 1, one, nullptr, nullptr, 0, nullptr, &asMethod, 0);
    // Here `a` is only the completion's target and the method runs on `b`. The next request names
    // `b` and `c` alone, so it must be missing from the list.
    backgroundtask_execute_method(&b.x->ob, gensym("work"), 1, one, &a.x->ob, gensym("done"), 1, one, &asCompletion, 0);
    backgroundtask_execute_method(&b.x->ob, gensym("work"), 1, one, &c.x->ob, gensym("done"), 1, one, &other, 0);
    t_linklist *list = backgroundtask_object_requestlist(&a.x->ob);
    ASSERT_NE(list, nullptr);
    std::vector<void *> found;
    for (t_llelem *e = list->head; e; e = e->next)
        found.push_back(e->thing);
    EXPECT_EQ(found, (std::vector<void *>{asFirstArgument, asMethod, asCompletion}));
    object_free(list);
    /* The list did not own the requests: they all still run. */
    busy.release();
    backgroundtask_join_object(&a.x->ob);
    backgroundtask_join_object(&b.x->ob);
    EXPECT_EQ(b.worked.load(), 1);
    EXPECT_EQ(a.done.load(), 1);
    EXPECT_EQ(c.done.load(), 1);
    for (WorkerObject *o : {&a, &b, &c})
        object_free(o->x);
}

TEST_F(BackgroundTasks, PurgeDropsQueuedCallsAndWaitsForRunningOnes)
{
    Gate held;
    WorkerObject running(&held), queued;
    t_atom one[1] = {zovtest::longAtom(1)};
    t_backgroundtask *runningRequest = nullptr;
    backgroundtask_execute_method(&running.x->ob, gensym("work"), 1, one, nullptr, nullptr, 0, nullptr,
                                  &runningRequest, 0);
    ASSERT_TRUE(held.awaitArrivals(1));
    Occupied busy(BACKGROUNDTASK_THREADS - 1); /* the other workers held: the next call stays queued */
    t_backgroundtask *queuedRequest = nullptr;
    backgroundtask_execute_method(&queued.x->ob, gensym("work"), 1, one, nullptr, nullptr, 0, nullptr, &queuedRequest,
                                  0);
    // Purging a request that is only queued drops it without waiting; every worker is held here,
    // so a wait would never end.
    backgroundtask_purge_object(&queued.x->ob);
    // The running call cannot be dropped, so this purge sleeps until the gate opens and the method
    // has stored its 1.
    Blocked purger([&] { backgroundtask_purge_object(&running.x->ob); });
    EXPECT_FALSE(purger.returned());
    held.open();
    purger.join();
    EXPECT_EQ(running.worked.load(), 1);
    busy.release();
    backgroundtask_join_object(&queued.x->ob);
    EXPECT_EQ(queued.worked.load(), 0);
    object_free(running.x);
    object_free(queued.x);
}

TEST_F(BackgroundTasks, NothingRunsForAFreedObject)
{
    Occupied busy;
    WorkerObject target, completion;
    t_atom one[1] = {zovtest::longAtom(7)};
    t_backgroundtask *request = nullptr;
    backgroundtask_execute_method(&target.x->ob, gensym("work"), 1, one, &completion.x->ob, gensym("done"), 1, one,
                                  &request, 0);
    // The freed object is only the completion's target, yet the whole request goes: "work" does
    // not run on the other object either, and join no longer knows the request.
    object_free(completion.x);
    busy.release();
    backgroundtask_join_object(&target.x->ob);
    EXPECT_EQ(target.worked.load(), 0);
    EXPECT_EQ(backgroundtask_join(request), -1);
    object_free(target.x);
}

TEST_F(BackgroundTasks, FreeingAnObjectWaitsForItsRunningCall)
{
    Gate held;
    WorkerObject target(&held);
    t_atom one[1] = {zovtest::longAtom(3)};
    backgroundtask_execute_method(&target.x->ob, gensym("work"), 1, one, nullptr, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_TRUE(held.awaitArrivals(1));
    // object_free has to sleep until the held call ends, because the method still reads the
    // object's fields after the gate to store its 3.
    Blocked freer([&] { object_free(target.x); });
    EXPECT_FALSE(freer.returned());
    held.open();
    freer.join();
    EXPECT_EQ(target.worked.load(), 3);
}

/* An object that frees itself in its own completion, and asks about its own request. */
struct SelfFreeing {
    std::atomic<long> cancelAnswer{-5};
    std::atomic<long> joinAnswer{-5};
    std::atomic<bool> freed{false};
    Worker *x;
};

TEST_F(BackgroundTasks, NoCallWaitsForTheRequestOnItsOwnThread)
{
    SelfFreeing self;
    std::atomic<long> worked{0}, done{0};
    self.x = static_cast<Worker *>(object_alloc(workerClass()));
    self.x->gate = nullptr;
    self.x->worked = &worked;
    self.x->done = &done;
    t_backgroundtask *request = nullptr;
    // The first argument is `self`, so the purge in the completion names the very request it runs
    // in. Waiting for that request here would mean the thread waiting for itself. Join answers 0,
    // not the -1 of an unknown request, because the request has not finished yet.
    ASSERT_EQ(backgroundtask_execute(&self, nullptr, [](void *, void *, t_backgroundtask *) {},
                                     [](void *arg, void *, t_backgroundtask *r) {
                                         auto *s = static_cast<SelfFreeing *>(arg);
                                         s->cancelAnswer.store(backgroundtask_cancel(r));
                                         s->joinAnswer.store(backgroundtask_join(r));
                                         backgroundtask_purge_object(reinterpret_cast<t_object *>(s));
                                         object_free(s->x);
                                         s->freed.store(true);
                                     },
                                     &request, 0),
              0);
    ASSERT_TRUE(zovtest::eventually([&] { return self.freed.load(); }));
    EXPECT_EQ(self.cancelAnswer.load(), 1);
    EXPECT_EQ(self.joinAnswer.load(), 0);
}

TEST_F(BackgroundTasks, CancelJoinPurgeAndFreeRaceTheWorkers)
{
    const int objects = 8, rounds = 40;
    std::vector<std::unique_ptr<WorkerObject>> targets;
    for (int i = 0; i < objects; ++i)
        targets.push_back(std::make_unique<WorkerObject>());
    auto caller = [&](int seed) {
        unsigned state = static_cast<unsigned>(seed);
        t_atom one[1] = {zovtest::longAtom(1)};
        for (int i = 0; i < rounds; ++i) {
            // Gives each caller its own repeatable sequence; unsigned overflow wraps around. From
            // seed 1 the first state is 1103527590: shifted by 8 it is 4310654, and % 8 picks
            // object 6; shifted by 16 it is 16838, and % 4 gives 2, the purge.
            state = state * 1103515245u + 12345u;
            WorkerObject &target = *targets[(state >> 8) % objects];
            t_backgroundtask *request = nullptr;
            backgroundtask_execute_method(&target.x->ob, gensym("work"), 1, one, nullptr, nullptr, 0, nullptr, &request,
                                          0);
            switch ((state >> 16) % 4) {
            // The request may have started, ended or been purged by another caller already, so
            // both 0 and 1 are right; only -1, the answer to null, fails.
            case 0: EXPECT_GE(backgroundtask_cancel(request), 0); break;
            case 1: EXPECT_GE(backgroundtask_join(request), -1); break;
            case 2: backgroundtask_purge_object(&target.x->ob); break;
            default: backgroundtask_join_object(&target.x->ob); break;
            }
        }
    };
    // Three callers share eight objects, so purges and joins also meet requests queued by other
    // threads. The objects are freed only after all three have ended.
    std::thread a(caller, 1), b(caller, 2), c(caller, 3);
    a.join();
    b.join();
    c.join();
    for (auto &t : targets) {
        object_free(t->x);
        /* Freed: nothing of it is queued or running any more. */
        t_linklist *left = backgroundtask_object_requestlist(&t->x->ob);
        EXPECT_EQ(linklist_getsize(left), 0);
        object_free(left);
    }
}

/* Termination ends the queue for the process, so it is shown in a child process. */
TEST_F(BackgroundTasks, TerminateDropsQueuedRequestsAndRefusesNewOnes)
{
    // "threadsafe" starts the test program again for the child instead of only forking, since a
    // fork copies just the calling thread and not the workers. The child therefore starts the
    // layers itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed EXPECTs in the child do not reach the parent, so the checks are gathered in `ok` and
    // passed on as the exit code. Termination gets its own thread because it waits for the held
    // workers. `released` must turn true while the gate is shut: the dropped request's joiner gets
    // 0 although the task never ran. The second terminate only has to return.
    EXPECT_EXIT(
        {
            zov::tasks::startup();
            zov::start_object_system();
            Occupied busy;
            Job queued;
            t_backgroundtask *request = queue(queued);
            long joined = -5;
            Blocked joiner([&] { joined = backgroundtask_join(request); });
            std::thread terminator([] { backgroundtask_terminate(); });
            /* The joiner of a request dropped unrun is let go; only then may the workers,
               which termination waits for, end their held requests. */
            bool released = zovtest::eventually([&] { return joiner.returned(); });
            busy.gate.open();
            terminator.join();
            joiner.join();
            Job late;
            t_backgroundtask *lateRequest = nullptr;
            long refused = backgroundtask_execute(&late, nullptr, &jobTask, nullptr, &lateRequest, 0);
            bool ok = released && joined == 0 && !queued.ran.load() && refused == -1 && lateRequest == nullptr &&
                      backgroundtask_join(request) == -1 && backgroundtask_cancel(request) == 1;
            backgroundtask_terminate();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

/* Threads that cannot be made are reported one by one; the queue works on the rest, and
   without any it refuses requests. Each case starts the queue afresh in a child process. */
TEST_F(BackgroundTasks, WorkerThreadsThatCannotBeMade)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static std::atomic<int> failuresLeft{0};
    struct Case {
        int failing;
        long executeResult;
    };
    // One failure leaves workers to run the request, so execute still answers 0; when every thread
    // fails, nothing could run it and the answer is -1.
    for (Case c : {Case{1, 0}, Case{BACKGROUNDTASK_THREADS, -1}}) {
        // The maker is set and the console cleared before the execute, since that call starts the
        // threads and so prints the messages. Their number must equal the number of failures, so a
        // failed creation is reported once and not retried.
        EXPECT_EXIT(
            {
                failuresLeft.store(c.failing);
                zov::tasks::setThreadMaker([](void *(*fn)(void *), void *arg, t_systhread *thread) -> long {
                    // fetch_sub returns the value before the subtraction: starting from 1, the
                    // first call sees 1 and fails, the next sees 0 and makes a real thread. The
                    // counter is static because this lambda captures nothing.
                    if (failuresLeft.fetch_sub(1) > 0)
                        return EAGAIN;
                    return systhread_create(fn, arg, 0, 0, 0, thread);
                });
                zov::ConsoleSink::instance().clear();
                Job job;
                t_backgroundtask *request = nullptr;
                long result = backgroundtask_execute(&job, nullptr, &jobTask, nullptr, &request, 0);
                bool ran = result == 0 && zovtest::eventually([&] { return job.ran.load(); });
                std::vector<std::string> expected(static_cast<size_t>(c.failing),
                                                  "backgroundtask thread could not be created: " + std::to_string(EAGAIN));
                bool ok = result == c.executeResult && ran == (result == 0) && (result == 0) == (request != nullptr) &&
                          zovtest::consoleTexts() == expected;
                backgroundtask_terminate();
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.failing << " failing";
    }
}

/* The object system's shut-down ends the queue through the tasks layer. */
TEST_F(BackgroundTasks, ObjectSystemShutDownEndsTheQueue)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child calls obex_shutdown and not backgroundtask_terminate, so the refusal of the late
    // request shows that the shut-down reached the queue.
    EXPECT_EXIT(
        {
            zov::tasks::startup();
            zov::start_object_system();
            obex_shutdown();
            Job late;
            t_backgroundtask *request = nullptr;
            long refused = backgroundtask_execute(&late, nullptr, &jobTask, nullptr, &request, 0);
            std::exit(refused == -1 && request == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

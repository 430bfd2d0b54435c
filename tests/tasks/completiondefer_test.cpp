/* Completions run on the worker thread; one that has work for the main thread defers it
   through the main-thread queues, and the call runs when the main thread services them. */
#include <pthread.h>

#include <atomic>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "tasks/backgroundtasks.h"
#include "taskstest.h"
#include "time/deferred.h"
#include "time/mainqueue.h"
#include "time/timestartup.h"
#include "time/timetest.h"

namespace {

/* The object the completion defers to: what the deferred call saw, and where it ran. */
struct Listener {
    t_object ob;
    std::atomic<bool> completed;
    pthread_t completionThread;
    std::atomic<int> deferredRuns;
    pthread_t deferredThread;
    t_symbol *selector;
    t_atom_long value;
};

t_class *listenerClass()
{
    static t_class *c = [] {
        t_class *made = class_new("taskstest_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

void deferredDone(Listener *x, t_symbol *s, short argc, t_atom *argv)
{
    x->deferredThread = pthread_self();
    x->selector = s;
    x->value = argc == 1 ? atom_getlong(argv) : -1;
    x->deferredRuns.fetch_add(1);
}

void task(void *, void *, t_backgroundtask *) {}

void completeOnTheMainThread(void *arg1, void *, t_backgroundtask *)
{
    auto *x = static_cast<Listener *>(arg1);
    x->completionThread = pthread_self();
    t_atom result;
    atom_setlong(&result, 42);
    defer_low(x, zov::asMethod(&deferredDone), gensym("done"), 1, &result);
    x->completed.store(true);
}

class CompletionDefer : public zovtest::TasksTest {
protected:
    static void SetUpTestSuite()
    {
        TasksTest::SetUpTestSuite();
        zov::time::startScheduling();
    }

    void SetUp() override
    {
        TasksTest::SetUp();
        zov::app::setMainThreadWaker(&pump);
    }

    void TearDown() override { zov::app::setMainThreadWaker(nullptr); }

    zovtest::ManualPump pump;
};

TEST_F(CompletionDefer, ACompletionReachesTheMainThreadThroughDeferLow)
{
    auto *x = static_cast<Listener *>(object_alloc(listenerClass()));
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(backgroundtask_execute(x, nullptr, &task, &completeOnTheMainThread, nullptr, 0), 0);
    ASSERT_TRUE(zovtest::eventually([&] { return x->completed.load() && pump.dequeues.load() > 0; }));
    EXPECT_FALSE(pthread_equal(x->completionThread, pthread_self()));
    /* Queued, not run: only the main thread's service runs it. */
    EXPECT_EQ(x->deferredRuns.load(), 0);

    sched_dequeue();
    EXPECT_EQ(x->deferredRuns.load(), 1);
    EXPECT_TRUE(pthread_equal(x->deferredThread, pthread_self()));
    EXPECT_EQ(x->selector, gensym("done"));
    EXPECT_EQ(x->value, 42);
    object_free(x);
}

} // namespace

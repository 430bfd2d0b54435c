/* Spawned tasks: runs timed by the manual clock, the three kinds of result, kills, a lost
   object, a function that frees its own task, and the atoms' copy. */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "object/atomaccessors.h"
#include "object/objects.h"
#include "objects/patcherobjects.h"
#include "objects/objectstest.h"
#include "time/scheduler.h"

namespace {

struct Task {
    std::vector<long> results; /* answered in turn; the last one again once they run out */
    std::vector<double> runs;  /* scheduler time of each run */
    std::vector<std::string> atoms;
    long freed = 0;
    bool freeItself = false;
    t_spawn *task = nullptr;
};

std::vector<const Task *> g_order;

long runTask(t_object *, void *value, long argc, t_atom *argv)
{
    auto *t = static_cast<Task *>(value);
    double now = 0;
    scheduler_gettime(nullptr, &now);
    t->runs.push_back(now);
    g_order.push_back(t);
    std::string text;
    for (long i = 0; i < argc; ++i)
        text += (i ? " " : "") + zovtest::atomLogText(argv[i]);
    t->atoms.push_back(text);
    if (t->freeItself) {
        object_free(t->task);
        return 0;
    }
    const size_t n = t->runs.size() - 1;
    return t->results.empty() ? -1 : t->results[std::min(n, t->results.size() - 1)];
}

void freeTask(t_spawn *, void *value, long, t_atom *) { ++static_cast<Task *>(value)->freed; }

class Spawn : public zovtest::ObjectsTest {
protected:
    t_spawn *start(Task &t, t_object *object = nullptr, long front = 0, long argc = 0, t_atom *argv = nullptr)
    {
        t.task = spawn_new(object, &runTask, &freeTask, &t, argc, argv, front);
        return t.task;
    }
};

TEST_F(Spawn, RunsAgainAfterTheDelayAtOnceOrNever)
{
    Task t;
    t.results = {100, 0, -1};
    ASSERT_NE(start(t), nullptr);
    pumpToIdle();
    EXPECT_EQ(t.runs, std::vector<double>{0});
    pollAt(99);
    pumpToIdle();
    EXPECT_EQ(t.runs.size(), 1u);
    pollAt(100);
    pumpToIdle();
    EXPECT_EQ(t.runs, (std::vector<double>{0, 100, 100}));
    EXPECT_EQ(t.freed, 1);
    pollAt(1000);
    pumpToIdle();
    EXPECT_EQ(t.runs.size(), 3u);
}

TEST_F(Spawn, AKilledTaskStopsAtItsNextRun)
{
    Task t;
    t.results = {100};
    t_spawn *task = start(t);
    pumpToIdle();
    spawn_kill(task);
    EXPECT_EQ(t.freed, 0);
    pollAt(100);
    pumpToIdle();
    EXPECT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.freed, 1);
    spawn_kill(task); // no longer a task: ignored
    spawn_kill(nullptr);
}

TEST_F(Spawn, EndsWhenItsObjectOrFunctionIsMissingOrItFreesItself)
{
    Task none;
    none.task = spawn_new(nullptr, nullptr, &freeTask, &none, 0, nullptr, 0);
    Task self;
    self.freeItself = true;
    start(self);
    // Nothing is made between the object's end and the task's run, so that no new object
    // takes the memory the task remembers.
    Task lost;
    lost.results = {0};
    t_object *object = make("int 1");
    ASSERT_NE(object, nullptr);
    start(lost, object, 1);
    release(object);
    pumpToIdle();
    EXPECT_EQ(lost.runs.size(), 0u);
    EXPECT_EQ(lost.freed, 1);
    EXPECT_EQ(none.freed, 1);
    EXPECT_EQ(self.runs.size(), 1u);
    EXPECT_EQ(self.freed, 1);
}

TEST_F(Spawn, KeepsItsOwnCopyOfTheAtomsAndRunsAtTheFrontWhenAsked)
{
    t_atom atoms[2] = {zov::longAtom(1), zov::symbolAtom(gensym("two"))};
    Task copied, empty, front;
    start(copied, nullptr, 0, 2, atoms);
    start(empty, nullptr, 0, 0, atoms);
    atoms[0] = zov::longAtom(99);
    start(front, nullptr, 1, -5, atoms);
    g_order.clear();
    pumpToIdle();
    EXPECT_EQ(copied.atoms, std::vector<std::string>{"1 two"});
    EXPECT_EQ(empty.atoms, std::vector<std::string>{""});
    EXPECT_EQ(front.atoms, std::vector<std::string>{""});
    // The task queued at the front ran before the two queued before it.
    EXPECT_EQ(g_order, (std::vector<const Task *>{&front, &copied, &empty}));
    EXPECT_EQ(front.freed + copied.freed + empty.freed, 3);
}

} // namespace

/*
 * Runs the patcher's animator against a clock that the tests set by hand, and checks which objects
 * it calls, with what progress, and when it stops. Objects of a class registered here log their
 * calls in vectors owned by the test. The fixture's tick loop stands in for real time: it ticks
 * the animator, then moves the clock, until the animator is no longer armed. Clock and classes are
 * globals, so set-up resets the time and installs the clock before it asks for the animator, and
 * tear-down frees the logged objects before their patcher.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcheranimator.h"
#include "patchertest.h"

namespace {

using namespace zov::patcher;

double g_now = 0;
double fakeNow() { return g_now; }

struct Call {
    void *arg;
    double progress;
    long finished;
};

struct Animated {
    t_object ob;
    std::vector<Call> *calls;
    t_object *animator;
    bool freeOnSecondCall;
};

t_class *g_animated = nullptr;
t_class *g_plain = nullptr;

void animate(Animated *x, void *arg, double progress, long finished)
{
    x->calls->push_back({arg, progress, finished});
    // The push comes first, so the size is already 2 inside the second call. The tasks are
    // cancelled while x still exists, and nothing reads x after object_free; the log survives
    // because it belongs to the test.
    if (x->freeOnSecondCall && x->calls->size() == 2) {
        t_object *a = x->animator;
        jpatcheranimator_canceltasks(a, &x->ob);
        object_free(x);
    }
}

class Animator : public zovtest::PatcherTest {
protected:
    static void SetUpTestSuite()
    {
        PatcherTest::SetUpTestSuite();
        // Class pointers outlive the suite, so the guard keeps a repeated set-up in one process
        // from registering both names twice.
        if (!g_animated) {
            g_animated = class_new("animtest_animated", nullptr, nullptr, sizeof(Animated), nullptr, 0);
            class_addmethod(g_animated, zov::asMethod(&animate), "animate", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), g_animated);
            g_plain = class_new("animtest_plain", nullptr, nullptr, sizeof(t_object), nullptr, 0);
            class_register(gensym("nobox"), g_plain);
        }
    }
    void SetUp() override
    {
        PatcherTest::SetUp();
        g_now = 1000;
        setAnimatorTime(&fakeNow);
        patcher = zovtest::newPatcher();
        animator = jpatcheranimator_get(patcher);
    }
    void TearDown() override
    {
        // Objects freed by their own test have a null slot here; without that they would be freed
        // twice.
        for (Animated *a : made)
            if (a)
                object_free(a);
        object_free(patcher);
        setAnimatorTime(nullptr);
    }
    Animated *newAnimated(std::vector<Call> *calls)
    {
        auto *a = static_cast<Animated *>(object_alloc(g_animated));
        a->calls = calls;
        a->animator = animator;
        made.push_back(a);
        return a;
    }
    /* Ticks every 33 ms while the clock stays set, at most limit times; answers the ticks. */
    int runTicks(int limit = 1000)
    {
        int n = 0;
        // The clock moves after the tick, so a task added just before the loop gets its first call
        // at progress 0.
        while (animatorArmed(animator) && n < limit) {
            animatorTick(animator);
            ++n;
            g_now += 33;
        }
        return n;
    }
    t_jpatcher *patcher = nullptr;
    t_object *animator = nullptr;
    std::vector<Animated *> made;
};

TEST_F(Animator, IsMadeOncePerPatcher)
{
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(jpatcheranimator_get(patcher), animator);
    t_jpatcher *other = zovtest::newPatcher();
    EXPECT_NE(jpatcheranimator_get(other), animator);
    object_free(other);
}

TEST_F(Animator, ServesATaskWithRisingProgressUntilItFinishes)
{
    std::vector<Call> calls;
    Animated *a = newAnimated(&calls);
    int tag = 0;
    jpatcheranimator_addtask(animator, &a->ob, &tag, 500);
    EXPECT_TRUE(animatorArmed(animator));
    const int ticks = runTicks();
    ASSERT_EQ(ticks, static_cast<int>(calls.size()));
    // 0, 33 ... 495 are under 500 ms: sixteen calls in progress, then the finishing one.
    ASSERT_EQ(calls.size(), 17u);
    // Stops before the last call, whose progress is exactly 1 and which is checked apart.
    for (size_t i = 1; i + 1 < calls.size(); ++i) {
        EXPECT_GT(calls[i].progress, calls[i - 1].progress);
        EXPECT_LT(calls[i].progress, 1.0);
        EXPECT_EQ(calls[i].finished, 0);
        EXPECT_EQ(calls[i].arg, &tag);
    }
    // The last tick comes at 528 ms of 500, so the progress is held at 1 and does not read 1.056.
    EXPECT_EQ(calls.back().progress, 1.0);
    EXPECT_EQ(calls.back().finished, 1);
    EXPECT_FALSE(animatorArmed(animator));
    EXPECT_EQ(animatorTaskCount(animator), 0);
}

TEST_F(Animator, ADurationOfZeroOrLessFinishesAtTheFirstTick)
{
    for (double duration : {0.0, -20.0}) {
        std::vector<Call> calls;
        // The object outlives this round's vector, which is harmless only because its task has
        // finished by the end of the round.
        jpatcheranimator_addtask(animator, &newAnimated(&calls)->ob, nullptr, duration);
        runTicks();
        ASSERT_EQ(calls.size(), 1u) << duration;
        EXPECT_EQ(calls[0].progress, 1.0);
        EXPECT_EQ(calls[0].finished, 1);
    }
}

TEST_F(Animator, ASecondTaskJoinsTheRunningClock)
{
    std::vector<Call> first, second;
    jpatcheranimator_addtask(animator, &newAnimated(&first)->ob, nullptr, 200);
    animatorTick(animator);
    g_now += 33;
    jpatcheranimator_addtask(animator, &newAnimated(&second)->ob, nullptr, 200);
    EXPECT_EQ(animatorArmings(animator), 2); // the add and the first tick's re-arm
    animatorTick(animator);
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].progress, 0.0);
    // The loop starts without moving the clock, so both tasks are served at 33 ms twice. Each ends
    // with nine calls: the first finishes at 231 ms, the second one tick later.
    runTicks();
    EXPECT_EQ(first.back().finished, 1);
    EXPECT_EQ(second.back().finished, 1);
    EXPECT_EQ(second.size(), first.size()); // served at every tick from the one it joined
}

TEST_F(Animator, ACancelledTaskIsNeverCalledAgain)
{
    std::vector<Call> kept, cancelled;
    Animated *k = newAnimated(&kept);
    Animated *c = newAnimated(&cancelled);
    jpatcheranimator_addtask(animator, &k->ob, nullptr, 300);
    jpatcheranimator_addtask(animator, &c->ob, nullptr, 300);
    jpatcheranimator_addtask(animator, &c->ob, nullptr, 900);
    animatorTick(animator);
    g_now += 33;
    // Cancelling goes by object, so one call removes both tasks of c, whatever their durations.
    jpatcheranimator_canceltasks(animator, &c->ob);
    runTicks();
    EXPECT_EQ(cancelled.size(), 2u); // the first tick, once per task
    for (const Call &call : cancelled)
        EXPECT_EQ(call.finished, 0);
    EXPECT_EQ(kept.back().finished, 1);
}

TEST_F(Animator, AnObjectFreedDuringItsCallOrBeforeATickIsNotCalled)
{
    std::vector<Call> selfFreeing, freedOutside, other;
    Animated *s = newAnimated(&selfFreeing);
    s->freeOnSecondCall = true;
    // The object frees itself in its second call, so TearDown must not find it.
    made.back() = nullptr;
    Animated *f = newAnimated(&freedOutside);
    made.back() = nullptr;
    jpatcheranimator_addtask(animator, &s->ob, nullptr, 300);
    jpatcheranimator_addtask(animator, &f->ob, nullptr, 300);
    jpatcheranimator_addtask(animator, &newAnimated(&other)->ob, nullptr, 300);
    animatorTick(animator);
    g_now += 33;
    object_free(f); // freed without cancelling its task
    runTicks();
    EXPECT_EQ(selfFreeing.size(), 2u);
    EXPECT_EQ(freedOutside.size(), 1u);
    EXPECT_EQ(other.back().finished, 1);
}

TEST_F(Animator, AnObjectWithoutAnimateIsDroppedWithoutACall)
{
    t_object *plain = static_cast<t_object *>(object_alloc(g_plain));
    jpatcheranimator_addtask(animator, plain, nullptr, 300);
    EXPECT_EQ(animatorTaskCount(animator), 1);
    // The task is accepted when added; the missing method shows at the first tick, which drops it
    // and leaves nothing to re-arm for.
    EXPECT_EQ(runTicks(), 1);
    EXPECT_EQ(animatorTaskCount(animator), 0);
    object_free(plain);
}

} // namespace

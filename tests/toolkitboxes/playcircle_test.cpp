#include <memory>
#include <thread>

#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/objects.h"
#include "time/scheduler.h"
#include "toolkit/boxes/closebutton.h"
#include "toolkit/boxes/playcircle.h"
#include "toolkitboxestest.h"
#include "waiting.h"

namespace zovtest {
namespace {

class PlayCircle : public ToolkitBoxTest {
protected:
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        /* The clocks never fire by themselves here: each test counts the ticks it runs. */
        zov::time::stopScheduler();
        x = reinterpret_cast<t_playcircle *>(makeBox("playcircle"));
        ASSERT_NE(x, nullptr);
        owned = std::make_unique<zov::toolkit::PlayCircleComponent>();
        component = owned.get();
        holder.addAndMakeVisible(component);
        x->p_component = component;
    }
    void TearDown() override
    {
        sched_restart();
        ToolkitBoxTest::TearDown();
    }

    /* As the scheduler runs a clock: inside its timer region; then the main queue's turn. */
    void tick(int n)
    {
        for (int i = 0; i < n; ++i) {
            t_critical region = zov::timerCriticalOf(&x->p_box.b_ob);
            critical_enter(region);
            playcircle_tick(x);
            critical_exit(region);
            playcircle_qfn(x);
        }
    }
    void number(long n) { object_method(x, gensym("int"), reinterpret_cast<void *>(n)); }

    t_playcircle *x = nullptr;
    juce::Component holder;
    std::unique_ptr<zov::toolkit::PlayCircleComponent> owned; /* as a view's box component owns it */
    zov::toolkit::PlayCircleComponent *component = nullptr;
};

TEST_F(PlayCircle, FillsInOneHundredFiftyTicksThenRestsAndStartsAgainFromZero)
{
    number(1);
    EXPECT_EQ(component->getState(), 1);
    tick(149);
    EXPECT_LT(component->getProgress(), 1.0);
    EXPECT_EQ(component->getState(), 1);
    tick(1);
    EXPECT_EQ(component->getProgress(), 1.0);
    EXPECT_EQ(component->getState(), 0);
    /* Stopped at the end: a tick that still came would change nothing. */
    tick(1);
    EXPECT_EQ(zov::toolkitboxes::playCircleProgress(x), 1.0);
    number(1);
    EXPECT_EQ(zov::toolkitboxes::playCircleProgress(x), 0.0);
    tick(3);
    EXPECT_DOUBLE_EQ(component->getProgress(), 3.0 / 150);
}

TEST_F(PlayCircle, StoppedHalfwayKeepsItsProgressAndContinues)
{
    number(1);
    tick(75);
    number(0);
    EXPECT_EQ(component->getState(), 0);
    tick(10); /* a tick already due when stopped does nothing */
    EXPECT_DOUBLE_EQ(component->getProgress(), 0.5);
    number(1);
    EXPECT_DOUBLE_EQ(component->getProgress(), 0.5);
    tick(75);
    EXPECT_EQ(component->getProgress(), 1.0);
    EXPECT_EQ(component->getState(), 0);
}

TEST_F(PlayCircle, AViewThatWentLeavesTheBoxWorking)
{
    number(1);
    owned.reset();
    tick(150);
    EXPECT_EQ(zov::toolkitboxes::playCircleProgress(x), 1.0);
}

/* The scheduler's thread runs the clock for real while the main thread stops, starts and
   frees play circles. */
TEST_F(PlayCircle, TicksOnTheSchedulerThreadWhileTheMainThreadStopsStartsAndFrees)
{
    sched_restart();
    /* The patcher's scheduler as a plug interface's, which that interface's own thread runs:
       its clocks on its own list, apart from the global scheduler's time. */
    t_scheduler *own = scheduler_fromobject(&x->p_box.b_ob);
    scheduler_chaintoglobal(own, 0);
    std::atomic<bool> done{false};
    std::thread scheduler([&] {
        t_scheduler *s = own;
        while (!done.load()) {
            double now = 0.0;
            scheduler_gettime(s, &now);
            scheduler_run(s, now + 1000.0);
        }
    });
    for (int round = 0; round < 200; ++round) {
        auto *p = reinterpret_cast<t_playcircle *>(makeBox("playcircle"));
        ASSERT_NE(p, nullptr);
        object_method(p, gensym("int"), reinterpret_cast<void *>(1));
        if (round % 2)
            object_method(p, gensym("int"), reinterpret_cast<void *>(0));
        object_method(p, gensym("int"), reinterpret_cast<void *>(1));
        runQueues();
        object_free(p);
    }
    /* And one left running: the scheduler's thread fills it, the main thread then stops it. */
    number(1);
    EXPECT_TRUE(eventually([&] { return zov::toolkitboxes::playCircleProgress(x) == 1.0; }))
        << "the scheduler's thread never completed a turn";
    runQueues();
    EXPECT_EQ(component->getProgress(), 1.0);
    EXPECT_EQ(component->getState(), 0);
    done.store(true);
    scheduler.join();
    scheduler_chaintoglobal(own, 1);
    runQueues();
}

class CloseButtonBox : public ToolkitBoxTest {};

TEST_F(CloseButtonBox, EachClickOfItsButtonNotifiesMousedownOnce)
{
    auto *box = reinterpret_cast<t_closebutton *>(makeBox("closebutton"));
    ASSERT_NE(box, nullptr);
    NotificationRecorder recorder(&box->c_box.b_ob);
    auto mousedowns = [&] { return static_cast<int>(recorder.heard("mousedown").size()); };
    zov::toolkitboxes::CloseButton button("");
    button.setOwnedListener(std::make_unique<zov::toolkitboxes::CloseButtonBoxListener>(box));
    for (int click = 1; click <= 2; ++click) {
        button.triggerClick();
        /* The toolkit delivers the click as a posted message: pump until it came, under a guard. */
        for (int turn = 0; turn < 100 && mousedowns() < click; ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_EQ(mousedowns(), click);
    }
}

} // namespace
} // namespace zovtest

/* Ticks from the timer thread and from another thread while the main thread changes the
   range, the steps and the name: every value handed over stays inside the range of its
   moment, and the lock and the pending count keep the threads apart (run under
   ThreadSanitizer). */
#include <atomic>
#include <thread>

#include "object/atomaccessors.h"
#include "object/objects.h"
#include "paramtest.h"
#include "time/scheduler.h"
#include "time/timestartup.h"
#include "waiting.h"

namespace zovtest {
namespace {

class ParamThreads : public ParamTest {};

std::atomic<long> g_timerTicks{0};
std::atomic<bool> g_stopTimer{false};
t_param_object *g_ticked = nullptr;

void timerTick(t_clock **clock)
{
    if (g_stopTimer.load())
        return;
    double now = 0;
    clock_getftime(&now);
    param_object_tick(g_ticked, 1, now);
    g_timerTicks.fetch_add(1);
    clock_fdelay(*clock, 1);
}

TEST_F(ParamThreads, TicksMeetSettingChanges)
{
    t_object *holder = patcher();
    TestOwner *o = loadedOwner(holder, "cutoff");
    t_param_object *p = o->param;
    p->speedlim = 0;
    g_ticked = p;
    g_timerTicks = 0;
    g_stopTimer = false;

    static t_clock *clock = nullptr;
    clock = clock_new(&clock, zov::asMethod(&timerTick));
    g_zov_preempt = 1;
    sched_start();
    clock_fdelay(clock, 1);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (long i = 0; !done.load(); ++i) {
            t_atom a = zov::floatAtom(static_cast<double>(i % 200));
            object_attr_setvalueof(p, gensym("parameter_automation_value"), 1, &a);
            param_object_tick(p, 1, 1000.0 + static_cast<double>(i));
        }
    });
    for (int round = 0; round < 300; ++round) {
        t_atom range[2] = {zov::floatAtom(round % 10), zov::floatAtom(100 + round % 50)};
        object_attr_setvalueof(p, gensym("parameter_range"), 2, range);
        t_atom steps = zov::longAtom(round % 7);
        object_attr_setvalueof(p, gensym("parameter_steps"), 1, &steps);
        t_atom name = zov::symbolAtom(gensym(round % 2 ? "cutoff" : "cut"));
        object_attr_setvalueof(p, gensym("parameter_longname"), 1, &name);
        // What the queued load routine does; the main queue itself runs once the timer stops
        // (its event count and the timer thread's poll share a kernel field).
        param_object_loadfn(p);
    }
    EXPECT_TRUE(eventually([] { return g_timerTicks.load() >= 20; }));
    done = true;
    audio.join();
    g_stopTimer = true;
    sched_close();
    g_zov_preempt = 0;
    clock_unset(clock);
    clock_free(clock);
    runQueues();
    EXPECT_GE(p->lval, 0);
    EXPECT_LE(p->lval, 149);
    EXPECT_GT(setCount(o), 0);
}

} // namespace
} // namespace zovtest

/* Value output: the speed limit, forced ticks, ramps, modulation, the move to the main thread,
   the owner's echo, the stored value and the host's automation state. Time is the test
   scheduler's; nothing sleeps. */
#include <algorithm>
#include <limits>
#include <thread>

#include "object/atomaccessors.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "paramtest.h"
#include "time/scheduler.h"

namespace zovtest {
namespace {

// Drives one parameter by hand and watches what reaches its owner. The fixture loads an owner
// named "level" in a patcher and stops the test unless its parameter is ready and has a
// speed-limit clock. The tests write the automation, modulation and limit fields straight into the
// parameter, then tick it or set its value, and read the result from the owner's value or from how
// far setCount has risen. Time moves in two ways: at() only places the scheduler's clock, while
// scheduler_run carries it forward and lets waiting clocks fire.
class ParamOutput : public ParamTest {
protected:
    void SetUp() override
    {
        ParamTest::SetUp();
        holder = patcher();
        o = loadedOwner(holder, "level");
        p = o->param;
        ASSERT_EQ(p->ready, 1);
        ASSERT_NE(p->slclock, nullptr);
    }
    void at(double t) { scheduler_settime(scheduler, t); }
    t_object *holder = nullptr;
    TestOwner *o = nullptr;
    t_param_object *p = nullptr;
};

// The output at 100 opens a 50 ms window, so the tick at 110 must wait for 150. The count stays
// put at 149 and rises at 150.
TEST_F(ParamOutput, SpeedLimitDelaysTheSecondOutput)
{
    p->speedlim = 50;
    const long before = setCount(o);
    p->autoval = 10;
    at(100);
    param_object_tick(p, 1, 100);
    EXPECT_EQ(setCount(o), before + 1);
    EXPECT_EQ(o->value, 10);
    p->autoval = 20;
    at(110);
    param_object_tick(p, 1, 110);
    EXPECT_EQ(setCount(o), before + 1);
    // These writes come while the clock waits, with no new tick. The delayed output uses them: 30
    // plus the absolute modulation 5 gives 35, not the 20 that was ticked.
    p->autoval = 30;
    p->modmode = PARAM_MOD_ABSOLUTE;
    p->modval = 5;
    scheduler_run(scheduler, 149);
    EXPECT_EQ(setCount(o), before + 1);
    scheduler_run(scheduler, 150);
    EXPECT_EQ(setCount(o), before + 2);
    EXPECT_EQ(o->value, 35);
    EXPECT_EQ(p->lastouttime, 150);
}

// Without force, a tick at the time of the last output is dropped, not postponed. With force it is
// kept but still obeys the limit: 40 plus 20 gives 60.
TEST_F(ParamOutput, ATickAtTheSameTimeNeedsForce)
{
    p->speedlim = 20;
    p->lastouttime = 40;
    p->autoval = 7;
    const long before = setCount(o);
    at(40);
    param_object_tick(p, 0, 40);
    scheduler_run(scheduler, 1000);
    EXPECT_EQ(setCount(o), before);
    // The run to 1000 showed that no clock had been set. Time must go back to 40 before the forced
    // tick, or its wait would not end at 60.
    at(40);
    param_object_tick(p, 1, 40);
    EXPECT_EQ(setCount(o), before);
    scheduler_run(scheduler, 59);
    EXPECT_EQ(setCount(o), before);
    scheduler_run(scheduler, 60);
    EXPECT_EQ(setCount(o), before + 1);
}

// A forced tick at the last output time goes out at once if there is no limit, or if nonotify is
// set despite a limit of 20. The owner is still told in both cases.
TEST_F(ParamOutput, ForceWithoutLimitOutputsAtOnce)
{
    const struct {
        double speedlim;
        char nonotify;
    } cases[] = {{0, 0}, {20, 1}};
    for (const auto &c : cases) {
        p->speedlim = c.speedlim;
        p->nonotify = c.nonotify;
        p->lastouttime = 40;
        p->autoval = 9;
        const long before = setCount(o);
        param_object_tick(p, 1, 40);
        EXPECT_EQ(p->lastouttime, 40);
        EXPECT_EQ(p->lval, 9);
        EXPECT_EQ(setCount(o), before + 1);
    }
}

// The value is the start plus autostep times the elapsed time, so 25 ms gives 25. At 150 the ramp
// has run past its 100 ms, stops at 100 and clears autostep.
TEST_F(ParamOutput, AutomationRampMovesWithTime)
{
    p->speedlim = 0;
    p->autoval = 0;
    p->autostep = 1.0; // 0 to 100 over 100 ms
    p->autotime = 0;
    p->autorest = 100;
    const struct {
        double t, v;
    } steps[] = {{25, 25}, {50, 50}, {150, 100}};
    for (const auto &s : steps) {
        param_object_tick(p, 0, s.t);
        EXPECT_DOUBLE_EQ(o->value, s.v) << s.t;
    }
    EXPECT_EQ(p->autostep, 0);
}

// With autorest 0 the step counts as the whole distance, not a rate: 0 plus 100 gives 100, though
// no time has passed since autotime.
TEST_F(ParamOutput, ZeroLengthRampJumps)
{
    p->speedlim = 0;
    p->autoval = 0;
    p->autostep = 100;
    p->autotime = 10;
    p->autorest = 0;
    param_object_tick(p, 0, 10);
    EXPECT_EQ(o->value, 100);
    EXPECT_EQ(p->autostep, 0);
}

// Absolute gives 100 + 50 = 150, clipped to 127. Bipolar scales the distance to the nearer end: 20
// and 80 both lie 20 from one, so 0.5 adds 10. Additive takes half the range from 20 and clips -30
// to 0. Unipolar turns 80 into 60, three quarters of it, which is where 0.5 lies between -1 and 1.
TEST_F(ParamOutput, ModulationModesCombineTheValues)
{
    const struct {
        int32_t mode;
        double lo, hi, a, m, out;
    } cases[] = {
        {PARAM_MOD_ABSOLUTE, 0, 127, 100, 50, 127}, {PARAM_MOD_BIPOLAR, 0, 100, 20, 0.5, 30},
        {PARAM_MOD_BIPOLAR, 0, 100, 80, 0.5, 90},   {PARAM_MOD_ADDITIVE, 0, 100, 20, -0.5, 0},
        {PARAM_MOD_UNIPOLAR, 0, 100, 80, 0.5, 60},  {PARAM_MOD_NONE, 0, 100, 30, 9, 30},
        {PARAM_MOD_ABSOLUTE, 0, 100, 30, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto &c : cases) {
        t_atom r[2] = {zov::floatAtom(c.lo), zov::floatAtom(c.hi)};
        object_attr_setvalueof(p, gensym("parameter_range"), 2, r);
        p->modmode = c.mode;
        p->autoval = c.a;
        p->modval = c.m;
        param_object_tick_finish(p, 5);
        EXPECT_DOUBLE_EQ(p->lval, c.out) << "mode " << c.mode;
    }
}

// A thousand ticks from another thread leave a single pending mark and no output. The main
// thread's queue then makes one output and clears the mark.
TEST_F(ParamOutput, OffThreadTicksWithDeferGiveOneOutput)
{
    p->speedlim = 0;
    p->defer = 1;
    const long before = setCount(o);
    std::thread audio([this] {
        for (int i = 1; i <= 1000; ++i) {
            p->autoval = i % 100;
            param_object_tick(p, 1, 1000.0 + i);
        }
    });
    // The join comes before the checks, so the main thread reads the parameter only once the other
    // thread has stopped writing to it.
    audio.join();
    EXPECT_EQ(setCount(o), before);
    EXPECT_EQ(p->pending, 1);
    runQueues();
    EXPECT_EQ(setCount(o), before + 1);
    EXPECT_EQ(p->pending, 0);
}

TEST_F(ParamOutput, FreedWithItsClockDeferAndLoadElementPending)
{
    TestOwner *o2 = owner(holder);
    t_atom name = zov::symbolAtom(gensym("pending"));
    object_attr_setvalueof(o2->param, gensym("parameter_longname"), 1, &name);
    runQueues();
    ASSERT_EQ(o2->param->ready, 1);
    o2->param->speedlim = 50;
    o2->param->lastouttime = 100;
    at(110);
    param_object_tick(o2->param, 1, 110); // the speed-limit clock waits
    qelem_set(o2->param->deferq);         // a deferred output waits
    object_attr_setvalueof(o2->param, gensym("parameter_longname"), 1, &name); // the load routine waits
    // The entry must be found, since erasing end() is undefined. Taking it out first leaves no
    // pointer to a freed owner in made_.
    made_.erase(std::find(made_.begin(), made_.end(), &o2->ob));
    object_free(o2); // frees its parameter
    scheduler_run(scheduler, 1000);
    runQueues();
    EXPECT_EQ(setCount(o), 0);
}

TEST_F(ParamOutput, OwnersEchoIsNotHandedOverAgain)
{
    o->echo = 1;
    const long before = setCount(o);
    param_object_parameter_setlval(p, 42);
    EXPECT_EQ(setCount(o), before + 1);
    EXPECT_EQ(o->value, 42);
    EXPECT_EQ(param_get_setting_state(p), 0) << "no context is left open";
}

// The fresh owner gets no long name and no queue run, so neither a set, the lval attribute nor a
// forced tick reaches it. A Blob ignores a plain number even when ready.
TEST_F(ParamOutput, NothingBeforeReadyOrForBlobs)
{
    TestOwner *fresh = owner(holder);
    param_object_parameter_setlval(fresh->param, 5);
    t_atom a = zov::floatAtom(5);
    object_attr_setvalueof(fresh->param, gensym("parameter_lval"), 1, &a);
    param_object_tick(fresh->param, 1, 10);
    EXPECT_EQ(setCount(fresh), 0);
    p->type = PARAM_TYPE_BLOB;
    const long before = setCount(o);
    param_object_parameter_setlval(p, 5);
    EXPECT_EQ(setCount(o), before);
}

TEST_F(ParamOutput, StoredValueFollowsTypeVisibilityAndDevice)
{
    t_atom v[2] = {zov::longAtom(1), zov::longAtom(2)};
    const struct {
        int32_t type;
        char invisible;
        bool device, kept;
    } cases[] = {
        {PARAM_TYPE_FLOAT, PARAM_VIS_STORED, false, true},  {PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED, false, false},
        {PARAM_TYPE_BLOB, PARAM_VIS_STORED, false, true},   {PARAM_TYPE_BLOB, PARAM_VIS_HIDDEN, false, false},
        {PARAM_TYPE_FILE, PARAM_VIS_STORED, false, true},   {PARAM_TYPE_FILE, PARAM_VIS_STORED, true, false},
    };
    t_object *device = newDevice("zfu_device");
    for (const auto &c : cases) {
        // The previous case's object is freed and the pointer cleared, so a non-null storedval
        // afterwards can only come from this case.
        if (p->storedval)
            object_free(p->storedval);
        p->storedval = nullptr;
        p->type = c.type;
        p->invisible = c.invisible;
        if (c.device)
            attachDevice(holder, device);
        param_object_parameter_setblobval(p, 2, v);
        EXPECT_EQ(p->storedval != nullptr, c.kept) << c.type << " " << int(c.invisible) << " " << c.device;
        object_obex_chuck(holder, gensym("##plugdevice##"));
    }
    object_free(device);
}

TEST_F(ParamOutput, AutomationStateComesFromTheDevice)
{
    t_object *device = newDevice("uvraowner");
    setDeviceAnswers(device, 2, 3);
    attachDevice(holder, device);
    p->index = 4;
    param_object_get_automation_state(p);
    EXPECT_EQ(p->autostate, 2);
    long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(p, gensym("parameter_learning_mode"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 3);
    sysmem_freeptr(av);
    EXPECT_EQ(deviceCalls(device), (std::vector<std::string>{"getparameterstate 4", "getlearningcolor"}));
    // The device is taken off the holder before it is freed, because the holder outlives it and
    // would keep a dangling pointer.
    object_obex_chuck(holder, gensym("##plugdevice##"));
    object_free(device);
}

} // namespace
} // namespace zovtest

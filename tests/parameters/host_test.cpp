/* The hub's messages for the host: counts and descriptions by index, automation and modulation
   with ramps advanced by "tick", automapping indices, the device state, and a host driving the
   hub from its own thread while the main thread changes the parameters. */
#include "paramtest.h"
#include "testconsole.h"
#include "waiting.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "data/dictionary.h"
#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "parameters/objectparameter.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "parameters/paramhub.h"

namespace zovtest {
namespace {

class ParamHost : public ParamTest {
protected:
    TestOwner *dial(t_object *holder, const char *name, long type = PARAM_TYPE_FLOAT)
    {
        TestOwner *o = loadedOwner(holder, name);
        object_attr_setlong(o->param, gensym("parameter_type"), type);
        // A speed limit of 0 keeps updates from being held back, so tests can count the values an
        // owner receives.
        o->param->speedlim = 0;
        return o;
    }
    static t_param_hub *hubOf(t_object *holder)
    {
        return reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(holder, 0));
    }
    // Swap puts in place what gather collected, so the order matters. Until both have run, a new
    // parameter has no index the tests can use.
    static void gatherAndSwap(t_param_hub *hub)
    {
        object_method(hub, gensym("gather"), reinterpret_cast<void *>(0));
        object_method(hub, gensym("swap"));
    }
    // Indices and numbers travel as pointer-sized arguments, and results come back through the
    // pointers passed in. The return value is the method's status, 0 or -1 where a test checks for
    // failure, or a plain number such as the device state.
    static long call(t_param_hub *hub, const char *m, void *a = nullptr, void *b = nullptr, void *c = nullptr)
    {
        return reinterpret_cast<long>(object_method(hub, gensym(m), a, b, c));
    }
    static long setAutomation(t_param_hub *hub, long index, double v, double time, double ramp)
    {
        return param_hub_set_automation_value(hub, index, v, time, ramp, 0);
    }
};

TEST_F(ParamHost, CountsAndDescriptionsByIndex)
{
    t_object *holder = patcher();
    TestOwner *e = dial(holder, "choice", PARAM_TYPE_ENUM);
    long ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, "a b c d");
    // Four names give the enum the value range 0 to 3, which the range check below expects. The
    // parsed atoms were allocated by atom_setparse and are freed here.
    object_attr_setvalueof(e->param, gensym("parameter_enum"), ac, av);
    sysmem_freeptr(av);
    TestOwner *i = dial(holder, "count", PARAM_TYPE_INT);
    t_param_hub *hub = hubOf(holder);
    long count = 99;
    call(hub, "getparamcount", &count);
    // Not yet gathered is reported as -1, which a host can tell apart from a set of 0 parameters.
    EXPECT_EQ(count, -1); // the parameters arrived before any gather
    gatherAndSwap(hub);
    call(hub, "getparamcount", &count);
    EXPECT_EQ(count, 2);

    // The indices are read from the parameters, so the checks below do not depend on the order
    // gather gave them.
    const long ei = static_cast<long>(e->param->index), ii = static_cast<long>(i->param->index);
    float lo = -1, hi = -1;
    EXPECT_EQ(call(hub, "getparamvaluerange", reinterpret_cast<void *>(ei), &lo, &hi), 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3);
    int32_t mode = -1;
    object_attr_setlong(i->param, gensym("parameter_modmode"), PARAM_MOD_BIPOLAR);
    call(hub, "getparammodmode", reinterpret_cast<void *>(ii), &mode);
    // This int parameter reports 0 when set to Bipolar, but 4 when set to Absolute. Starting from
    // -1 shows that the 0 was really written.
    EXPECT_EQ(mode, 0);
    object_attr_setlong(i->param, gensym("parameter_modmode"), PARAM_MOD_ABSOLUTE);
    call(hub, "getparammodmode", reinterpret_cast<void *>(ii), &mode);
    EXPECT_EQ(mode, 4);
    const char *name = nullptr;
    EXPECT_EQ(call(hub, "getparamname", reinterpret_cast<void *>(ii), &name), 0);
    EXPECT_STREQ(name, "count");

    // Bad indices fail and clear what they would have written.
    for (long bad : {-1L, 2L, 1L << 62}) {
        // With two parameters the valid indices are 0 and 1, so 2 is the first one past the end.
        // 1L << 62 has only zeros in its low 32 bits, so a hub that cut the index to 32 bits would
        // take it for 0 and wrongly succeed. The 7 must be overwritten with -1.
        int32_t type = 7;
        EXPECT_EQ(call(hub, "getparamtype", reinterpret_cast<void *>(bad), &type), -1) << bad;
        EXPECT_EQ(type, -1);
        name = "x";
        EXPECT_EQ(call(hub, "getparamname", reinterpret_cast<void *>(bad), &name), -1);
        EXPECT_EQ(name, nullptr);
    }
    float v = 0;
    int32_t flag = 0;
    param_object_parameter_setlval(i->param, 5);
    EXPECT_EQ(call(hub, "getparamdefault", reinterpret_cast<void *>(ii), &v, &flag), 0);
    EXPECT_EQ(flag, 1);
}

TEST_F(ParamHost, RampsAdvanceOncePerTick)
{
    t_object *holder = patcher();
    TestOwner *o = dial(holder, "level");
    t_param_hub *hub = hubOf(holder);
    gatherAndSwap(hub);
    // The value and the automation value both start at 10, so the ramp has a known origin: going
    // to 20 over 100 gives a step of (20 - 10) / 100 = 0.1.
    param_object_parameter_setlval(o->param, 10);
    o->param->autoval = 10;
    scheduler_settime(scheduler, 0);
    EXPECT_EQ(setAutomation(hub, 0, 20, 0, 100), 0);
    EXPECT_DOUBLE_EQ(o->param->autostep, 0.1);
    EXPECT_EQ(setAutomation(hub, 0, 20, 0, 100), 0); // one record for both
    const long before = setCount(o);
    scheduler_settime(scheduler, 50);
    param_hub_tick(hub);
    // Two identical sets followed by one tick deliver one value. At time 50 the ramp is about half
    // done, so the value must lie strictly between 10 and 20.
    EXPECT_EQ(setCount(o), before + 1);
    EXPECT_GT(o->value, 10);
    EXPECT_LT(o->value, 20);
    scheduler_settime(scheduler, 200);
    param_hub_tick(hub);
    // At time 200 the ramp's 100 are long used up. The value must stop at the target 20 and not
    // run on at 0.1 per unit of time.
    EXPECT_DOUBLE_EQ(o->value, 20);
    // Nothing pending once the ramp is used up.
    const long after = setCount(o);
    scheduler_settime(scheduler, 300);
    param_hub_tick(hub);
    EXPECT_EQ(setCount(o), after);

    // A value for a past time waits for the next tick.
    setAutomation(hub, 0, 50, 100, 0);
    EXPECT_DOUBLE_EQ(o->value, 20);
    param_hub_tick(hub);
    EXPECT_DOUBLE_EQ(o->value, 50);
    // Non-finite values are dropped.
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        setAutomation(hub, 0, bad, 300, 0);
        param_hub_set_modulation_value(hub, 0, bad, 300, 0, 0);
        // The tick matters here: a bad value that had been queued instead of dropped would only
        // show once it is handed over.
        param_hub_tick(hub);
        EXPECT_DOUBLE_EQ(o->value, 50);
    }
}

TEST_F(ParamHost, RestoreWindowTakesAutomationOnly)
{
    t_object *holder = patcher();
    TestOwner *o = dial(holder, "level");
    t_param_hub *hub = hubOf(holder);
    gatherAndSwap(hub);
    param_object_parameter_setlval(o->param, 10);
    call(hub, "beginrestore");
    param_hub_set_modulation_value(hub, 0, 5, 0, 0, 0);
    // Modulation sent during a restore leaves modval untouched at 0. Automation is taken but held
    // back: the owner keeps 10 until "endrestore", which delivers 30 without a tick.
    EXPECT_EQ(o->param->modval, 0);
    setAutomation(hub, 0, 30, 0, 0);
    EXPECT_EQ(o->value, 10);
    call(hub, "endrestore");
    EXPECT_EQ(o->value, 30);
}

TEST_F(ParamHost, AutomappingAndDeviceState)
{
    t_object *holder = patcher();
    TestOwner *a = dial(holder, "a");
    TestOwner *b = dial(holder, "b");
    TestOwner *c = dial(holder, "c");
    t_param_hub *hub = hubOf(holder);
    gatherAndSwap(hub);
    (void)a;
    (void)b;
    // c was made third and so has index 2. Its mapping index of 6 is a separate number, and the
    // query below translates from one to the other.
    c->param->mapping_index = 6;
    int32_t out[3] = {0, 0, 0};
    // Asks about three mapping indices from 5 on, that is 5, 6 and 7. Only 6 is taken, so slot 6 -
    // 5 = 1 receives parameter index 2 and the others receive -1. The array starts at zeros
    // because 0 would be a valid index and must not be left behind.
    object_method(hub, gensym("getautomappingindices"), reinterpret_cast<void *>(5), reinterpret_cast<void *>(3),
                  reinterpret_cast<void *>(static_cast<intptr_t>(-1)), out);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], -1);
    long exists = 0;
    call(hub, "automappingindexexists", reinterpret_cast<void *>(6), &exists);
    EXPECT_EQ(exists, 1);

    // A device state that does not change tells nobody.
    EXPECT_EQ(call(hub, "devicestate", reinterpret_cast<void *>(4), reinterpret_cast<void *>(1)), 0);
    EXPECT_EQ(call(hub, "getdevicestate"), 4);
    EXPECT_EQ(call(hub, "devicestate", reinterpret_cast<void *>(4), reinterpret_cast<void *>(1)), 0);
    EXPECT_EQ(call(hub, "getdevicestate"), 4);
    // The last argument turns the state on or off: 4 with 1 gave 4, and 4 with 0 brings it back to
    // 0.
    call(hub, "devicestate", reinterpret_cast<void *>(4), reinterpret_cast<void *>(0));
    EXPECT_EQ(call(hub, "getdevicestate"), 0);
}

TEST_F(ParamHost, HostThreadTicksWhileMainThreadChanges)
{
    t_object *holder = patcher();
    std::vector<TestOwner *> owners;
    for (int i = 0; i < 4; ++i)
        owners.push_back(dial(holder, ("p" + std::to_string(i)).c_str()));
    t_param_hub *hub = hubOf(holder);
    gatherAndSwap(hub);
    std::atomic<bool> stop{false};
    std::atomic<long> ticks{0};
    std::thread host([&] {
        for (long n = 0; n < 2000 && !stop.load(); ++n) {
            // Cycles through the four indices with values from 0 to 126, so some exceed the upper
            // limit of 100 that the main thread starts with.
            param_hub_set_automation_value(hub, n % 4, static_cast<double>(n % 127), 0, 10, 0);
            param_hub_tick(hub);
            ticks.fetch_add(1);
        }
    });
    for (int round = 0; round < 50; ++round) {
        object_attr_setlong(owners[round % 4]->param, gensym("parameter_order"), round % 7);
        // The upper limit grows from 100 to 149 over the 50 rounds, which is where the bound of
        // 149 below comes from. The temporary vector lives until the call has returned.
        object_attr_setvalueof(owners[round % 4]->param, gensym("parameter_range"), 2,
                               std::vector<t_atom>{zov::longAtom(0), zov::longAtom(100 + round)}.data());
    }
    // The join lets the host finish its 2000 rounds, so the count can be exact and the parameters
    // are read with no other thread running.
    host.join();
    stop = true;
    EXPECT_EQ(ticks.load(), 2000);
    // The values the host sent are within the ranges the main thread left.
    for (TestOwner *o : owners) {
        EXPECT_GE(o->param->lval, 0);
        EXPECT_LE(o->param->lval, 149);
    }
}

/* A hub whose patcher carries a host interface (its "plugcontext" 1) and a host device. */
class ParamHostDevice : public ParamHost {
protected:
    void SetUp() override
    {
        ParamHost::SetUp();
        holder = patcher();
        interface = newInterface();
        output = newDevice("zovtest_automationoutput");
        buffer = newDevice("zovtest_audiobuffer");
        device = newDevice("zfu_device");
        for (t_object *o : {interface, output, buffer, device})
            made_.insert(made_.begin(), o); // freed after the owners
        // The hub gets to the output and the buffer through the interface, so the interface is the
        // one object stored in the patcher.
        setHostOutput(interface, output, buffer);
        // An answer of 1 means the output took the record; 0 means it was full.
        setWriteAnswer(output, 1);
        // OBJ_FLAG_REF stores a plain reference, so the patcher does not free the interface, which
        // is already listed in made_.
        object_obex_storeflags(holder, gensym("##pluginterface##"), interface, OBJ_FLAG_REF);
        attachDevice(holder, device);
    }
    t_object *holder = nullptr, *interface = nullptr, *output = nullptr, *buffer = nullptr, *device = nullptr;
};

TEST_F(ParamHostDevice, AutomationRecordsReachTheOutput)
{
    TestOwner *o = dial(holder, "level");
    t_param_hub *hub = hubOf(holder);
    ASSERT_NE(hub, nullptr);
    gatherAndSwap(hub);
    setSchedTime(buffer, 250);
    // 33 differs from the 12 written below, which shows that the record carries the value passed
    // in and not the parameter's stored one.
    o->param->autoval = 33;
    const struct {
        long answer;
        t_object *buffer;
        long result;
        const char *written;
    } cases[] = {
        {1, buffer, 0, "write 1 1 250 0 12 0 0"},
        {0, buffer, -1, "write 1 1 250 0 12 0 0"}, // full: the value is dropped with a line
        {1, nullptr, 0, "write 1 1 0 0 12 0 0"},   // no audio buffer: time 0
    };
    for (const auto &c : cases) {
        setWriteAnswer(output, c.answer);
        setHostOutput(interface, output, c.buffer);
        // Console lines accumulate over the cases, so only those added after this point are
        // searched for the message.
        const size_t lines = consoleTexts().size();
        EXPECT_EQ(param_hub_write_param_automation(hub, 0, 12), c.result);
        ASSERT_FALSE(deviceCalls(output).empty());
        EXPECT_EQ(deviceCalls(output).back(), c.written);
        const std::vector<std::string> said = consoleTexts();
        EXPECT_EQ(std::count(said.begin() + static_cast<long>(lines), said.end(),
                             "create_param_automation: parambuffer is full!"),
                  c.answer ? 0 : 1);
    }
    // The parameter's own change writes its automation value; one from a tick does not.
    setWriteAnswer(output, 1);
    // The last case left the interface without a buffer, which would make the time 0 in place of
    // 250.
    setHostOutput(interface, output, buffer);
    t_atom v = zov::floatAtom(40);
    object_attr_setvalueof(o->param, gensym("parameter_lval"), 1, &v);
    EXPECT_EQ(deviceCalls(output).back(), "write 1 1 250 0 " + num(o->param->autoval) + " 0 0");
    // A value that came from the host must add no record, or the host would get its own automation
    // back.
    const size_t writes = deviceCalls(output).size();
    param_hub_set_automation_value(hub, 0, 50, 0, 0, 0);
    EXPECT_EQ(deviceCalls(output).size(), writes);
    // Gestures inside a host-sequencer device write the gesture index.
    object_method(hub, gensym("begingesture"));
    // 999999 stands where a parameter's index would be, and the value after it is 1 for the start
    // of a gesture and 0 for its end.
    EXPECT_EQ(deviceCalls(output).back(), "write 1 1 250 999999 1 0 0");
    object_method(hub, gensym("endgesture"));
    EXPECT_EQ(deviceCalls(output).back(), "write 1 1 250 999999 0 0 0");
}

TEST_F(ParamHostDevice, SwapGathersAutomationStatesLater)
{
    dial(holder, "a");
    dial(holder, "b");
    t_param_hub *hub = hubOf(holder);
    setDeviceAnswers(device, 5, 0);
    gatherAndSwap(hub);
    // Drops the calls logged so far and then zeroes the states, so a 5 seen later can only come
    // from the second gather and swap or the queue run after it.
    deviceCalls(device).clear();
    for (long i = 0; i < 2; ++i)
        param_hub_parameter_at(hub, i)->autostate = 0;
    gatherAndSwap(hub);
    EXPECT_EQ(param_hub_parameter_at(hub, 0)->autostate, 0); // queued, not yet asked
    runQueues();
    // One run of the queues asks the device once for each index, in index order.
    EXPECT_EQ(deviceCalls(device), (std::vector<std::string>{"getparameterstate 0", "getparameterstate 1"}));
    for (long i = 0; i < 2; ++i)
        EXPECT_EQ(param_hub_parameter_at(hub, i)->autostate, 5);
}

TEST_F(ParamHostDevice, BoxClickedClearsTheSelectionAndSelectsTheDevice)
{
    TestOwner *o = dial(holder, "a");
    t_param_hub *hub = hubOf(holder);
    gatherAndSwap(hub);
    object_method(hub, gensym("wantsfocus"), o->param);
    EXPECT_EQ(o->param->focus, 1);
    object_method(hub, gensym("boxclicked"), nullptr);
    // Passing null as the clicked box takes the focus away from the parameter that had it, and the
    // device is told last.
    EXPECT_EQ(o->param->focus, 0);
    ASSERT_FALSE(deviceCalls(device).empty());
    EXPECT_EQ(deviceCalls(device).back(), "deviceselected");
}

/* The host sets, reads and ticks by index on its own thread while the main thread adds
   parameters, swaps sets, frees parameters (and prunes them) and restores values: no freed
   parameter or set is reached, and what the host and the restores sent arrives. */
TEST_F(ParamHost, HostThreadMeetsAddRemoveSwapAndRestore)
{
    t_object *holder = patcher();
    std::vector<TestOwner *> stable;
    for (int i = 0; i < 4; ++i)
        stable.push_back(dial(holder, ("s" + std::to_string(i)).c_str()));
    t_param_hub *hub = hubOf(holder);
    gatherAndSwap(hub);
    // Restores go by name, so the dictionary covers the four lasting parameters and has no entry
    // for the extra ones.
    t_dictionary *values = dictionary_new();
    for (int i = 0; i < 4; ++i)
        dictionary_appendfloat(values, gensym(("s" + std::to_string(i)).c_str()), 42);

    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::thread host([&] {
        for (long n = 0; !stop.load(); ++n) {
            long count = 0;
            // The count can be out of date by the time the calls below run, since the main thread
            // swaps sets meanwhile. An index that has just vanished must simply fail.
            call(hub, "getparamcount", &count);
            for (long i = 0; i <= count; ++i) { // one past the end as well
                // Odd indices ramp over 5 and even ones jump, so both kinds of pending value are
                // in play when sets change.
                param_hub_set_automation_value(hub, i, static_cast<double>(n % 100), 0, i % 2 ? 5 : 0, 0);
                float v = 0;
                call(hub, "getparamvalue", reinterpret_cast<void *>(i), &v);
                const char *name = nullptr;
                call(hub, "getparamname", reinterpret_cast<void *>(i), &name);
            }
            param_hub_tick(hub);
            rounds.fetch_add(1);
        }
    });
    auto hostMoves = [&] {
        // Waits for two more finished rounds, because the first may have begun before this call.
        // If 7 are done, round 8 may be under way already, but round 9 starts afterwards and so
        // sees what the main thread just did.
        const long seen = rounds.load();
        return eventually([&] { return rounds.load() > seen + 1; });
    };
    for (int round = 0; round < 40; ++round) {
        TestOwner *extra = newOwner(holder);
        t_atom a = zov::symbolAtom(gensym(("extra" + std::to_string(round)).c_str()));
        eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 0, 0, nullptr);
        object_attr_setvalueof(extra->param, gensym("parameter_longname"), 1, &a);
        eventcontext_end();
        param_object_loadfn(extra->param);
        extra->param->speedlim = 0;
        gatherAndSwap(hub); // the extra gets an index the host takes up
        ASSERT_TRUE(hostMoves());
        object_method(hub, gensym("restoreparamsfromdictionary"), values);
        object_free(&extra->ob); // its parameter turns bogus, then goes
        // No swap has followed the free, so these host rounds run over a set that was gathered
        // while the extra parameter was alive.
        ASSERT_TRUE(hostMoves());
        if (round % 4 == 0)
            gatherAndSwap(hub);
    }
    // This host loop has no limit of its own, so the flag must be set before the join or the join
    // would never return.
    stop = true;
    host.join();
    object_free(values);

    // Forty extras have come and gone. The final gather must leave the four lasting parameters at
    // indices 0 to 3 in the order they were made.
    gatherAndSwap(hub);
    long count = 0;
    call(hub, "getparamcount", &count);
    ASSERT_EQ(count, 4);
    for (long i = 0; i < 4; ++i) {
        const char *name = nullptr;
        ASSERT_EQ(call(hub, "getparamname", reinterpret_cast<void *>(i), &name), 0);
        EXPECT_EQ(std::string(name), "s" + std::to_string(i));
        // How many values arrived depends on how the threads interleaved, so the check asks only
        // that some did.
        EXPECT_GT(setCount(stable[static_cast<size_t>(i)]), 0);
    }
    // With the host gone, a restore reaches every owner.
    t_dictionary *last = dictionary_new();
    for (int i = 0; i < 4; ++i)
        dictionary_appendfloat(last, gensym(("s" + std::to_string(i)).c_str()), 17);
    // 17 differs from the 42 restored earlier, so an owner that missed this restore would not pass
    // on the old value.
    object_method(hub, gensym("restoreparamsfromdictionary"), last);
    object_free(last);
    for (TestOwner *o : stable)
        EXPECT_DOUBLE_EQ(o->value, 17);
}

} // namespace
} // namespace zovtest

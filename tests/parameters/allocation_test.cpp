/* The output path allocates nothing: 100,000 ticks with automation and Bipolar modulation
   ramps, each handing a value to the owner; nor do values a host sets by index outside a
   restore, between values the owner sets through the object interface, nor the hub's ticks
   that hand them over. */
#include <cstddef>

#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "parameters/objectparameter.h"
#include "parameters/paramhub.h"
#include "paramtest.h"

#include "allocationcount.h"

namespace zovtest {
namespace {

class ParamAllocation : public ParamTest {};

TEST_F(ParamAllocation, TicksWithOutputsAllocateNothing)
{
    TestOwner *o = loadedOwner(patcher(), "sweep");
    t_param_object *p = o->param;
    p->speedlim = 0;
    t_atom mode = zov::longAtom(PARAM_MOD_BIPOLAR);
    object_attr_setvalueof(p, gensym("parameter_modmode"), 1, &mode);
    const long before = setCount(o);
    param_object_tick(p, 1, 1); // anything made once on first use is made here
    t_counting = true;
    t_allocations = 0;
    for (long i = 0; i < 100000; ++i) {
        const double now = 2.0 + static_cast<double>(i);
        if (i % 100 == 0) {
            p->autostep = 0.5;
            p->autotime = now - 1;
            p->autorest = 100;
            p->modstep = 0.01;
            p->modtime = now - 1;
            p->modrest = 100;
        }
        param_object_tick(p, 0, now);
    }
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    EXPECT_EQ(setCount(o), before + 1 + 100000);
}

TEST_F(ParamAllocation, HostSetsAllocateNothing)
{
    t_object *holder = patcher();
    TestOwner *o = loadedOwner(holder, "level");
    object_attr_setlong(o->param, gensym("parameter_type"), PARAM_TYPE_FLOAT);
    o->param->speedlim = 0;
    auto *hub = reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(holder, 0));
    ASSERT_NE(hub, nullptr);
    object_method(hub, gensym("gather"), nullptr);
    object_method(hub, gensym("swap"));
    ASSERT_EQ(o->param->index, 0);
    // Whatever is made once on first use is made here.
    param_hub_set_automation_value(hub, 0, 1, 0, 0, 0);
    param_hub_tick(hub);
    const long before = setCount(o);
    long allocations = 0;
    for (long i = 0; i < 10000; ++i) {
        const double v = static_cast<double>(i % 100);
        const double now = static_cast<double>(i + 1);
        scheduler_settime(scheduler, now);
        if (i % 2) {
            t_allocations = 0;
            t_counting = true;
            param_hub_set_automation_value(hub, 0, v, now, 0, 0);
            t_counting = false;
            allocations += t_allocations;
        } else {
            // Not counted: reading the value back, mode 1 calls the owner's own getter, which
            // allocates its atoms.
            double norm = 0, real = v;
            object_parameter_value_set(&o->ob, 1, &norm, &real, 0);
        }
        // A tick may run on the host's thread as well: counted once its lists have grown.
        if (i % 100 == 99) {
            t_allocations = 0;
            t_counting = true;
            param_hub_tick(hub);
            t_counting = false;
            allocations += t_allocations;
        }
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(setCount(o) - before, 9000) << "the values reach the owner";
}

} // namespace
} // namespace zovtest

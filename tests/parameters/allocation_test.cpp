/* The output path allocates nothing: 100,000 ticks with automation and Bipolar modulation
   ramps, each handing a value to the owner. */
#include <cstddef>

#include "object/atomaccessors.h"
#include "object/objects.h"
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

} // namespace
} // namespace zovtest

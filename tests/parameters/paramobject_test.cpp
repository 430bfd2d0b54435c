#include "paramtest.h"

#include "object/atomaccessors.h"
#include "object/objects.h"

namespace zovtest {
namespace {

class ParamObject : public ParamTest {};

TEST_F(ParamObject, NewParameterHasDefaults)
{
    TestOwner *o = newOwner(nullptr);
    made_.push_back(&o->ob);
    t_param_object *p = o->param;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, PARAM_TYPE_FLOAT);
    EXPECT_EQ(p->mmin, 0);
    EXPECT_EQ(p->mmax, 127);
    EXPECT_EQ(p->unitstyle, PARAM_UNIT_NATIVE);
    EXPECT_EQ(p->exponent, 1.0);
    EXPECT_EQ(p->steps, 0);
    EXPECT_EQ(p->speedlim, 1.0);
    EXPECT_EQ(p->index, -1);
    EXPECT_STREQ(p->longname->s_name, "");
    EXPECT_EQ(p->ready, 0);
}

} // namespace
} // namespace zovtest

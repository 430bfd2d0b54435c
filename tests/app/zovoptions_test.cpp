#include <gtest/gtest.h>

#include <vector>

#include "app/zovobject.h"
#include "kernel/appservices.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "objects/objectsseams.h"
#include "testatoms.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::symbolAtom;

void setoption(std::vector<t_atom> atoms)
{
    typedmess(zov::app::zovObject(), gensym("setoption"), static_cast<short>(atoms.size()),
              atoms.empty() ? nullptr : atoms.data());
}

/* "setoption" keeps every option by name for the layers that read it, whether or not this
   program knows the name. */
TEST(ZovOptions, SetoptionKeepsEachOptionByNameForItsReaders)
{
    t_symbol *noClose = gensym("cantclosetoplevelpatchers");
    setoption({symbolAtom("cantclosetoplevelpatchers"), longAtom(1)});
    EXPECT_EQ(zov::app::applicationOption(noClose), 1);
    setoption({symbolAtom("zovoptions_test_unknown"), floatAtom(3.7)});
    EXPECT_EQ(zov::app::applicationOption(gensym("zovoptions_test_unknown")), 3);

    // Forms without a name and a value change nothing.
    setoption({symbolAtom("cantclosetoplevelpatchers")});
    setoption({longAtom(0), longAtom(0)});
    setoption({});
    EXPECT_EQ(zov::app::applicationOption(noClose), 1);
    setoption({symbolAtom("cantclosetoplevelpatchers"), longAtom(0)});
    EXPECT_EQ(zov::app::applicationOption(noClose), 0);
}

/* The loadbang object reads its switch from the option, as a one-byte flag. */
TEST(ZovOptions, NoLoadbangDisableReachesTheLoadbangObjects)
{
    struct Case {
        t_atom_long value;
        long flag;
    };
    for (Case c : {Case{1, 1}, Case{0, 0}, Case{256, 0}, Case{257, 1}}) {
        setoption({symbolAtom("noloadbangdisable"), longAtom(c.value)});
        EXPECT_EQ(zov::objects::objectsSeams().noLoadbangDisable(), c.flag) << c.value;
    }
    setoption({symbolAtom("noloadbangdisable"), longAtom(0)});
}

} // namespace

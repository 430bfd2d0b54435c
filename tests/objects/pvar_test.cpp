/* pvar: arguments, following a name through loads, renames and new bearers, mirroring
   outlets, descriptions, and freeing in every order. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/appservices.h"
#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "objects/patcherobjects.h"
#include "patcher/patcher.h"
#include "patcherobjectstest.h"

namespace {

using zovtest::BoxText;
using Strings = std::vector<std::string>;

std::vector<std::string> consoleTexts()
{
    std::vector<std::string> lines;
    for (const zov::ConsoleLine &line : zov::ConsoleSink::instance().take().lines)
        lines.push_back(line.text);
    return lines;
}

class Pvar : public zovtest::PatcherObjectsTest {
protected:
    void SetUp() override
    {
        PatcherObjectsTest::SetUp();
        zov::ConsoleSink::instance().clear();
    }

    /* The pvar's name as its description shows it. */
    static std::string described(t_object *x) { return assist(x, 1, 0); }
};

TEST_F(Pvar, ArgumentsSetTheNameAndTheOutletCount)
{
    struct Row {
        std::vector<t_atom> atoms;
        const char *inlet; // the inlet's description: the name followed
        long outlets;
        bool complains;
    };
    t_symbol *foo = gensym("foo");
    const std::vector<Row> rows = {
        {{}, "Messages for Object  (Disconnected)", 1, false},
        {{zov::symbolAtom(foo), zov::longAtom(2)}, "Messages for Object foo (Disconnected)", 2, false},
        {{zov::longAtom(2), zov::symbolAtom(foo)}, "Messages for Object  (Disconnected)", 2, false},
        {{zov::symbolAtom(foo), zov::longAtom(-1)}, "Messages for Object foo (Disconnected)", 0, true},
        {{zov::longAtom(-1)}, "Messages for Object  (Disconnected)", 0, true},
        {{zov::symbolAtom(foo), zov::longAtom(4097)}, "Messages for Object foo (Disconnected)", 0, true},
        {{zov::symbolAtom(foo), zov::longAtom(int64_t(1) << 62)}, "Messages for Object foo (Disconnected)", 0, true},
        {{zov::symbolAtom(foo), zov::longAtom(0)}, "Messages for Object foo (Disconnected)", 0, false},
        {{zov::symbolAtom(foo), zov::floatAtom(NAN)}, "Messages for Object foo (Disconnected)", 1, false},
        {{zov::floatAtom(NAN), zov::longAtom(3)}, "Messages for Object  (Disconnected)", 3, false},
        {{zov::symbolAtom(foo), zov::symbolAtom(gensym("b")), zov::symbolAtom(gensym("c"))},
         "Messages for Object foo (Disconnected)", 1, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<t_atom> atoms = rows[i].atoms;
        auto *x = static_cast<t_object *>(pvar_new(gensym("pvar"), static_cast<long>(atoms.size()), atoms.data()));
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(described(x), rows[i].inlet);
        EXPECT_EQ(outlet_count(x), rows[i].outlets);
        const Strings posted = consoleTexts();
        EXPECT_EQ(posted, rows[i].complains ? Strings{"pvar: bad outlet count argument"} : Strings{});
        object_free(x);
    }
}

TEST_F(Pvar, FollowsANamedBoxAndMirrorsItsOutlets)
{
    t_jpatcher *p = patcher({{"+ 1", "adder"}, {"pvar adder"}, {"pvar adder 0"}, {"pvar"}, {"pvar nobody"}});
    ASSERT_NE(p, nullptr);
    t_object *adder = objectAt(p, 0);
    hear(adder, 0, "adder");
    for (long i = 1; i <= 4; ++i)
        hear(objectAt(p, i), 0, "pvar" + std::to_string(i));

    send(objectAt(p, 1), 0, "5");
    EXPECT_EQ(heard(), (Strings{"adder int 6", "pvar1 int 6"}));
    send(objectAt(p, 2), 0, "1.5");        // no outlets: passes, mirrors nothing (pvar1 does)
    EXPECT_EQ(heard(), (Strings{"adder int 2", "pvar1 int 2"}));
    send(objectAt(p, 3), 0, "5");          // the empty name drops everything
    send(objectAt(p, 4), 0, "foo 1 2");    // as does a name nobody bears
    EXPECT_EQ(heard(), Strings{});
    send(objectAt(p, 1), 0, "set 10");     // any message, by its own selector
    send(objectAt(p, 1), 0, "bang");
    EXPECT_EQ(heard(), (Strings{"adder int 11", "pvar1 int 11"}));
}

TEST_F(Pvar, MirrorsOnlyAsManyOutletsAsItHas)
{
    t_jpatcher *p = patcher({{"unpack 0 0 0", "u"}, {"pvar u 2"}});
    ASSERT_NE(p, nullptr);
    hear(objectAt(p, 1), 0, "p0");
    hear(objectAt(p, 1), 1, "p1");
    send(objectAt(p, 1), 0, "1 2 3");
    EXPECT_EQ(heard(), (Strings{"p1 int 2", "p0 int 1"}));
    EXPECT_EQ(assist(objectAt(p, 1), 2, 0), "Object u (Connected) output 1 (In Use)");
    EXPECT_EQ(assist(objectAt(p, 1), 2, 1), "Object u (Connected) output 2 (In Use)");

    t_jpatcher *q = patcher({{"+ 1", "one"}, {"pvar one 2"}});
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(assist(objectAt(q, 1), 1, 0), "Messages for Object one (Connected)");
    EXPECT_EQ(assist(objectAt(q, 1), 2, 1), "Object one (Connected) output 2 (Not In Use)");
}

TEST_F(Pvar, APendingPvarJoinsOnLoadbangOrWhenTheNameArrives)
{
    // Boxes later in the file do not exist yet when the pvar is made.
    t_jpatcher *p = patcher({{"pvar later"}, {"+ 1", "later"}});
    ASSERT_NE(p, nullptr);
    t_object *x = objectAt(p, 0);
    hear(x, 0, "pvar");
    send(x, 0, "1");
    EXPECT_EQ(heard(), Strings{}); // passed on, but not yet mirrored
    g_zov_debug = 1;
    loadbang_patcher(ob(p));
    g_zov_debug = 0;
    EXPECT_EQ(consoleTexts(), (Strings{"pvar_loadbang later", "pvar_connect later"}));
    send(x, 0, "1");
    EXPECT_EQ(heard(), Strings{"pvar int 2"});

    // Loaded already, no bearer yet: a box given the name later is joined once the low-priority
    // queue has run, never inside the message that named it.
    t_jpatcher *q = patcher({{"pvar named"}, {"+ 100"}});
    ASSERT_NE(q, nullptr);
    loadbang_patcher(ob(q));
    t_object *y = objectAt(q, 0);
    hear(y, 0, "pvar");
    jbox_set_varname(boxAt(q, 1), gensym("named"));
    send(y, 0, "1");
    EXPECT_EQ(heard(), Strings{});
    pumpToIdle();
    send(y, 0, "1");
    EXPECT_EQ(heard(), Strings{"pvar int 101"});
}

TEST_F(Pvar, LeavesARenamedBoxAndJoinsTheNewBearer)
{
    t_jpatcher *p = patcher({{"+ 1", "n"}, {"+ 2"}, {"pvar n"}});
    ASSERT_NE(p, nullptr);
    loadbang_patcher(ob(p));
    pumpToIdle();
    t_object *x = objectAt(p, 2);
    hear(x, 0, "pvar");
    send(x, 0, "0");
    EXPECT_EQ(heard(), Strings{"pvar int 1"});

    jbox_set_varname(boxAt(p, 0), gensym("other"));
    pumpToIdle();
    send(objectAt(p, 0), 0, "0"); // the old bearer no longer feeds the pvar
    send(x, 0, "0");
    EXPECT_EQ(heard(), Strings{});
    EXPECT_EQ(assist(x, 1, 0), "Messages for Object n (Disconnected)");

    jbox_set_varname(boxAt(p, 1), gensym("n"));
    pumpToIdle();
    send(x, 0, "0");
    EXPECT_EQ(heard(), Strings{"pvar int 2"});

    // "setname" leaves the bearer and follows the new name at once.
    send(x, 0, "setname other");
    send(x, 0, "0");
    send(objectAt(p, 1), 0, "0");
    EXPECT_EQ(heard(), Strings{"pvar int 1"});
    for (const char *odd : {"setname other", "setname 5", "setname"})
        send(x, 0, odd);
    send(x, 0, "0");
    send(objectAt(p, 0), 0, "0");
    EXPECT_EQ(heard(), Strings{});
    EXPECT_EQ(assist(x, 1, 0), "Messages for Object  (Disconnected)");
}

/* Each change comes after a message has gone through (or found nobody), and before the
   queued news of it reaches the pvar: the next message still goes where the names say now. */
TEST_F(Pvar, TheMessageAfterANameChangeGoesToTheBearerOfNow)
{
    struct Row {
        const char *change;
        const char *firstName; // of box 0 ("+ 1"); box 1 ("+ 2") bears "m"
        std::function<void(t_jpatcher *, t_object *)> apply;
        Strings heard; // the message after the change
    };
    const std::vector<Row> rows = {
        {"bearer renamed", "n", [](t_jpatcher *p, t_object *) { jbox_set_varname(boxAt(p, 0), gensym("k")); }, {}},
        {"bearer deleted", "n",
         [](t_jpatcher *p, t_object *) { object_method(p, gensym("deleteobj"), boxAt(p, 0)); }, {}},
        {"bearer deleted, name given to another", "n",
         [](t_jpatcher *p, t_object *) {
             t_object *second = boxAt(p, 1);
             object_method(p, gensym("deleteobj"), boxAt(p, 0));
             jbox_set_varname(second, gensym("n"));
         },
         {"second int 2"}},
        {"name arrives where none bore it", "",
         [](t_jpatcher *p, t_object *) { jbox_set_varname(boxAt(p, 1), gensym("n")); }, {"second int 2"}},
        {"setname", "n",
         [](t_jpatcher *, t_object *x) {
             t_atom name = zov::symbolAtom(gensym("m"));
             typedmess(x, gensym("setname"), 1, &name);
         },
         {"second int 2"}},
        {"bearer's name moved to another", "n",
         [](t_jpatcher *p, t_object *) {
             jbox_set_varname(boxAt(p, 0), gensym("k"));
             jbox_set_varname(boxAt(p, 1), gensym("n"));
         },
         {"second int 2"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.change);
        t_jpatcher *p = patcher({{"+ 1", row.firstName}, {"+ 2", "m"}, {"pvar n"}});
        ASSERT_NE(p, nullptr);
        loadbang_patcher(ob(p));
        pumpToIdle();
        hear(objectAt(p, 0), 0, "first");
        hear(objectAt(p, 1), 0, "second");
        t_object *x = objectAt(p, 2);
        send(x, 0, "0");
        EXPECT_EQ(heard(), row.firstName[0] ? Strings{"first int 1"} : Strings{});
        row.apply(p, x);
        send(x, 0, "0");
        EXPECT_EQ(heard(), row.heard);
        pumpToIdle();
        heard();
        freePatcher(p);
    }
}

TEST_F(Pvar, SurvivesItsBearerItsPatcherAndItselfGoingInAnyOrder)
{
    // The bearer goes first: the pvar lets go before the bearer's outlets go.
    t_jpatcher *p = patcher({{"+ 1", "n"}, {"pvar n"}});
    ASSERT_NE(p, nullptr);
    t_object *x = objectAt(p, 1);
    hear(x, 0, "pvar");
    object_method(p, gensym("deleteobj"), boxAt(p, 0));
    send(x, 0, "1");
    pumpToIdle();
    EXPECT_EQ(heard(), Strings{});

    // The bearer renamed, then freed before the rename reached the pvar.
    t_jpatcher *q = patcher({{"+ 1", "n"}, {"pvar n"}});
    ASSERT_NE(q, nullptr);
    loadbang_patcher(ob(q));
    jbox_set_varname(boxAt(q, 0), gensym("m"));
    object_method(q, gensym("deleteobj"), boxAt(q, 0));
    pumpToIdle();
    freePatcher(q);

    // A pvar made outside its patcher's boxes: the patcher goes first, then the pvar.
    t_jpatcher *r = patcher({{"+ 1", "n"}});
    ASSERT_NE(r, nullptr);
    t_symbol *poundP = gensym("#P");
    void *previous = poundP->s_thing;
    poundP->s_thing = r;
    t_object *outside = make("pvar n 1");
    poundP->s_thing = previous;
    ASSERT_NE(outside, nullptr);
    freePatcher(r);
    send(outside, 0, "1");
    release(outside);

    // A bearer that frees the pvar's whole patcher from the forwarded message.
    t_jpatcher *s = patcher({{"t b", "n"}, {"pvar n"}});
    ASSERT_NE(s, nullptr);
    outlet_add(outlet_nth(objectAt(s, 0), 0), freer(ob(s)));
    patchers_.erase(std::remove(patchers_.begin(), patchers_.end(), s), patchers_.end());
    send(objectAt(s, 1), 0, "bang");
    pumpToIdle();
}

} // namespace

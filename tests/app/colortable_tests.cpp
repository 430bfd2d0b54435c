/*
 * Checks how the "colors" entries of an interface file become named on and off colours, and what
 * reading, setting and looking them up by name then gives. Each test parses JSON text through load
 * or skips that step to see how an unknown name behaves, then reads the result back through the
 * name's symbol. The names differ from test to test, so no test depends on an entry another one
 * defined.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/colortable.h"
#include "app/interface.h"
#include "interfacetest.h"
#include "kernel/symbols.h"

namespace {

using apptest::JsonDictionary;

// ASSERT_NE returns from this function only: after a parse failure the calling test still runs on
// to its own checks.
void load(const std::string &interfaceText)
{
    JsonDictionary d(interfaceText);
    ASSERT_NE(d.d, nullptr) << interfaceText;
    EXPECT_EQ(jmenu_interface_fromdictionary(d.d), 0);
}

void expectColour(const t_jrgba &c, double r, double g, double b, double a)
{
    EXPECT_DOUBLE_EQ(r, c.red);
    EXPECT_DOUBLE_EQ(g, c.green);
    EXPECT_DOUBLE_EQ(b, c.blue);
    EXPECT_DOUBLE_EQ(a, c.alpha);
}

class ColourTable : public ::testing::Test {
protected:
    void SetUp() override { jmenu_init(); }
};

TEST_F(ColourTable, EntriesFromTheInterfaceFileReachTheTable)
{
    // The entries cover one rule each. In ct_mixed 255 becomes 1 while 0.5 stays 0.5, so scaling
    // is decided per component. Two components are too few for a colour and give opaque black. The
    // last entry has no "id", and the load must still return 0.
    load(R"({ "colors" : [
        { "id" : "ct_bytes", "oncolor" : [ 255, 0, 0 ] },
        { "id" : "ct_floats", "oncolor" : [ 1.0, 0.5, 0.0, 0.5 ], "offcolor" : [ 0.0, 0.0, 1.0 ] },
        { "id" : "ct_mixed", "oncolor" : [ 255, 0.5, 0 ] },
        { "id" : "ct_short", "oncolor" : [ 0.2, 0.2 ] },
        { "id" : "ct_single", "oncolor" : [ 0.1, 0.2, 0.3 ], "flags" : 1 },
        { "oncolor" : [ 1, 1, 1 ] } ] })");
    struct Case {
        const char *name;
        double on[4];
        double off[4];
    } cases[] = {
        {"ct_bytes", {1, 0, 0, 1}, {1, 0, 0, 1}},  // no "offcolor": the on colour again
        {"ct_floats", {1, 0.5, 0, 0.5}, {0, 0, 1, 1}},
        {"ct_mixed", {1, 0.5, 0, 1}, {1, 0.5, 0, 1}},
        {"ct_short", {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"ct_single", {0.1, 0.2, 0.3, 1}, {9, 9, 9, 9}},  // one colour: the caller's off stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No colour here uses 9, so a 9 left after the call proves that the component was not
        // written.
        t_jrgba on{9, 9, 9, 9}, off{9, 9, 9, 9};
        ASSERT_EQ(0, jcolor_getcolor(gensym(c.name), &on, &off));
        expectColour(on, c.on[0], c.on[1], c.on[2], c.on[3]);
        expectColour(off, c.off[0], c.off[1], c.off[2], c.off[3]);
    }
}

TEST_F(ColourTable, UnknownNamesLeaveTheCallersColours)
{
    t_jrgba on{0.3, 0.3, 0.3, 1}, off{0.4, 0.4, 0.4, 1};
    EXPECT_EQ(-1, jcolor_getcolor(gensym("ct_never_defined"), &on, &off));
    expectColour(on, 0.3, 0.3, 0.3, 1);
    expectColour(off, 0.4, 0.4, 0.4, 1);
    // Setting does not create an entry: the lookup that follows still finds none.
    EXPECT_EQ(nullptr, jcolor_setcolor(gensym("ct_never_defined"), &on, &off));
    EXPECT_EQ(nullptr, jcolor_lookup(gensym("ct_never_defined")));
}

TEST_F(ColourTable, ASecondEntryReplacesTheFirstAndSetColorKeepsSingleColours)
{
    // The second entry brings its own flags too, so the name ends up green and single-coloured.
    load(R"({ "colors" : [ { "id" : "ct_twice", "oncolor" : [ 0.0, 0.0, 0.0 ] },
                           { "id" : "ct_twice", "oncolor" : [ 0.0, 1.0, 0.0 ], "flags" : 1 } ] })");
    t_jrgba on{}, off{};
    jcolor_getcolor(gensym("ct_twice"), &on, &off);
    expectColour(on, 0, 1, 0, 1);
    const t_jrgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    ASSERT_NE(nullptr, jcolor_setcolor(gensym("ct_twice"), &red, &blue));
    // The entry gave no "offcolor", so its stored off is the green on colour. The blue passed
    // above must not show up here.
    t_jcolor *entry = jcolor_lookup(gensym("ct_twice"));
    expectColour(entry->on, 1, 0, 0, 1);
    expectColour(entry->off, 0, 1, 0, 1);  // flags 1: the off colour never changes
}

} // namespace

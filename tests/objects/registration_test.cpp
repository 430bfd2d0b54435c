/*
 * Checks what the registered box classes tell the outside: which class a box name or alias makes,
 * the label on the double-click method of two of them, the order of the registration steps, the
 * assist texts, and which inlets count as cold. The tests are mostly tables: a row's box text goes
 * through the fixture's make(), and the object that comes back is asked for its class name, assist
 * text or inlet state. Registration must have run before the tests start, since they look classes
 * up by name and expect a late change of the steps to be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectstest.h"

namespace {

class Registration : public zovtest::ObjectsTest {};

TEST_F(Registration, BoxNamesAndAliasesMakeTheirClasses)
{
    // The box text may carry arguments, so aliases are tried with and without them. The class name
    // is what the object reports, not what was typed: "t" gives "trigger", "list" gives "pack" and
    // "routepass 1" gives "route".
    struct Case {
        const char *box;
        const char *className;
    } cases[] = {
        {"t", "trigger"},    {"trigger i", "trigger"}, {"s registration_a", "send"}, {"r", "receive"},
        {"v registration_b", "value"}, {"routepass 1", "route"}, {"route", "route"}, {"i", "int"},
        {"list", "pack"},    {"pack", "pack"},         {"messfilt", "messfilt"},     {"switch", "switch"},
        {"gate", "gate"},    {"grab", "grab"},         {"unpack", "unpack"},         {"sel", "select"},
        {"select 1", "select"},
    };
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_STREQ(object_classname(x)->s_name, c.className) << c.box;
    }
    // "through" is looked up under "nobox", not "box", so it is checked by class lookup and not by
    // making a box.
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("through")) != nullptr, true);
}

TEST_F(Registration, ShowOthersIsTheLabelOfSendAndReceiveDoubleClicks)
{
    for (const char *name : {"send", "receive"}) {
        t_class *c = class_findbyname(gensym("box"), gensym(name));
        // These checks must stop the test, because the next lines use the class, the method object
        // and the label in turn.
        ASSERT_NE(c, nullptr) << name;
        t_object *dblclick = class_getmethod_object(c, gensym("dblclick"));
        ASSERT_NE(dblclick, nullptr) << name;
        t_symbol *label = object_attr_getsym(dblclick, gensym("label"));
        ASSERT_NE(label, nullptr) << name;
        // The quotation marks are part of the stored label, so the expected string needs them as
        // well.
        EXPECT_STREQ(label->s_name, "\"Show Others\"") << name;
    }
}

TEST_F(Registration, EmptyStepsKeepTheirPlaceAndCanBeFilledOnlyBeforeRegistration)
{
    // The places are fixed by index, so a step added, dropped or moved shifts the ones after it
    // and breaks these numbers. The checks at 0 and 52 pin both ends, those at 6 and 49 the
    // middle.
    long count = 0;
    const char *const *order = zov::objects::registrationOrder(&count);
    ASSERT_EQ(count, 53);
    EXPECT_STREQ(order[0], "menubar");
    EXPECT_STREQ(order[6], "through");
    EXPECT_STREQ(order[49], "route");
    EXPECT_STREQ(order[52], "random");
    // A step is refused for two separate reasons here: "loadbang" because registration is over,
    // "nosuchclass" even though nothing by that name could have been filled.
    EXPECT_FALSE(zov::objects::setInitStep("loadbang", [] {})) << "registration has run";
    EXPECT_FALSE(zov::objects::setInitStep("nosuchclass", [] {}));
}

TEST_F(Registration, AssistTexts)
{
    enum { IN = 1, OUT = 2 };
    expectAssists({
        {"t b 1 2.5 foo #1 i f s l", IN, 0, "Message to be Fanned to Multiple Outputs"},
        {"t b 1 2.5 foo #1 i f s l", OUT, 0, "Output Order 9 (bang)"},
        {"t b 1 2.5 foo #1 i f s l", OUT, 1, "Output Order 8 (1)"},
        {"t b 1 2.5 foo #1 i f s l", OUT, 2, "Output Order 7 (2.500000)"},
        {"t b 1 2.5 foo #1 i f s l", OUT, 3, "Output Order 6 (foo)"},
        {"t b 1 2.5 foo #1 i f s l", OUT, 4, "Output Order 5 (anything)"},
        {"t b 1 2.5 foo #1 i f s l", OUT, 5, "Output Order 4 (int)"},
        {"t b 1 2.5 foo #1 i f s l", OUT, 6, "Output Order 3 (float)"},
        {"t b 1 2.5 foo #1 i f s l", OUT, 7, "Output Order 2 (symbol)"},
        {"t b 1 2.5 foo #1 i f s l", OUT, 8, "Output Order 1 (list)"},
        {"unpack 0 0", IN, 0, "List to be Unpacked"},
        {"unpack 0 0", OUT, 1, "Element 2 of List"},
        {"pack 0 f s", OUT, 0, "Combined list from Inputs"},
        {"pack 0 f s", IN, 0, "int to be Element 1 In List, Causes Output"},
        {"pack 0 f s", IN, 1, "float to be Element 2 In List"},
        {"pack 0 f s", IN, 2, "symbol to be Element 3 In List"},
        {"route 1 foo", IN, 0, "Number or list to be Routed"},
        {"route 1 foo", IN, 2, "Change Selector for Match foo"},
        {"route 1 foo", OUT, 0, "Outputs if Input Matches 1"},
        {"route 1 foo", OUT, 2, "Input if Input Doesn't Match"},
        {"messfilt foo", IN, 0, "Message to be Routed"},
        {"messfilt foo", OUT, 0, "Message Arguments if Message is foo"},
        {"messfilt foo", OUT, 1, "Input Message if Message Doesn\u2019t Match"},
        {"sel 3 bar", IN, 0, "Value to be Tested"},
        {"sel 3 bar", IN, 1, "Set Value (3) to Match"},
        {"sel 3 bar", OUT, 1, "bang if Input Matches bar"},
        {"sel 3 bar", OUT, 2, "Input if Input Doesn't Match"},
        {"switch 3 2", IN, 0, "0 Turns switch Off, Non-zero Selects Input"},
        {"switch 3 2", IN, 2, "Switch Input 2 (Currently Open)"},
        {"switch 3 2", IN, 3, "Switch Input 3 (Currently Closed)"},
        {"switch 3 2", OUT, 0, "Output if Open Input Receives Anything"},
        {"s registration_c", IN, 0, "Message to Send to receive registration_c"},
        {"r registration_c", IN, 0, "set Changes Receive Source (currently registration_c)"},
        {"r registration_c", OUT, 0, "Message Received from send registration_c"},
        {"r", IN, 0, "set Changes Receive Source (currently not assigned)"},
        {"r", OUT, 0, "Message Received from send "},
        {"v registration_c", IN, 0, "int or float Sets Value, bang Causes Output"},
        {"v registration_c", OUT, 0, "Value Shared by All value registration_c Objects"},
        {"gate 2 1", IN, 0, " 0 Closes gate, Non-zero Opens Gate Outlet"},
        {"gate 2 1", IN, 1, " Incoming Gated Messages"},
        {"gate 2 1", OUT, 0, "Gate Output 1 (Currently Open)"},
        {"gate 2 1", OUT, 1, "Gate Output 2 (Currently Closed)"},
        {"grab 2", IN, 0, "Message to Send to Object"},
        {"grab 2", OUT, 1, "Result of Remote Message"},
        {"grab 2", OUT, 2, "Connect to Object That Will Receive Message"},
        {"int", IN, 0, " bang Outputs Value, int Sets and Outputs Value"},
        {"int", IN, 1, " Set Value Without Output"},
        {"int", OUT, 0, " Value"},
    });
}

TEST_F(Registration, InletInfoNamesTheColdInlets)
{
    // For switch and gate the control inlet on the left is the cold one and the data inlet is hot,
    // the reverse of pack and int.
    struct Case {
        const char *box;
        long inlet;
        bool cold;
    } cases[] = {
        {"pack 0 0 0", 0, false}, {"pack 0 0 0", 2, true}, {"int", 0, false}, {"int", 1, true},
        {"switch", 0, true},      {"switch", 1, false},    {"gate", 0, true}, {"gate", 1, false},
    };
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_EQ(cold(x, c.inlet), c.cold) << c.box << " inlet " << c.inlet;
        release(x);
    }
}

} // namespace

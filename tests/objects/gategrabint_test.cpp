/*
 * Drives gate, int and grab with text messages and compares what probes on their outlets hear.
 * Simple cases are tables of a box, its messages as inlet and text, and the expected lines as
 * outlet and message. The others wire objects by hand, and those that bind a symbol's s_thing
 * clear it again at their end, since symbols outlive a test.
 */
#include <gtest/gtest.h>

#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "objects/objectstest.h"
#include "testconsole.h"

namespace {

class GateGrabInt : public zovtest::ObjectsTest {};

TEST_F(GateGrabInt, GatePassesTheRightInletToTheOpenOutlet)
{
    // gate's messages count outlets from 1, the expected lines from 0: 2 opens the one heard as 1.
    // In a gate 3, 7 is held to 3, -1 opens the first and 0 closes the gate, so the 6 is lost. As
    // a creation argument, though, -3 leaves the gate closed.
    playAll({
        {"gate 3",
         {{0, "2"}, {1, "x 1"}, {0, "bang"}, {0, "7"}, {1, "5"}, {0, "bang"}, {0, "-1"}, {1, "bang"}, {0, "bang"},
          {0, "0"}, {1, "6"}, {0, "bang"}},
         {"1 x 1", "0 int 2", "2 int 5", "0 int 3", "0 bang", "0 int 1", "0 int 0"}},
        {"gate", {{1, "5"}, {0, "bang"}, {0, "3"}, {1, "1 2"}}, {"0 int 0", "0 list 1 2"}},
        {"gate 2 5", {{0, "bang"}, {1, "9"}}, {"0 int 2", "1 int 9"}},
        {"gate 2 -3", {{0, "bang"}}, {"0 int 0"}},
        {"gate 3", {{0, "2.9"}, {1, "4"}}, {"1 int 4"}},
    });
    // The count is held between 1 and 100: 200 gives 100 and -5 gives 1.
    struct Case {
        const char *box;
        long outlets;
    } cases[] = {{"gate", 1}, {"gate 1", 1}, {"gate 2 5", 2}, {"gate 200", 100}, {"gate -5", 1}};
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_EQ(outlet_count(x), c.outlets) << c.box;
    }
}

TEST_F(GateGrabInt, IntStoresAndSends)
{
    // set and in1 store without sending, so in the second row the bang after both reports 6, the
    // later one.
    playAll({
        {"int 5", {{0, "bang"}, {0, "bang"}}, {"0 int 5", "0 int 5"}},
        {"int", {{1, "9"}, {0, "bang"}, {0, "set 4"}, {0, "in1 6"}, {0, "bang"}, {0, "2.9"}}, {"0 int 9", "0 int 6", "0 int 2"}},
        {"i 3", {{0, "bang"}, {0, "8"}}, {"0 int 3", "0 int 8"}},
    });
}

TEST_F(GateGrabInt, IntSendReachesOnlyABoundObject)
{
    t_object *x = make("int 1");
    watch(x, 0, "own");
    t_object *target = probe("target");
    gensym("ggi_target")->s_thing = target;
    zovtest::consoleLines();

    // This delivers 3 and also stores it. The 8 for an unbound name is neither delivered nor
    // stored, so the send with x, which is no number, passes on the stored 3.
    send(x, 0, "send ggi_target 3");
    send(x, 0, "send ggi_unbound 8");
    send(x, 0, "send ggi_target x");
    send(x, 0, "bang");
    EXPECT_EQ(heard(), (std::vector<std::string>{"target int 3", "target int 3", "own int 3"}));
    EXPECT_TRUE(zovtest::consoleLines().empty());

    send(x, 0, "send");
    send(x, 0, "send 4");
    std::vector<std::string> lines = zovtest::consoleTexts();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string &line : lines)
        EXPECT_NE(line.find("missing or incorrect arguments to send"), std::string::npos) << line;
    gensym("ggi_target")->s_thing = nullptr;
}

TEST_F(GateGrabInt, GrabTakesTheRepliesOfTheConnectedObject)
{
    t_object *grab = make("grab");
    t_object *target = make("int 7");
    ASSERT_EQ(outlet_count(grab), 2) << "one result outlet and the connection outlet";
    connect(grab, 1, target, 0);
    watch(grab, 0, "grab");
    // Hears what target sends by its ordinary outlet; the two grabbed replies must not show up
    // here, though the grabbed 4 is stored.
    watch(target, 0, "int");

    send(grab, 0, "bang");
    send(grab, 0, "4");
    send(target, 0, "bang");
    EXPECT_EQ(heard(), (std::vector<std::string>{"grab int 7", "grab int 4", "int int 4"}));
}

TEST_F(GateGrabInt, GrabByNameCollectsWhatReceiversPassOn)
{
    t_object *r = make("r ggi_point");
    t_object *target = make("int 4");
    connect(r, 0, target, 0);
    t_object *grab = make("grab 1 ggi_point");
    ASSERT_EQ(outlet_count(grab), 1) << "a named grab has no connection outlet";
    watch(grab, 0, "grab");
    watch(target, 0, "int");

    // The message goes to r and on to target, whose reply comes out of grab and not at target's
    // own probe.
    send(grab, 0, "bang");
    send(grab, 0, "6");
    EXPECT_EQ(heard(), (std::vector<std::string>{"grab int 4", "grab int 6"}));

    t_object *plain = make("int 2");
    watch(plain, 0, "plain");
    gensym("ggi_plain")->s_thing = plain;
    send(grab, 0, "set ggi_plain");
    send(grab, 0, "bang");
    send(grab, 0, "set ggi_nothing");
    send(grab, 0, "bang");
    EXPECT_EQ(heard(), (std::vector<std::string>{"grab int 2"}));
    gensym("ggi_plain")->s_thing = nullptr;
}

} // namespace

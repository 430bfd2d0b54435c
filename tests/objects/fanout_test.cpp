/*
 * Tests the objects that spread a message over outlets (t and unpack) and the one that gathers
 * values into a list (pack). A playAll row gives the object's text, the messages with the inlet
 * each enters, and the expected output, each line led by its outlet number. The order of the lines
 * is part of the check, since the rightmost outlet must speak first.
 */
#include <gtest/gtest.h>

#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "objects/objectstest.h"
#include "testatoms.h"

namespace {

using zovtest::Scenario;

class Fanout : public zovtest::ObjectsTest {};

// Letters convert the incoming message, while constants such as 7 or foo are sent whatever
// arrives. With no arguments t behaves as two integer outlets, so 2.7 leaves as 2 twice. An empty
// list sends nothing.
TEST_F(Fanout, TriggerSendsRightToLeftConvertingToEachArgumentsKind)
{
    // Ten arguments make outlets 0 to 9, so "9 get" comes first and the f outlet last. For "foo 1"
    // the number outlets send 0, because the message starts with a symbol.
    const char *every = "t f i l s b 7 2.5 foo #1 get";
    playAll({
        {"t b i", {{0, "5"}}, {"1 int 5", "0 bang"}},
        {"t i i i", {{0, "5"}, {0, "-6"}}, {"2 int 5", "1 int 5", "0 int 5", "2 int -6", "1 int -6", "0 int -6"}},
        {"t i b", {{0, "5"}}, {"1 bang", "0 int 5"}},
        {"t i", {{0, "8"}}, {"0 int 8"}},
        {"t a", {{0, "5"}}, {"0 a"}},
        {"t s", {{0, "5"}}, {"0 \"\""}},
        {"t l", {{0, "foo 1 2"}, {0, "1 2 3"}}, {"0 foo 1 2", "0 list 1 2 3"}},
        {"t", {{0, "2.7"}}, {"1 int 2", "0 int 2"}},
        {every,
         {{0, "3"}},
         {"9 get", "8 int 3", "7 foo", "6 float 2.5", "5 int 7", "4 bang", "3 \"\"", "2 int 3", "1 int 3", "0 float 3"}},
        {every,
         {{0, "1.5 x"}},
         {"9 get", "8 float 1.5", "7 foo", "6 float 2.5", "5 int 7", "4 bang", "3 \"\" 1.5 x", "2 list 1.5 x", "1 int 1",
          "0 float 1.5"}},
        {every,
         {{0, "foo 1"}},
         {"9 get", "8 foo 1", "7 foo", "6 float 2.5", "5 int 7", "4 bang", "3 foo 1", "2 foo 1", "1 int 0", "0 float 0"}},
        {every,
         {{0, "bang"}},
         {"9 get", "8 bang", "7 foo", "6 float 2.5", "5 int 7", "4 bang", "3 bang", "2 bang", "1 int 0", "0 float 0"}},
        {"t #1", {{0, "list x 1"}, {0, "x 1"}}, {"0 \"\" x 1", "0 x 1"}},
        {"t i", {{0, "list"}}, {}},
    });
}

TEST_F(Fanout, TriggerOutletsAreTypedByTheirArguments)
{
    t_object *x = make("t i f b l s a get geta #2 3 1.5");
    ASSERT_NE(x, nullptr);
    const char *types[] = {"int", "float", "bang", nullptr, nullptr, "a", nullptr, nullptr, nullptr, "int", "float"};
    ASSERT_EQ(outlet_count(x), 11);
    for (long k = 0; k < 11; ++k) {
        // An outlet without a fixed type has a null o_type, and EXPECT_STREQ takes two nulls as
        // equal.
        t_symbol *type = outlet_nth(x, k)->o_type;
        EXPECT_STREQ(type ? type->s_name : nullptr, types[k]) << "outlet " << k;
    }
}

// Only outlets that received an element speak: "1 2" into three outlets leaves the third silent,
// and surplus elements are dropped. A bang sends the stored values, at first the arguments. A
// symbol argument lets a number through unchanged, whereas a number argument turns foo into 0.
TEST_F(Fanout, UnpackSendsElementsRightToLeft)
{
    playAll({
        {"unpack 0 0 0", {{0, "1 2"}}, {"1 int 2", "0 int 1"}},
        {"unpack s 0", {{0, "foo 5"}}, {"1 int 5", "0 foo"}},
        {"unpack f f", {{0, "1 2"}}, {"1 float 2", "0 float 1"}},
        {"unpack", {{0, "3 4 5"}}, {"1 int 4", "0 int 3"}},
        {"unpack 0 foo 2.5", {{0, "bang"}}, {"2 float 2.5", "1 foo", "0 int 0"}},
        {"unpack i 0", {{0, "2.9"}, {0, "foo"}}, {"0 int 2", "0 int 0"}},
        {"unpack foo f", {{0, "7"}, {0, "x 1.5 y"}}, {"0 int 7", "1 float 1.5", "0 x"}},
    });
}

// The left inlet stores and sends; the others only store, even on a bang. A list entering inlet 1
// fills from element 1 onwards and loses what does not fit, so "7 8 9" into three elements leaves
// 0 7 8. nth counts from 1 and is silent outside the range. If the first element is a symbol it
// becomes the message name in place of "list".
TEST_F(Fanout, PackConvertsByElementKindAndSendsFromTheLeft)
{
    playAll({
        {"pack 0 f s", {{0, "2.7"}}, {"0 list 2 0 s"}},
        {"pack foo 1", {{0, "bang"}}, {"0 foo 1"}},
        {"pack 1 2 3", {{0, "set 4 5"}, {0, "nth 2"}, {0, "bang"}}, {"0 int 5", "0 list 4 5 3"}},
        {"pack 1 2", {{1, "foo 7"}, {0, "bang"}}, {"0 list 1 0"}},
        {"pack", {{1, "3"}, {0, "4"}}, {"0 list 4 3"}},
        {"list 1 2", {{0, "bang"}}, {"0 list 1 2"}},
        {"pack 0 0", {{0, "list"}}, {"0 list 0 0"}},
        {"pack 0 0 0", {{1, "7 8 9"}, {1, "bang"}, {0, "bang"}}, {"0 list 0 7 8"}},
        {"pack 0 0 s", {{0, "bar 5 6"}}, {"0 list 0 5 \"\""}},
        {"pack s 0", {{0, "symbol a"}, {1, "2.5"}, {0, "bang"}}, {"0 a 0", "0 a 2"}},
        {"pack 0 0", {{0, "nth 0"}, {0, "nth 3"}, {0, "nth 1"}}, {"0 int 0"}},
        {"pack i f", {{1, "x"}, {0, "nth 2"}}, {"0 float 0"}},
        /* Integers into elements of other kinds, through each inlet. */
        {"pack 0 f s", {{1, "3"}, {2, "4"}, {0, "1"}}, {"0 list 1 3 \"\""}},
        {"pack f 0", {{0, "5"}, {0, "nth 1"}}, {"0 list 5 0", "0 float 5"}},
    });
}

TEST_F(Fanout, PackSendGoesToTheBoundObjectOnly)
{
    t_object *x = make("pack 1 2");
    t_object *target = probe("target");
    gensym("fanout_target")->s_thing = target;
    // Stands for a symbol bound to something that is no object: pack must notice and stay silent,
    // just as for an unbound name. Being static, it keeps its address valid while the symbol
    // points to it.
    static long notAnObject = 42;
    gensym("fanout_number")->s_thing = reinterpret_cast<t_object *>(&notAnObject);
    zovtest::consoleLines();

    send(x, 0, "send fanout_target");
    send(x, 0, "send fanout_number");
    send(x, 0, "send fanout_unbound");
    EXPECT_EQ(heard(), (std::vector<std::string>{"target list 1 2"}));
    EXPECT_TRUE(zovtest::consoleLines().empty());

    // A missing name and a number in its place are both errors, each posting one line, unlike the
    // silent cases above.
    send(x, 0, "send");
    send(x, 0, "send 5");
    std::vector<zovtest::Line> lines = zovtest::consoleLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].text.find("missing or incorrect arguments to send"), std::string::npos) << lines[0].text;
    // Symbols are shared by the whole run, so bindings made by hand are undone here.
    gensym("fanout_target")->s_thing = nullptr;
    gensym("fanout_number")->s_thing = nullptr;
}

} // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "box/jbox.h"
#include "kernel/atombuf.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/objectstest.h"
#include "objects/operators.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zovtest::Scenario;

class Operators : public zovtest::ObjectsTest {
protected:
    // The operator classes must be registered before a test makes a box. Console lines left by
    // set-up are taken and dropped, so the tests that count lines see only their own.
    void SetUp() override
    {
        ObjectsTest::SetUp();
        obj2_init();
        zovtest::consoleLines();
    }

    /* What the probes heard, with every NaN written alike: glibc writes the NaN of 0 x inf
       as "-nan". */
    static std::vector<std::string> heardNanAlike()
    {
        std::vector<std::string> lines = heard();
        for (std::string &line : lines) {
            // Only the minus sign goes, so "0 float -nan" becomes "0 float nan"; "-inf" keeps its
            // sign, which the scenarios do check.
            if (std::size_t at = line.find("-nan"); at != std::string::npos)
                line.erase(at, 1);
        }
        return lines;
    }
};

// The ends of the 64-bit range, kept as text because they serve both as messages sent and as parts
// of expected lines.
constexpr const char *kLongMinText = "-9223372036854775808";
constexpr const char *kLongMaxText = "9223372036854775807";

TEST_F(Operators, EdgeCases)
{
    const std::string min = kLongMinText, max = kLongMaxText; // for the expected lines
    // Each row is a box text, its steps as inlet and message, and the lines expected from all
    // steps together. In the "<< 63" row, 1 moves into the sign bit and gives the minimum; 64 has
    // zero in its low six bits, so 3 stays 3; -1 counts as 63 again, so 2 is shifted out and
    // leaves 0. In the "- 3" row, "set 4" is silent and the next bang sends 4 - 3 = 1.
    const std::vector<Scenario> scenarios = {
        // The integer class truncates floats at both inlets; a float argument makes a float box.
        {"+ 2", {{0, "1.7"}}, {"0 int 3"}},
        {"+ 2", {{1, "1.7"}, {0, "5"}}, {"0 int 6"}},
        {"+ 2", {{0, "-1.7"}}, {"0 int 1"}},
        {"+ 2.5", {{0, "1"}}, {"0 float 3.5"}},
        {"+ 2.5", {{1, "1"}, {0, "1"}}, {"0 float 2"}},
        // bang repeats; set stores without output.
        {"- 3", {{0, "10"}, {0, "bang"}, {0, "set 4"}, {0, "bang"}}, {"0 int 7", "0 int 7", "0 int 1"}},
        {"- 3.", {{0, "set 4.5"}, {0, "bang"}}, {"0 float 1.5"}},
        // "/" and "%" never divide by an integer 0, also from the right inlet.
        {"/ 0", {{0, "7"}, {1, "0"}, {0, "9"}}, {"0 int 7", "0 int 9"}},
        {"/ 3", {{1, "0"}, {0, "7"}}, {"0 int 7"}},
        {"/ 3", {{1, "0.5"}, {0, "7"}}, {"0 int 7"}},
        {"% 0", {{0, "7"}}, {"0 int 0"}},
        {"% 5", {{1, "0"}, {0, "7"}}, {"0 int 0"}},
        {"/ 2", {{0, "7"}, {0, "-7"}}, {"0 int 3", "0 int -3"}},
        // The float "/" multiplies by the reciprocal: 0. gives inf, and NaN for 0.
        {"/ 0.", {{0, "5"}, {0, "0"}}, {"0 float inf", "0 float nan"}},
        {"/ 2.", {{0, "7"}, {1, "0."}, {0, "-5"}}, {"0 float 3.5", "0 float -inf"}},
        {"/ 4.", {{0, "10"}}, {"0 float 2.5"}},
        // "%" has the sign of the left operand; the float "%" is fmod.
        {"% 3", {{0, "-7"}, {0, "7"}}, {"0 int -1", "0 int 1"}},
        {"% -3", {{0, "7"}}, {"0 int 1"}},
        {"% 2.5", {{0, "7"}}, {"0 float 2"}},
        {"% 0.", {{0, "7"}}, {"0 float nan"}},
        // The float comparisons send integers.
        {"> 2.5", {{0, "3"}, {0, "2"}}, {"0 int 1", "0 int 0"}},
        {"> 2", {{0, "2.9"}}, {"0 int 0"}},
        {"== 0.", {{0, "-nan"}}, {"0 int 0"}},
        {"!= 0.", {{0, "-nan"}}, {"0 int 1"}},
        // Shifts use the low six bits of the right operand and are arithmetic to the right.
        {">> 65", {{0, "8"}}, {"0 int 4"}},
        {">> 1", {{0, "-8"}}, {"0 int -4"}},
        {"<< 63", {{0, "1"}, {1, "64"}, {0, "3"}, {1, "-1"}, {0, "2"}}, {"0 int " + min, "0 int 3", "0 int 0"}},
        {"&& 1", {{0, "5"}, {0, "0"}}, {"0 int 1", "0 int 0"}},
        // Without an argument the right operand is 0, or 1 for "/" and "%".
        {"+", {{0, "5"}}, {"0 int 5"}},
        {"*", {{0, "5"}}, {"0 int 0"}},
        {"/", {{0, "5"}}, {"0 int 5"}},
        {"%", {{0, "5"}}, {"0 int 0"}},
        {"+ foo", {{0, "5"}}, {"0 int 5"}},
        // Overflow wraps; the quotients that have no 64-bit value do not stop the program.
        {"+ 1", {{0, kLongMaxText}}, {"0 int " + min}},
        {"- 1", {{0, kLongMinText}}, {"0 int " + max}},
        {"* 2", {{0, kLongMinText}}, {"0 int 0"}},
        {"* -1", {{0, kLongMinText}}, {"0 int " + min}},
        {"/ -1", {{0, kLongMinText}, {0, "6"}}, {"0 int " + min, "0 int -6"}},
        {"% -1", {{0, kLongMinText}}, {"0 int 0"}},
        // Floats saturate on their way to an integer; NaN gives 0 ("1e999" is infinity).
        {"+ 0", {{0, "1e300"}, {0, "-1e999"}, {0, "-nan"}}, {"0 int " + max, "0 int " + min, "0 int 0"}},
        {"+ 0", {{1, "-nan"}, {0, "5"}, {1, "1e999"}, {0, "0"}}, {"0 int 5", "0 int " + max}},
    };
    // The probes gather the output of all steps in order and are read once at the end, so an
    // unexpected extra line fails the row just as a missing one does. A step on inlet 1 adds no
    // line; it shows only through the next message to inlet 0.
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.box);
        t_object *x = make(s.box);
        ASSERT_NE(x, nullptr);
        watchAll(x);
        for (const zovtest::Step &step : s.steps)
            send(x, step.inlet, step.message);
        EXPECT_EQ(heardNanAlike(), s.expected);
        release(x);
    }
}

// The second item must be stored before the first one triggers the result. With "+ 1" and the list
// "3 4", 4 replaces the 1 and 3 + 4 gives 7; the other order would give 4. With "/ 5" and "7 0"
// the right operand becomes 0, so 7 passes undivided.
TEST_F(Operators, ListFromACordSetsTheRightOperandThenComputes)
{
    struct Case {
        const char *box;
        const char *list;
        const char *expected;
    } cases[] = {{"+ 1", "3 4", "0 int 7"}, {"* 1.5", "2 3", "0 float 6"}, {"/ 5", "7 0", "0 int 7"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr);
        watchAll(x);
        std::vector<t_atom> atoms = zovtest::atomsFromText(c.list);
        // stdlist is called directly with the object and the atoms, and the count is narrowed to
        // the short it is given.
        stdlist(x, gensym("list"), static_cast<short>(atoms.size()), atoms.data());
        EXPECT_EQ(heard(), std::vector<std::string>{c.expected});
        release(x);
    }
}

// One plain result for each integer operator and for each one that has a float form. The float
// rows use numbers with exact binary values, such as 4.75 and 0.5, so comparing printed text is
// reliable. For example "/ 0.5" multiplies 3 by the reciprocal 2 and gives 6, and "& 6" with 12
// keeps only the bit they share, 4.
TEST_F(Operators, EveryClassComputesItsOperation)
{
    struct Case {
        const char *box;
        const char *left;
        const char *expected;
    } cases[] = {
        {"+ 3", "4", "int 7"},         {"- 3", "4", "int 1"},          {"* 3", "4", "int 12"},
        {"/ 3", "13", "int 4"},        {"> 3", "4", "int 1"},          {">= 4", "4", "int 1"},
        {"< 4", "4", "int 0"},         {"<= 4", "4", "int 1"},         {"== 4", "4", "int 1"},
        {"!= 4", "4", "int 0"},        {"&& 0", "4", "int 0"},         {"& 6", "12", "int 4"},
        {"|| 0", "0", "int 0"},        {"|| 0", "3", "int 1"},         {"| 6", "12", "int 14"},
        {"% 5", "13", "int 3"},        {">> 2", "13", "int 3"},        {"<< 2", "13", "int 52"},
        {"+ 0.5", "4", "float 4.5"},   {"- 0.5", "4", "float 3.5"},    {"* 0.5", "5", "float 2.5"},
        {"/ 0.5", "3", "float 6"},     {"> 4.5", "4.75", "int 1"},     {">= 4.5", "4.5", "int 1"},
        {"< 4.5", "4.5", "int 0"},     {"<= 4.5", "4.25", "int 1"},    {"== 4.5", "4.5", "int 1"},
        {"!= 4.5", "4.5", "int 0"},    {"% 1.5", "4", "float 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(inlet_count(x), 2);
        EXPECT_EQ(outlet_count(x), 1);
        watchAll(x);
        send(x, 0, c.left);
        send(x, 0, "bang");
        // The table leaves out the outlet number, added here as "0 ". The result is expected
        // twice: once for the number and once for the bang that repeats it.
        EXPECT_EQ(heard(), (std::vector<std::string>{std::string("0 ") + c.expected, std::string("0 ") + c.expected}));
        release(x);
    }
}

// These operators have no float class, so a float as first argument is refused even when its value
// is whole, as in "& 1.".
TEST_F(Operators, FloatArgumentToAnIntegerOnlyOperatorMakesNoObject)
{
    for (const char *box : {"&& 0.5", "& 1.", "|| 2.5", "| 0.", ">> 1.5", "<< 1."}) {
        SCOPED_TRACE(box);
        EXPECT_EQ(make(box), nullptr);
        // Taking the texts inside the loop empties the console for the next box; otherwise the
        // count of one would fail from the second box on.
        std::vector<std::string> texts = zovtest::consoleTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("int only"), std::string::npos) << texts[0];
    }
    // Only the first argument decides.
    t_object *x = make("& 6 2.5");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(zovtest::consoleTexts().empty());
}

// Integer and float boxes of one operator belong to two classes that share a name and a long name.
// Looking the name up in the "box" namespace must give the integer one, while an argument such as
// "1." must still make an object of the other. The flag twin marks the operators that have a float
// class.
TEST_F(Operators, BoxKeepsTheIntegerClassAndTheTwinIsRefusedSilently)
{
    struct Names {
        const char *name;
        const char *longname;
        bool twin;
    } names[] = {
        {"+", "plus", true},           {"-", "minus", true},          {"*", "times", true},
        {"/", "div", true},            {">", "greaterthan", true},    {">=", "greaterthaneq", true},
        {"<", "lessthan", true},       {"<=", "lessthaneq", true},    {"==", "equals", true},
        {"!=", "notequals", true},     {"&&", "logand", false},       {"&", "bitand", false},
        {"||", "logor", false},        {"|", "bitor", false},         {"%", "modulo", true},
        {">>", "shiftright", false},   {"<<", "shiftleft", false},
    };
    // SetUp has already registered the classes, so this is a repeat, and it must leave the console
    // empty.
    obj2_init();
    EXPECT_TRUE(zovtest::consoleTexts().empty()) << "registering twice says nothing";
    for (const Names &n : names) {
        SCOPED_TRACE(n.name);
        t_class *registered = class_findbyname(gensym("box"), gensym(n.name));
        ASSERT_NE(registered, nullptr);
        EXPECT_EQ(registered->c_filename, gensym(n.longname));
        t_object *integer = make(std::string(n.name) + " 1");
        ASSERT_NE(integer, nullptr);
        EXPECT_EQ(object_class(integer), registered);
        // Without a float class, an argument of "1." would make no object and write to the
        // console, which would also break the final check.
        if (!n.twin)
            continue;
        t_object *twin = make(std::string(n.name) + " 1.");
        ASSERT_NE(twin, nullptr);
        t_class *twinClass = object_class(twin);
        // The class pointers differ although the two names below are equal, so code that must tell
        // the two apart cannot go by c_sym.
        EXPECT_NE(twinClass, registered);
        EXPECT_EQ(twinClass->c_sym, gensym(n.name));
        EXPECT_EQ(twinClass->c_filename, gensym(n.longname));
    }
    EXPECT_TRUE(zovtest::consoleTexts().empty());
}

/* A stand-in for the box the object is made in: the box record, of a class that is its own
   box, holding the box text as atoms. */
class OperatorsInBox : public Operators {
protected:
    // The boxes are freed only after the base teardown, so an operator still alive until then
    // never points at a freed box. The atom buffer goes before its box, since the box holds the
    // pointer to it.
    void TearDown() override
    {
        Operators::TearDown();
        for (t_jbox *b : boxes_) {
            atombuf_free(b->b_binbuf);
            object_free(b);
        }
    }

    t_object *makeInBox(const std::string &text)
    {
        // The class is created on the first call and shared by later ones; a static local is
        // initialized once per process.
        static t_class *const boxClass = [] {
            t_class *c = class_new("operators_testbox", nullptr, nullptr, sizeof(t_jbox), nullptr, 0);
            class_set_ui(c);
            return c;
        }();
        auto *b = static_cast<t_jbox *>(object_alloc(boxClass));
        std::vector<t_atom> atoms = zovtest::atomsFromText(text);
        b->b_binbuf = atombuf_new(static_cast<long>(atoms.size()), atoms.data());
        boxes_.push_back(b);
        t_symbol *poundB = gensym("#B");
        void *before = poundB->s_thing;
        poundB->s_thing = b;
        // The flag must be up together with the binding while the object is made. It is set back
        // to 0 afterwards, not to an earlier value.
        g_jnewobj_fresh_poundb = 1;
        t_object *x = make(text);
        poundB->s_thing = static_cast<t_object *>(before);
        g_jnewobj_fresh_poundb = 0;
        return x;
    }

    std::vector<t_jbox *> boxes_;
};

TEST_F(OperatorsInBox, AssistNamesTheOperatorOfTheBoxText)
{
    for (const char *text : {"+ 1", ">= 2.5", "<< 3"}) {
        SCOPED_TRACE(text);
        t_object *x = makeInBox(text);
        ASSERT_NE(x, nullptr);
        // The operator is the text up to the first space, so "<< 3" gives "<<". Every text in the
        // list needs a space, or strchr would return null here.
        std::string op(text, std::strchr(text, ' '));
        EXPECT_EQ(assist(x, 1, 0), "Set Left Operand, Trigger the Calculation");
        EXPECT_EQ(assist(x, 1, 1), "Set Right Operand");
        EXPECT_EQ(assist(x, 2, 0), "Result = Left " + op + " Right");
        EXPECT_FALSE(cold(x, 0));
        EXPECT_TRUE(cold(x, 1));
    }
    // An object made outside a box has no text to take the name from: the outlet's assistance
    // shortens to "Result", and binop_opname answers -1 and leaves the caller's buffer as it was.
    t_object *loose = make("* 2");
    EXPECT_EQ(assist(loose, 2, 0), "Result");
    char name[ASSIST_STRING_MAX] = "untouched";
    EXPECT_EQ(binop_opname(loose, name), -1);
    EXPECT_STREQ(name, "untouched");
}

TEST_F(OperatorsInBox, OperatorNameIsCutToTheAssistanceBuffer)
{
    // The box's first word, changed after the object was made, is longer than the buffer.
    const std::string word(3 * ASSIST_STRING_MAX, 'x');
    t_object *x = makeInBox("+ 1");
    ASSERT_NE(x, nullptr);
    t_jbox *b = boxes_.back();
    // Swapping the buffer after creation shows that the name is read from the box when asked for,
    // not kept by the object. The old buffer is freed here; TearDown frees the new one through
    // b_binbuf.
    atombuf_free(b->b_binbuf);
    t_atom atoms[2] = {zovtest::symbolAtom(word.c_str()), zovtest::longAtom(1)};
    b->b_binbuf = atombuf_new(2, atoms);

    // The 16 bytes beyond the buffer size act as a guard. A cut name fills ASSIST_STRING_MAX - 1
    // characters and its terminator takes the last place, so the byte at index ASSIST_STRING_MAX
    // must still be '#'.
    std::vector<char> name(ASSIST_STRING_MAX + 16, '#');
    ASSERT_EQ(binop_opname(x, name.data()), 0);
    EXPECT_EQ(std::strlen(name.data()), static_cast<std::size_t>(ASSIST_STRING_MAX - 1));
    EXPECT_EQ(name[ASSIST_STRING_MAX], '#') << "nothing written past the buffer";
    std::string outlet = assist(x, 2, 0);
    EXPECT_EQ(outlet.rfind("Result = Left xxx", 0), 0u) << outlet;
}

// Checks no values, only that each object survives 2000 messages and sends something. The boxes
// favour operands with special cases: zero divisors, -1, and shift counts at 63 and 64.
TEST_F(Operators, RandomMessagesAtEveryInletNeverFault)
{
    const char *const boxes[] = {"+ 1", "- 1", "* 3", "/ 0", "/ -1", "> 1", ">= 1", "< 1", "<= 1", "== 1",
                                 "!= 1", "&& 1", "& 1", "|| 1", "| 1", "% 0", "% -1", ">> 64", "<< 63",
                                 "+ 1.", "- 1.", "* 1.", "/ 0.", "/ -0.", "> 1.", ">= 1.", "< 1.",
                                 "<= 1.", "== 1.", "!= 1.", "% 0.", "% -1."};
    // The integers surround the shift width and include both ends of the range. Among the floats,
    // 9.3e18 lies just above the largest 64-bit integer, about 9.22e18, so converting it has to
    // saturate.
    const t_atom_long ints[] = {0, -1, 1, 63, 64, 65, 127, -64, std::numeric_limits<t_atom_long>::min(),
                                std::numeric_limits<t_atom_long>::max()};
    const double floats[] = {0.0, -0.0, -1.0, 1e300, -1e300, 0.5, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             9.3e18, -9.3e18};
    const char *const selectors[] = {"int", "float", "bang", "set", "list", "foo"};
    // A fixed seed lets a failing run be repeated with the same build.
    std::mt19937 rng(104);
    auto randomAtom = [&]() {
        switch (rng() % 3) {
        case 0: return zovtest::longAtom(ints[rng() % std::size(ints)]);
        case 1: return zovtest::floatAtom(floats[rng() % std::size(floats)]);
        default: return zovtest::symbolAtom("foo");
        }
    };
    for (const char *box : boxes) {
        SCOPED_TRACE(box);
        t_object *x = make(box);
        ASSERT_NE(x, nullptr);
        watchAll(x);
        for (int m = 0; m < 2000; ++m) {
            t_atom atoms[3] = {randomAtom(), randomAtom(), randomAtom()};
            // The count runs from 0 to 3 whatever the selector is, so "int" may come without an
            // atom and "bang" with three.
            long argc = static_cast<long>(rng() % 4);
            sendAtoms(x, static_cast<long>(rng() % 2), gensym(selectors[rng() % std::size(selectors)]), argc, atoms);
        }
        EXPECT_FALSE(heard().empty());
        release(x);
    }
    // Takes whatever the random messages wrote to the console, so nothing is left over for a later
    // test.
    zovtest::consoleLines();
}

} // namespace

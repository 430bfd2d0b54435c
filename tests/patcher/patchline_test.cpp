/*
 * Makes patch cords in a small patcher and checks what creating, completing, disabling, saving,
 * colouring, sorting and freeing them leaves behind. Boxes are placed first, then a cord is made
 * from a JSON dictionary with cordFrom or from atoms with cordOf. The result is read from the
 * patcher's cord list, from the outlets' connections, by firing an outlet and noting who receives,
 * or from the console. Reading consoleLines() also empties it, so a call whose result is dropped
 * discards earlier output, and two reads in a row do not see the same line.
 */
#include <string>
#include <vector>

#include "box/style.h"
#include "cordtest.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "messaging/wiretap.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"
#include "testatoms.h"

namespace {

using zovtest::CordTest;
using zovtest::Line;

// Walks the outlet's own connection list, which is separate from the patcher's list of cords: a
// cord can exist without a connection. The outlet index must be valid, as the result of the lookup
// is used unchecked.
long connectionCount(t_jbox *b, long outlet)
{
    long n = 0;
    for (t_dll *c = static_cast<t_outlet *>(jbox_getoutlet(b, outlet))->o_connections; c; c = c->d_next)
        ++n;
    return n;
}

struct CreationCase {
    const char *name;
    const char *cord;     // inner cord dictionary; boxes "obj-1" (named "left") and "obj-2" have 2 inlets, 2 outlets
    // Decides both the returned pointer and the cord count, 1 or 0, so a refused cord may not
    // linger in the patcher.
    bool made;
    // The complete expected output in order; empty means the cord must be made silently.
    std::vector<Line> console;
};

class CordCreation : public CordTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(CordCreation, MakesTheCordOrReportsWhy)
{
    const CreationCase &c = GetParam();
    t_jbox *a = boxAt("obj-1", 10, 10);
    boxAt("obj-2", 10, 100);
    // Gives the box a second name, so that the "ByScriptingName" row can find it as "left" and not
    // by its id.
    object_attr_setsym(a, gensym("varname"), gensym("left"));
    zovtest::consoleLines();
    t_jpatchline *line = cordFrom(c.cord);
    EXPECT_EQ(line != nullptr, c.made);
    EXPECT_EQ(cordCount(), c.made ? 1 : 0);
    EXPECT_EQ(zovtest::consoleLines(), c.console);
}

// The range messages carry no port number, so negative, slightly too large and huge indices share
// one expected line.
const Line kOutletRange{1, "patchcord outlet out of range: deleting patchcord"};
const Line kInletRange{1, "patchcord inlet out of range: deleting patchcord"};

// With two ports the valid indices are 0 and 1, so inlet 2 is the first one refused. The huge
// index 4611686018427387904 is 2 to the 62nd: cut to 32 bits it would become 0, a valid port, so
// the check has to see the full value. A box given as a number, or not given, is reported under
// the key "source" because there is no name to print.
INSTANTIATE_TEST_SUITE_P(
    Table, CordCreation,
    ::testing::Values(
        CreationCase{"ByIds", R"({"source": ["obj-1", 1], "destination": ["obj-2", 1]})", true, {}},
        CreationCase{"ByScriptingName", R"({"source": ["left", 0], "destination": ["obj-2", 0]})", true, {}},
        CreationCase{"MissingSource", R"({"source": ["obj-9", 0], "destination": ["obj-2", 0]})", false,
                     {{1, "patchcord to missing box obj-9: deleting patchcord"}}},
        CreationCase{"MissingDestination", R"({"source": ["obj-1", 0], "destination": ["nobody", 0]})", false,
                     {{1, "patchcord to missing box nobody: deleting patchcord"}}},
        CreationCase{"NumberForABox", R"({"source": [140737488355328, 0], "destination": ["obj-2", 0]})", false,
                     {{1, "patchcord to missing box source: deleting patchcord"}}},
        CreationCase{"NoSourceEntry", R"({"destination": ["obj-2", 0]})", false,
                     {{1, "patchcord to missing box source: deleting patchcord"}}},
        CreationCase{"OutletBeyond", R"({"source": ["obj-1", 3], "destination": ["obj-2", 0]})", false, {kOutletRange}},
        CreationCase{"OutletNegative", R"({"source": ["obj-1", -1], "destination": ["obj-2", 0]})", false,
                     {kOutletRange}},
        CreationCase{"OutletHuge", R"({"source": ["obj-1", 4611686018427387904], "destination": ["obj-2", 0]})",
                     false, {kOutletRange}},
        CreationCase{"InletBeyond", R"({"source": ["obj-1", 0], "destination": ["obj-2", 2]})", false, {kInletRange}},
        CreationCase{"InletNegative", R"({"source": ["obj-1", 0], "destination": ["obj-2", -5]})", false,
                     {kInletRange}},
        CreationCase{"InletHuge", R"({"source": ["obj-1", 0], "destination": ["obj-2", 4611686018427387904]})",
                     false, {kInletRange}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CordTest, AtomFormReportsAMissingPatcherAndNeedsABox)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    EXPECT_EQ(cordOf({zovtest::longAtom(1), zovtest::objectAtom(a), zovtest::longAtom(0)}), nullptr);
    EXPECT_EQ(zovtest::consoleLines(), std::vector<Line>({{1, "jpatchline_new: missing patcher"}}));
    // A box where the patcher belongs is refused just like a plain number: being an object is not
    // enough.
    EXPECT_EQ(cordOf({zovtest::objectAtom(a), zovtest::objectAtom(a), zovtest::longAtom(0)}), nullptr);
    EXPECT_EQ(zovtest::consoleLines(), std::vector<Line>({{1, "jpatchline_new: missing patcher"}}));
    // Once the patcher is valid, an unknown box or a negative outlet gives null with nothing on
    // the console, unlike the dictionary form, which reports the reason.
    EXPECT_EQ(cordOf({zovtest::objectAtom(patcher), zovtest::symbolAtom("obj-7"), zovtest::longAtom(0)}), nullptr);
    EXPECT_EQ(cordOf({zovtest::objectAtom(patcher), zovtest::objectAtom(a), zovtest::longAtom(-1)}), nullptr);
    EXPECT_TRUE(zovtest::consoleLines().empty());
    EXPECT_EQ(cordCount(), 0);
}

TEST_F(CordTest, DuplicateCordFromADictionaryIsRefusedByTheKernel)
{
    boxAt("obj-1", 10, 10);
    boxAt("obj-2", 10, 100);
    const char *cord = R"({"source": ["obj-1", 0], "destination": ["obj-2", 1]})";
    ASSERT_NE(cordFrom(cord), nullptr);
    zovtest::consoleLines();
    EXPECT_EQ(cordFrom(cord), nullptr);
    const std::vector<Line> lines = zovtest::consoleLines();
    // back() on an empty vector is undefined, so the test stops here if nothing was printed.
    ASSERT_FALSE(lines.empty());
    // The message counts ports from one: outlet 0 and inlet 1 of the dictionary appear as outlet 1
    // and inlet 2.
    EXPECT_EQ(lines.back(), (Line{1, "error connecting outlet 1 to testbox inlet 2"}));
    EXPECT_EQ(cordCount(), 1);
}

TEST_F(CordTest, PendingCordIsLinkedThenCompletedAndPlugged)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    t_jbox *b = boxAt("obj-2", 10, 100);
    // Giving just the source end makes a pending cord. It joins the patcher's list at once but
    // stays unplugged until the other end is known.
    t_jpatchline *line = cordOf({zovtest::objectAtom(patcher), zovtest::objectAtom(a), zovtest::longAtom(1)});
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(object_attr_getlong(line, gensym("pending")), 1);
    EXPECT_EQ(jpatcher_get_firstline(patcher), &line->ob);
    EXPECT_EQ(line->plugged, 0);
    // The dragged end follows the mouse as the last midpoint.
    object_method(line, gensym("insertsegment"), reinterpret_cast<void *>(-1), 30.0, 60.0);
    object_method(line, gensym("insertsegment"), reinterpret_cast<void *>(-1), 35.0, 90.0);
    long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(line, gensym("allpoints"), &ac, &av);
    // Six atoms are three x, y pairs.
    EXPECT_EQ(ac, 6);
    // The attribute call allocated the atoms, and the caller has to free them.
    sysmem_freeptr(av);

    EXPECT_EQ(jpatchline_completeconnection(line, b, 1), ZOV_ERR_NONE);
    EXPECT_EQ(object_attr_getlong(line, gensym("pending")), 0);
    // Two points were inserted but one midpoint remains: the last stood for the dragged end and
    // gives way to the real inlet.
    EXPECT_EQ(object_attr_getlong(line, gensym("nummidpoints")), 1);
    EXPECT_EQ(line->plugged, 1);
    EXPECT_EQ(line->inlet, jbox_getinlet(b, 1));
    EXPECT_EQ(connectionCount(a, 1), 1);
    // A second completion is refused even though it names another inlet, and the cord stays as it
    // was connected.
    EXPECT_EQ(jpatchline_completeconnection(line, b, 0), ZOV_ERR_GENERIC);
    EXPECT_EQ(zovtest::consoleLines(), std::vector<Line>({{1, "jpatchline_completeconnection: connection already completed."}}));
}

TEST_F(CordTest, CompletingWithoutTheMissingEndReportsItsSpelling)
{
    t_jbox *b = boxAt("obj-2", 10, 100);
    // The opposite pending case: a 0 in place of the source box leaves box1 null while the
    // destination is known.
    t_jpatchline *line = cordOf({zovtest::objectAtom(patcher), zovtest::longAtom(0), zovtest::longAtom(0),
                                 zovtest::objectAtom(b), zovtest::longAtom(0)});
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->box1, nullptr);
    EXPECT_EQ(jpatchline_completeconnection(line, nullptr, 0), ZOV_ERR_GENERIC);
    // The text is compared exactly, doubled "e" included, so changing the message means changing
    // this line too.
    EXPECT_EQ(zovtest::consoleLines(), std::vector<Line>({{1, "jpatchline_completeeconnection: not enough information."}}));
    EXPECT_EQ(line->plugged, 0);
}

TEST_F(CordTest, DisablingTakesTheConnectionOutAndKeepsTheCord)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    boxAt("obj-2", 10, 100);
    t_jpatchline *line = cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 0],
                                      "midpoints": [15.0, 50.0, 20.0, 70.0]})");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(fire(a), std::vector<std::string>({"obj-2"}));
    // Firing now reaches nobody, yet the cord keeps its place in the list, its two midpoints and
    // its saved keys. That is what lets clearing the attribute below restore the connection.
    object_attr_setlong(line, gensym("disabled"), 1);
    EXPECT_TRUE(fire(a).empty());
    EXPECT_EQ(cordCount(), 1);
    EXPECT_EQ(object_attr_getlong(line, gensym("nummidpoints")), 2);
    EXPECT_EQ(keysOf(line), std::vector<std::string>({"source", "destination", "hidden", "midpoints", "disabled"}));
    object_attr_setlong(line, gensym("disabled"), 0);
    EXPECT_EQ(fire(a), std::vector<std::string>({"obj-2"}));
}

TEST_F(CordTest, DisabledInTheDictionaryLoadsWithoutAConnection)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    boxAt("obj-2", 10, 100);
    t_jpatchline *line = cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 0], "disabled": 1})");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(fire(a).empty());
    // plugged is 1 although no message gets through, so it cannot be used to tell whether a cord
    // is enabled.
    EXPECT_EQ(line->plugged, 1);
}

struct KeysCase {
    const char *name;
    const char *cord;
    // Compared as a sequence, so the order in which keys are written matters as well as which ones
    // appear.
    std::vector<std::string> keys;
};

class CordKeys : public CordTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(CordKeys, WritesItsKeysInOrder)
{
    boxAt("obj-1", 10, 10);
    boxAt("obj-2", 10, 100);
    t_jpatchline *line = cordFrom(GetParam().cord);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(keysOf(line), GetParam().keys);
}

// "hidden" and "disabled" are written in all four rows, even when the file did not give them. The
// colour appears when it differs from the default, so 0.8, 0.8, 0.8, 0.9 is dropped and red is
// kept. Midpoints and watchpoint keys appear in the row that sets them.
INSTANTIATE_TEST_SUITE_P(
    Table, CordKeys,
    ::testing::Values(
        KeysCase{"Plain", R"({"source": ["obj-1", 0], "destination": ["obj-2", 0]})",
                 {"source", "destination", "hidden", "disabled"}},
        KeysCase{"DefaultColour", R"({"source": ["obj-1", 0], "destination": ["obj-2", 0], "color": [0.8, 0.8, 0.8, 0.9]})",
                 {"source", "destination", "hidden", "disabled"}},
        KeysCase{"OwnColour", R"({"source": ["obj-1", 0], "destination": ["obj-2", 0], "color": [1, 0, 0, 1]})",
                 {"source", "destination", "hidden", "color", "disabled"}},
        KeysCase{"Everything",
                 R"({"source": ["obj-1", 1], "destination": ["obj-2", 1], "hidden": 1, "color": [1, 0, 0],
                     "midpoints": [1, 2, 3, 4], "watchpoint_id": 3, "watchpoint_flags": 1, "disabled": 1})",
                 {"source", "destination", "hidden", "color", "midpoints", "watchpoint_id", "watchpoint_flags",
                  "disabled"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CordTest, ColourEqualToTheDefaultStaysUnwritten)
{
    boxAt("obj-1", 10, 10);
    boxAt("obj-2", 10, 100);
    t_jpatchline *line = cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 0]})");
    t_jrgba red{1, 0, 0, 1}, standard{};
    // The default is asked of the patcher, so the test does not depend on its actual numbers.
    jpatcher_getdefaultcolor(patcher, gensym("default_plcolor"), &standard);
    jpatchline_setcolor(line, &red);
    // The "defaultattr" method answers null while the cord has a colour of its own, and non-null
    // once the colour equals the default again.
    EXPECT_EQ(object_method(line, gensym("defaultattr"), gensym("patchlinecolor")), nullptr);
    jpatchline_setcolor(line, &standard);
    EXPECT_EQ(keysOf(line), std::vector<std::string>({"source", "destination", "hidden", "disabled"}));
    EXPECT_NE(object_method(line, gensym("defaultattr"), gensym("patchlinecolor")), nullptr);
}

/* A cord takes its patcher's cord colour, read through the style chain and kept between the
   cords of a load: a cord made after the patcher's colour or style changed takes the new one. */
TEST_F(CordTest, NewCordsTakeThePatchersCordColourAsItIsNow)
{
    boxAt("obj-1", 10, 10);
    boxAt("obj-2", 10, 100);
    t_object *p = &patcher->ob;
    // Asks the patcher afresh at each call, while colourOf reads the value stored in the cord.
    // Comparing the two shows whether a new cord took a stale colour.
    auto patcherAnswers = [&] {
        t_jrgba c{};
        object_attr_getcolor(p, gensym("patchlinecolor"), &c);
        return std::vector<double>{c.red, c.green, c.blue, c.alpha};
    };
    auto colourOf = [](t_jpatchline *line) {
        return std::vector<double>{line->color.red, line->color.green, line->color.blue, line->color.alpha};
    };
    t_jpatchline *first = cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 0]})");
    const std::vector<double> before = patcherAnswers();
    EXPECT_EQ(colourOf(first), before);

    t_jrgba green{0, 1, 0, 1};
    object_attr_setcolor(p, gensym("patchlinecolor"), &green);
    t_jpatchline *second = cordFrom(R"({"source": ["obj-1", 1], "destination": ["obj-2", 1]})");
    EXPECT_EQ(colourOf(second), patcherAnswers());
    EXPECT_EQ(colourOf(second), std::vector<double>({0, 1, 0, 1}));
    EXPECT_EQ(colourOf(first), before) << "a cord made before keeps its colour";

    char clashed = 0;
    t_dictionary *d = dictionary_fromjson(R"({"name":"bluecords","default":{"patchlinecolor":[0,0,1,1]}})");
    style_mergetopatcher(p, d, &clashed);
    object_free(d);
    object_attr_setsym(p, gensym("style"), gensym("bluecords"));
    // The green set above belongs to the patcher itself and would hide the style's colour. Marking
    // the attribute inherited lets the blue from "bluecords" through.
    object_attr_setinherited(p, gensym("patchlinecolor"), 1, 0);
    // The three cords use the port pairs 0-0, 1-1 and 0-1, since a second cord between the same
    // two ports would be refused.
    t_jpatchline *third = cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 1]})");
    EXPECT_EQ(colourOf(third), patcherAnswers());
    EXPECT_EQ(colourOf(third), std::vector<double>({0, 0, 1, 1}));
}

TEST_F(CordTest, OutletFiresRightToLeftThenBottomToTop)
{
    t_jbox *source = boxAt("src", 0, 0);
    boxAt("a", 100, 100);
    boxAt("b", 300, 100);
    boxAt("c", 200, 100);
    boxAt("low", 200, 150);
    for (const char *to : {"a", "b", "c", "low"})
        ASSERT_NE(cordFrom(std::string(R"({"source": ["src", 0], "destination": [")") + to + R"(", 0]})"), nullptr);
    // b at x 300 is rightmost and goes first. "low" and c share x 200, so the lower one, at y 150,
    // goes before the one at y 100; a at x 100 is last. The cords were made in the order a, b, c,
    // low, so creation order cannot pass for the right answer.
    EXPECT_EQ(fire(source), std::vector<std::string>({"b", "low", "c", "a"}));
}

TEST_F(CordTest, ConnectionPlacedByOneInsertionMatchesAWholeSort)
{
    // Receivers at whole positions, cords made in a scrambled order: each new connection is
    // placed by one walk; a whole re-sort afterwards must not change the order.
    t_jbox *source = boxAt("src", 0, 0);
    // Columns repeat so that the vertical order matters too, and r3 and r6 share the place 120,
    // 100, so the re-sort must also leave a tie as it was.
    const int xs[] = {40, 300, 40, 120, 300, 500, 120, 40, 220, 500};
    const int ys[] = {100, 60, 200, 100, 300, 100, 100, 50, 80, 90};
    for (int i = 0; i < 10; ++i) {
        const std::string id = "r" + std::to_string(i);
        boxAt(id.c_str(), xs[i], ys[i]);
        ASSERT_NE(cordFrom(R"({"source": ["src", 0], "destination": [")" + id + R"(", 0]})"), nullptr);
    }
    const std::vector<std::string> placed = fire(source);
    jbox_sort_outlet(source, jbox_getoutlet(source, 0));
    EXPECT_EQ(fire(source), placed);
    // r5 and r9 are both at x 500; r5 is lower, at y 100 against 90, and so fires first.
    EXPECT_EQ(placed.front(), "r5");
    EXPECT_EQ(placed.size(), 10u);
}

TEST_F(CordTest, PlaceholderGrowsThePortsItsCordsNeedAndNoFurther)
{
    t_jbox *real = boxAt("obj-1", 10, 10);
    // No class of this name exists, so the box becomes a placeholder, which the bogus check below
    // confirms.
    ASSERT_NE(make(R"({"zovclass": "nosuchclass", "id": "obj-2", "patching_rect": [10, 100, 40, 20]})"), nullptr);
    zovtest::consoleLines();
    t_jbox *bogus = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, gensym("obj-2")));
    ASSERT_TRUE(jbox_get_bogus(&bogus->b_ob));
    ASSERT_NE(cordFrom(R"({"source": ["obj-2", 3], "destination": ["obj-1", 1]})"), nullptr);
    // Ports count from zero, so a cord from outlet 3 needs four outlets. By the same sum, the cord
    // into inlet 2 needs at least three inlets.
    EXPECT_EQ(jbox_numoutlets(bogus), 4);
    ASSERT_NE(cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 2]})"), nullptr);
    EXPECT_GE(jbox_numinlets(bogus), 3);
    EXPECT_EQ(fire(real), std::vector<std::string>());
    EXPECT_TRUE(zovtest::consoleLines().empty());

    // Growth has an upper limit: these indices are refused with the ordinary range messages, and
    // the refused cord must not have added outlets on the way.
    EXPECT_EQ(cordFrom(R"({"source": ["obj-2", 4096], "destination": ["obj-1", 0]})"), nullptr);
    EXPECT_EQ(cordFrom(R"({"source": ["obj-1", 1], "destination": ["obj-2", 5000]})"), nullptr);
    EXPECT_EQ(zovtest::consoleLines(), std::vector<Line>({kOutletRange, kInletRange}));
    EXPECT_EQ(jbox_numoutlets(bogus), 4);
    EXPECT_EQ(cordCount(), 2);
}

TEST_F(CordTest, FreeingABoxFreesItsCordsAndTheirConnections)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    t_jbox *b = boxAt("obj-2", 10, 100);
    boxAt("obj-3", 100, 100);
    cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 0]})");
    cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-3", 0]})");
    cordFrom(R"({"source": ["obj-2", 0], "destination": ["obj-3", 1]})");
    t_atom which = zovtest::objectAtom(b);
    // Removing obj-2 takes the cord into it and the cord out of it, leaving obj-1 to obj-3. The
    // connection must also leave obj-1's outlet, or firing would send to a freed box.
    EXPECT_EQ(jpatcher_remove(patcher, gensym("remove"), 1, &which), ZOV_ERR_NONE);
    EXPECT_EQ(cordCount(), 1);
    EXPECT_EQ(fire(a), std::vector<std::string>({"obj-3"}));
    EXPECT_EQ(connectionCount(a, 0), 1);
}

} // namespace

namespace {

TEST_F(CordTest, WatchpointsAreCountedWhileCordsCarryThem)
{
    // The count may not start at zero, so the checks below are relative to this value.
    const t_atom_long before = wiretap_count();
    t_jbox *a = boxAt("obj-1", 10, 10);
    boxAt("obj-2", 10, 100);
    boxAt("obj-3", 100, 100);
    t_jpatchline *loaded = cordFrom(
        R"({"source": ["obj-1", 0], "destination": ["obj-2", 0], "watchpoint_id": 3, "watchpoint_flags": 1})");
    t_jpatchline *set = cordFrom(R"({"source": ["obj-2", 0], "destination": ["obj-3", 0]})");
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(wiretap_count(), before + 1);
    struct Step {
        t_atom_long id, flags;
        // The expected total for both cords, including the 1 that the loaded cord contributes
        // throughout.
        t_atom_long count;
    };
    // Changing the id from 4 to 5 leaves the count at 2, as the cord is already counted. Clearing
    // gives 1, and clearing again does not lower it further. The last step shows that non-zero
    // flags count even with id 0.
    const Step steps[] = {{4, 1, 2}, {5, 1, 2}, {0, 0, 1}, {0, 0, 1}, {0, 2, 2}};
    for (const Step &s : steps) {
        t_atom info[2] = {zovtest::longAtom(s.id), zovtest::longAtom(s.flags)};
        object_attr_setvalueof(set, gensym("wiretap_info"), 2, info);
        EXPECT_EQ(wiretap_count(), before + s.count) << s.id << " " << s.flags;
    }
    t_atom which = zovtest::objectAtom(a);
    // obj-1 is the source of the loaded cord, so that cord and its watchpoint go, leaving the one
    // on `set`.
    EXPECT_EQ(jpatcher_remove(patcher, gensym("remove"), 1, &which), ZOV_ERR_NONE);
    EXPECT_EQ(wiretap_count(), before + 1) << "a freed cord takes its watchpoint along";
    object_free(patcher);
    // Cleared so that the fixture does not keep a pointer to the freed patcher.
    patcher = nullptr;
    EXPECT_EQ(wiretap_count(), before);
}

} // namespace

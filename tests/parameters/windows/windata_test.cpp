/* The Parameters table over real parameters: which cells a type enables, the menus' items, the
   texts of Blob and File parameters, edits as undoable steps, sorting by order, rows following
   the hub, the tool column's actions, and value changes from a host thread. */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "paramwindowtest.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "toolkit/dataview/dataview.h"

namespace zovtest {
namespace {

class Windata : public ParamWindowTest {
protected:
    struct Menu {
        std::vector<std::string> items;
        std::vector<int> enabled;
    };
    // The count goes in as the room in the array, 64 items, and comes back as the number filled
    // in. A table that hands out no flags means that each item is enabled, so the helper writes 1
    // for it. The flag array is the caller's to free; the item texts are symbols and are not.
    static Menu menuOf(t_object *dv, const char *column, t_param_object *p)
    {
        t_atom items[64];
        long count = 64, current = -1;
        char *enabled = nullptr;
        jdataview_getcellmenu(dv, gensym(column), reinterpret_cast<t_rowref>(p), &count, items, &enabled, &current);
        Menu m;
        for (long i = 0; i < count; ++i) {
            m.items.push_back(atom_getsym(items + i)->s_name);
            m.enabled.push_back(enabled ? enabled[i] : 1);
        }
        sysmem_freeptr(enabled);
        return m;
    }
    /* What a host does to automate a parameter: a value, then a tick. */
    static void automate(t_param_object *p, double value, double time)
    {
        t_atom a = zov::floatAtom(value);
        object_attr_setvalueof(p, gensym("parameter_automation_value"), 1, &a);
        param_object_tick(p, 1, time);
    }
    // An empty vector is allowed and arrives as a count of 0, which is how the tests empty a cell.
    static void edit(t_object *dv, const char *column, t_param_object *p, std::vector<t_atom> atoms)
    {
        jdataview_setcellvalue(dv, gensym(column), reinterpret_cast<t_rowref>(p), static_cast<long>(atoms.size()),
                               atoms.data());
    }
};

TEST_F(Windata, CellsFollowTypeModulationAndUnitStyle)
{
    t_jpatcher *p = load({{"f", "\"parameter_type\": 0"},
                          {"fabs", "\"parameter_type\": 0, \"parameter_modmode\": 4"},
                          {"icustom", "\"parameter_type\": 1, \"parameter_unitstyle\": 9"},
                          {"e", "\"parameter_type\": 2, \"parameter_enum\": [\"a\", \"b\"]"},
                          {"blob", ""}});
    ASSERT_NE(p, nullptr);
    // The expected lists follow the order of enabledColumns(), since the columns are collected in
    // that order and the vectors are compared as a whole. Against the plain Float, modulation mode
    // 4 adds the modulation range, unit style 9 adds the units, and the enum loses unit style,
    // exponent, steps and modulation mode.
    struct Case {
        const char *tester;
        long numeric;
        std::vector<std::string> enabled; /* among the columns that follow the type */
    } cases[] = {
        {"f", 1,
         {"parameter_initial_enable", "parameter_range", "parameter_speedlim", "parameter_defer", "parameter_unitstyle",
          "parameter_exponent", "parameter_steps", "parameter_modmode", "parameter_mval", "parameter_lval"}},
        {"fabs", 1,
         {"parameter_initial_enable", "parameter_range", "parameter_speedlim", "parameter_defer", "parameter_unitstyle",
          "parameter_exponent", "parameter_steps", "parameter_modmode", "parameter_modrange", "parameter_mval",
          "parameter_lval"}},
        {"icustom", 1,
         {"parameter_initial_enable", "parameter_range", "parameter_speedlim", "parameter_defer", "parameter_unitstyle",
          "parameter_exponent", "parameter_steps", "parameter_modmode", "parameter_units", "parameter_mval",
          "parameter_lval"}},
        {"e", 1, {"parameter_initial_enable", "parameter_range", "parameter_speedlim", "parameter_defer", "parameter_mval", "parameter_lval"}},
        {"blob", 0, {"parameter_initial_enable"}},
        /* Right after its visibility changed a Float row keeps only what is not numeric. */
        {"f", 0, {"parameter_initial_enable"}},
    };
    for (const Case &c : cases) {
        t_param_object *param = paramOf(p, c.tester);
        ASSERT_NE(param, nullptr) << c.tester;
        std::vector<std::string> on;
        // The type column is left out of the comparison. Wrapping its name in a std::string makes
        // this a comparison of characters and not of two pointers.
        for (const char *column : zov::paramwindows::enabledColumns())
            if (column != std::string("parameter_type") && zov::paramwindows::cellEnabled(param, gensym(column), c.numeric))
                on.push_back(column);
        EXPECT_EQ(on, c.enabled) << c.tester << " numeric " << c.numeric;
    }
}

TEST_F(Windata, MenusOfferWhatTheTypeAllows)
{
    t_jpatcher *p = load({{"f", "\"parameter_type\": 0"}, {"i", "\"parameter_type\": 1"}, {"blob", ""}});
    t_object *dv = tableOf(p);
    ASSERT_NE(dv, nullptr);
    t_param_object *f = paramOf(p, "f"), *i = paramOf(p, "i"), *blob = paramOf(p, "blob");
    EXPECT_EQ(menuOf(dv, "parameter_modmode", f).enabled, (std::vector<int>{1, 1, 1, 1, 1}));
    // Only the first and the last of the five entries stay open for an integer parameter, while
    // the Float above has all five.
    EXPECT_EQ(menuOf(dv, "parameter_modmode", i).enabled, (std::vector<int>{1, 0, 0, 0, 1})) << "Unipolar is for Float";
    EXPECT_EQ(menuOf(dv, "parameter_invisible", blob).enabled, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(menuOf(dv, "parameter_invisible", f).items,
              (std::vector<std::string>{"Automated and Stored", "Stored Only", "Hidden"}));
    EXPECT_EQ(menuOf(dv, "parameter_unitstyle", i).items.size(), 11u);
    // One flag is expected per menu item, so the empty vector for 0 means a menu without any
    // items, not a menu with all of them off. Going from 1 to 2 opens the fourth item, and the
    // fifth stays closed in both.
    struct TypeCase {
        long typeEnable;
        std::vector<int> enabled;
    } types[] = {{0, {}}, {1, {1, 1, 1, 0, 0}}, {2, {1, 1, 1, 1, 0}}};
    for (const TypeCase &t : types) {
        object_attr_setlong(f, gensym("parameter_type_enable"), t.typeEnable);
        if (object_attr_getlong(f, gensym("parameter_type_enable")) != t.typeEnable)
            continue; /* a setting the parameter refuses is not a menu case */
        EXPECT_EQ(menuOf(dv, "parameter_type", f).enabled, t.enabled) << "type enable " << t.typeEnable;
    }
    // The separator counts as an item with flag 0, so the positions are 0 for revealing, 2 for
    // setting and 3 for updating the initial value. Those positions are the numbers an edit of
    // this column carries.
    Menu tool = menuOf(dv, "tool", i);
    EXPECT_EQ(tool.items, (std::vector<std::string>{"Reveal in Patcher", "-", "Set to Initial Value", "Update Initial Value"}));
    EXPECT_EQ(tool.enabled, (std::vector<int>{1, 0, 0, 1})) << "no initial value to set";
    EXPECT_EQ(text(dv, "parameter_initial", i), "") << "an attribute without atoms shows nothing, not what the buffer held";
}

TEST_F(Windata, FileAndBlobRowsShowOnlyTheirValues)
{
    t_jpatcher *p = load({{"file", "\"parameter_type\": 4"}, {"blob", ""}});
    t_object *dv = tableOf(p);
    ASSERT_NE(dv, nullptr);
    t_param_object *file = paramOf(p, "file"), *blob = paramOf(p, "blob");
    ASSERT_EQ(file->type, 4);
    EXPECT_EQ(text(dv, "parameter_type", file), "File");
    EXPECT_EQ(text(dv, "parameter_longname", file), "file");
    EXPECT_EQ(text(dv, "parameter_range", file), "");
    EXPECT_EQ(text(dv, "parameter_unitstyle", file), "");
    EXPECT_EQ(text(dv, "parameter_shortname", file), "") << "a File shows no short name";
    // Red starts at 0, so reading 0.75 proves that the table wrote the colour.
    t_jrgba colour{0, 0, 0, 1};
    jdataview_getcelltextcolor(dv, gensym("parameter_range"), reinterpret_cast<t_rowref>(file), &colour);
    EXPECT_DOUBLE_EQ(colour.red, 0.75) << "a cell a File cannot edit is grey";
    EXPECT_EQ(jdataview_getcelleditable(dv, gensym("parameter_range"), reinterpret_cast<t_rowref>(file)), 0);
    EXPECT_EQ(jdataview_getcelleditable(dv, gensym("parameter_longname"), reinterpret_cast<t_rowref>(file)), 1);

    EXPECT_EQ(text(dv, "parameter_type", blob), "Blob");
    // The text and the value of the cell are made separately and differ for one entry: the text
    // says "1 entry" and the value "1 entries". Both are pinned, so a change that unites them
    // shows up here.
    struct Case {
        long entries;
        std::string text, value;
    } cases[] = {{3, "3 entries", "3 entries"}, {1, "1 entry", "1 entries"}, {0, "0 entries", "0 entries"}};
    for (const Case &c : cases) {
        t_dictionary *d = dictionary_new();
        // The keys k0, k1 and so on differ, so the dictionary holds exactly as many entries as the
        // case names; equal keys would replace one another.
        for (long k = 0; k < c.entries; ++k)
            dictionary_appendlong(d, gensym(("k" + std::to_string(k)).c_str()), k);
        t_atom a = zov::objectAtom(d);
        object_setvalueof(tester(p, "blob"), 1, &a);
        EXPECT_EQ(text(dv, "parameter_mval", blob), c.text);
        t_atom value[4];
        // Room for four atoms going in, the number written coming out; the cell answers with a
        // single symbol.
        long count = 4;
        jdataview_getcellvalue(dv, gensym("parameter_mval"), reinterpret_cast<t_rowref>(blob), &count, value);
        ASSERT_EQ(count, 1);
        EXPECT_STREQ(atom_getsym(value)->s_name, c.value.c_str());
        // The tester is given a plain 0 before the dictionary is freed, so that d is no longer the
        // value last handed to it when the next case begins.
        t_atom none = zov::longAtom(0);
        object_setvalueof(tester(p, "blob"), 1, &none);
        object_free(d);
    }
}

TEST_F(Windata, EditsAreOneUndoableStepOfTheOwnersPatcher)
{
    t_jpatcher *p = load({{"gain", "\"parameter_type\": 0"}, {"trim", "\"parameter_type\": 0"}});
    t_object *dv = tableOf(p);
    ASSERT_NE(dv, nullptr);
    t_param_object *gain = paramOf(p, "gain");
    t_object *controller = jpatcher_get_controller(p);
    ASSERT_NE(controller, nullptr);
    // The starting style is remembered for the last undo of it, and it must not be 5 already, or
    // setting "Percent" would change nothing and the test would prove nothing.
    const int32_t style = gain->unitstyle;
    ASSERT_NE(style, 5);
    edit(dv, "parameter_longname", gain, {zov::symbolAtom(gensym("volume"))});
    EXPECT_STREQ(gain->longname->s_name, "volume");
    EXPECT_EQ(text(dv, "parameter_longname", gain), "volume");
    // The menu's text is turned into a number on the way in: "Percent" is stored as 5, and a text
    // that matches no style as 10.
    edit(dv, "parameter_unitstyle", gain, {zov::symbolAtom(gensym("Percent"))});
    EXPECT_EQ(gain->unitstyle, 5);
    edit(dv, "parameter_unitstyle", gain, {zov::symbolAtom(gensym("No such style"))});
    EXPECT_EQ(gain->unitstyle, 10) << "an unknown text is Native";
    // Three edits made three steps, taken back from the newest: the style goes from 10 to 5, then
    // to the remembered one, and the third undo restores the name "gain". An edit that recorded
    // two steps, or none, would put the sequence out of line.
    object_method(controller, gensym("undo"));
    EXPECT_EQ(gain->unitstyle, 5);
    object_method(controller, gensym("undo"));
    EXPECT_EQ(gain->unitstyle, style);
    object_method(controller, gensym("undo"));
    EXPECT_STREQ(gain->longname->s_name, "gain");
}

TEST_F(Windata, EditsOfTheWrongKindChangeNothing)
{
    t_jpatcher *p = load({{"gain", "\"parameter_type\": 0, \"parameter_steps\": 4, \"parameter_exponent\": 2.0"}});
    t_object *dv = tableOf(p);
    t_param_object *gain = paramOf(p, "gain");
    ASSERT_NE(dv, nullptr);
    // A symbol has no meaning in an integer cell, so the 4 from the saved settings must remain and
    // not turn into 0.
    edit(dv, "parameter_steps", gain, {zov::symbolAtom(gensym("many"))});
    EXPECT_EQ(gain->steps, 4);
    // Neither value compares or calculates like an ordinary number, so both have to be stopped
    // before they reach the exponent.
    edit(dv, "parameter_exponent", gain, {zov::floatAtom(std::nan(""))});
    edit(dv, "parameter_exponent", gain, {zov::floatAtom(INFINITY)});
    EXPECT_DOUBLE_EQ(gain->exponent, 2.0);
    // 1e300 is far beyond any integer type, and converting it directly is undefined in C++. The
    // test asks only for a positive result, not for a particular limit.
    edit(dv, "parameter_order", gain, {zov::floatAtom(1e300)});
    EXPECT_GT(gain->order, 0) << "a huge order saturates rather than wrapping";
    // No atoms at all is a valid edit, unlike the symbol above, so here the 4 does give way to 0.
    edit(dv, "parameter_steps", gain, {});
    EXPECT_EQ(gain->steps, 0) << "an emptied integer cell is 0";
}

TEST_F(Windata, OrderSortsByParameterOrderBothWays)
{
    // The orders 3, 1 and 2 make both expected results, b c a and a c b, differ from the load
    // order a b c. A sort that did nothing would fail in either direction.
    t_jpatcher *p = load({{"a", "\"parameter_order\": 3"}, {"b", "\"parameter_order\": 1"}, {"c", "\"parameter_order\": 2"}});
    t_object *dv = tableOf(p);
    ASSERT_NE(dv, nullptr);
    t_param_object *a = paramOf(p, "a"), *b = paramOf(p, "b"), *c = paramOf(p, "c");
    // A last argument of 1 sorts upwards and 0 downwards.
    jdataview_sort(dv, gensym("parameter_order"), 1);
    EXPECT_EQ(rows(dv), (std::vector<t_param_object *>{b, c, a}));
    jdataview_sort(dv, gensym("parameter_order"), 0);
    EXPECT_EQ(rows(dv), (std::vector<t_param_object *>{a, c, b}));
}

TEST_F(Windata, RowsFollowTheHub)
{
    t_jpatcher *p = load({{"a", ""}, {"b", ""}});
    t_object *dv = tableOf(p);
    ASSERT_NE(dv, nullptr);
    EXPECT_EQ(rows(dv).size(), 2u);
    // The box is made after the table was built. It becomes a parameter only when
    // "parameter_enable" is set below, and the queues must run before the hub and the table are
    // asked about it.
    t_object *added = newobject_sprintf(reinterpret_cast<t_object *>(p),
                                        "@zovclass newobj @text param_tester @patching_rect 200 20 100 22 @varname c");
    ASSERT_NE(added, nullptr);
    object_attr_setlong(tester(p, "c"), gensym("parameter_enable"), 1);
    runQueues();
    t_param_object *c = paramOf(p, "c");
    ASSERT_NE(c, nullptr);
    // Counts the row instead of looking for it, so a parameter listed twice fails as well as a
    // missing one.
    auto listed = [&](t_param_object *q) {
        std::vector<t_param_object *> r = rows(dv);
        return std::count(r.begin(), r.end(), q);
    };
    EXPECT_EQ(listed(c), 1) << "a new parameter gets a row";
    /* A deleted box's parameter stays as a bogus one (undo finds it): its row stays, and reads
       empty without an owner. */
    t_param_object *a = paramOf(p, "a");
    object_free(jpatcher_getnamedbox(p, gensym("a")));
    runQueues();
    // This has to stop the test when it fails, because the next lines read through the pointer.
    ASSERT_TRUE(zov::live_object_contains(a));
    EXPECT_NE(a->bogus, 0);
    EXPECT_EQ(listed(a), 1);
    EXPECT_EQ(text(dv, "parameter_longname", a), "");
    // The neighbour still shows its name, so the empty text above belongs to the deleted box's row
    // and not to the whole table.
    EXPECT_EQ(text(dv, "parameter_longname", paramOf(p, "b")), "b");
}

TEST_F(Windata, ToolSetsAndUpdatesTheInitialValue)
{
    t_jpatcher *p = load({{"gain", "\"parameter_type\": 0, \"parameter_mmax\": 100.0, \"parameter_initial_enable\": 1, "
                                   "\"parameter_initial\": [25.0]"}});
    t_object *dv = tableOf(p);
    t_param_object *gain = paramOf(p, "gain");
    ASSERT_NE(dv, nullptr);
    auto value = [&] {
        // The value comes back in an array the caller frees. With nothing returned the result is
        // -1, which is neither the 25 nor the 40 the test works with.
        long ac = 0;
        t_atom *av = nullptr;
        object_getvalueof(tester(p, "gain"), &ac, &av);
        const double v = ac > 0 ? atom_getfloat(av) : -1;
        sysmem_freeptr(av);
        return v;
    };
    t_atom forty = zov::floatAtom(40);
    object_setvalueof(tester(p, "gain"), 1, &forty);
    runQueues();
    // The third flag is 1 here because the parameter has an initial value enabled; a parameter
    // without one shows 0 at that place.
    EXPECT_EQ(menuOf(dv, "tool", gain).enabled, (std::vector<int>{1, 0, 1, 1}));
    // An edit of this column is an action: the number is the position in the tool menu, so 2 is
    // "Set to Initial Value" and 3 is "Update Initial Value".
    edit(dv, "tool", gain, {zov::longAtom(2)});
    runQueues();
    EXPECT_DOUBLE_EQ(value(), 25.0) << "Set to Initial Value";
    // The action before put the parameter back to 25, so 40 is set once more; otherwise updating
    // the initial value would store the 25 it already had.
    object_setvalueof(tester(p, "gain"), 1, &forty);
    runQueues();
    edit(dv, "tool", gain, {zov::longAtom(3)});
    EXPECT_EQ(text(dv, "parameter_initial", gain), "40.");
    edit(dv, "tool", gain, {zov::longAtom(1)}); /* the separator */
    // The menu has four items, 0 to 3, so 99 names none of them. Like the separator it must be
    // ignored, and the initial value keeps its 40.
    edit(dv, "tool", gain, {zov::longAtom(99)});
    EXPECT_EQ(text(dv, "parameter_initial", gain), "40.");
}

/* A host thread automates while the table is read and edited on the main thread: the changes
   reach the table on the main thread, and the last value is what the cell shows. */
TEST_F(Windata, HostAutomationReachesTheTableOnTheMainThread)
{
    // The automated value is not a share of the range: with a maximum of 200, an automation value
    // of 0.5 must end as 0.5 and not as 100.
    t_jpatcher *p = load({{"cutoff", "\"parameter_type\": 0, \"parameter_mmax\": 200.0"}});
    t_object *dv = tableOf(p);
    t_param_object *param = paramOf(p, "cutoff");
    ASSERT_NE(dv, nullptr);
    param->speedlim = 0;
    std::atomic<bool> done{false};
    // The 3000 values run from 0 to 0.995 with times from 1000 to 3999. The closing 0.5 has the
    // latest time, 9000, and the flag is raised only after it, so once the main thread sees the
    // flag that value has been handed over.
    std::thread host([&] {
        for (long i = 0; i < 3000; ++i)
            automate(param, static_cast<double>(i % 200) / 200.0, 1000.0 + static_cast<double>(i));
        automate(param, 0.5, 9000.0);
        done = true;
    });
    // Goes on for at least 50 rounds even if the host thread has finished before the first one, so
    // reading, editing and running the queues are all exercised in either case.
    for (int round = 0; !done.load() || round < 50; ++round) {
        (void)text(dv, "parameter_mval", param);
        // Cycles through 1, 2 and 3, so each edit differs from the one before it and is a real
        // change while the other thread automates.
        t_atom e = zov::floatAtom(1.0 + round % 3);
        jdataview_setcellvalue(dv, gensym("parameter_exponent"), reinterpret_cast<t_rowref>(param), 1, &e);
        runQueues();
        if (round > 100000)
            break; /* hang guard */
    }
    host.join();
    // A change may have been queued after the loop last ran the queues. With the thread joined
    // nothing new can arrive, so this run delivers what is left.
    runQueues();
    EXPECT_DOUBLE_EQ(param->lval, 0.5) << "the host's last value";
    // Only the first three characters are compared, which leaves the number of decimals in the
    // cell open.
    EXPECT_EQ(text(dv, "parameter_lval", param).substr(0, 3), "0.5");
}

/* A change carried over from a host thread finds its table or its parameter gone when it
   runs: nothing is read through either (the sanitizers watch). */
TEST_F(Windata, ACarriedChangeOfATableOrParameterFreedMeanwhileIsDropped)
{
    t_jpatcher *p = load({{"cutoff", "\"parameter_type\": 0"}});
    ASSERT_NE(tableOf(p), nullptr);
    t_param_object *param = paramOf(p, "cutoff");
    param->speedlim = 0;
    // The tick runs on the other thread, and joining it at once means it is over before the test
    // goes on. The queues have not run on the main thread since, so the change is still waiting
    // when the window is freed.
    std::thread first([&] { automate(param, 0.25, 1000.0); });
    first.join();
    // The window is already open, so this returns the same one. The viewer's address is kept for
    // the lookup after it is gone.
    t_param_hub_window *w = show(p);
    t_param_hub_windata *viewer = w->viewer;
    object_free(w->patcher); /* the window closes before the queue runs */
    EXPECT_FALSE(zov::live_object_contains(viewer));
    runQueues();

    // A new window is built, since the first one is closed. The second round thus starts with a
    // live table and loses the parameter as well.
    ASSERT_NE(tableOf(p), nullptr);
    std::thread second([&] { automate(param, 0.75, 2000.0); });
    second.join();
    // The patcher is freed by hand below, so TearDown must not find it in the list.
    loaded_.clear();
    object_free(p); /* the hub, its window and the parameters go before the queue runs */
    // Freeing the whole patcher really ends the parameter, unlike deleting a single box, which
    // leaves a bogus one alive. The queued change therefore meets an address without an object.
    EXPECT_FALSE(zov::live_object_contains(param));
    runQueues();
}

} // namespace
} // namespace zovtest

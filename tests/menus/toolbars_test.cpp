/*
 * Loads a JSON interface description and checks what the menu system builds from it: toolbars with
 * their bound items, controls, status answers, click results and the view the window layer gets.
 * The fixture loads the shared description before each test, and tests then reach an item by
 * toolbar id and position, so the order of the "commands" arrays is part of what the case tables
 * rely on. Tests that need a particular entry load a further fragment on top of the shared one.
 * Where a command has to reach its target, the test first binds the fixture's receiver to
 * "tb_target", the name the commands carry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "menus/toolbars.h"
#include "menustest.h"
#include "kernel/appservices.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "patcher/patcherseams.h"
#include "testatoms.h"
#include "testconsole.h"
#include "window/toolbarcalls.h"

namespace {

using menustest::Received;
using zovtest::sym;

/* One interface file for the cases below: a command, menus with and without a default command
   (a menu's first command is its default one unless it names another),
   a control with an enabler, a toolbar naming them all and an unknown name, and groups. */
const char *const kToolbarsInterface = R"({"commands": [
    {"message": "tb_lock", "label": "Lock", "target": "tb_target", "flags": 1,
     "icon": "lock.svg", "downicon": "unlock.svg", "color": "tb_red"},
    {"message": "tb_new", "label": "New Thing", "target": "tb_target", "flags": 128},
    {"message": "tb_enabler", "label": "Enabler", "target": "tb_target"}],
  "menus": [
    {"id": "tb_withdefault", "label": "With Default", "defaultcommand": "tb_new", "flags": 4,
     "commands": ["tb_lock"]},
    {"id": "tb_nodefault", "label": "Plain Menu", "flags": 8, "commands": []}],
  "controls": [
    {"id": "tb_slider", "classname": "tb_sliderclass", "label": "Slider", "enabler": "tb_enabler",
     "length": 60, "minlength": 40, "min": -1, "max": 2.5, "initial": 0.5, "color": "tb_blue"},
    {"id": "tb_bare", "classname": "tb_bareclass"},
    {"id": "tb_oddlength", "classname": "tb_bareclass", "length": 1e12, "initial": "text"},
    {"classname": "tb_noid"},
    {"id": "tb_noclass"}],
  "toolbars": [
    {"id": "tb_bar", "flags": 3,
     "commands": ["tb_lock", "tb_withdefault", "tb_nodefault", "tb_slider", "tb_nothing"]},
    {"id": "tb_side", "commands": ["-", "tb_lock"]},
    {"id": "tb_empty", "commands": []},
    {"id": "tb_none"}],
  "toolbargroups": [
    {"id": "tb_group", "toolbar": "tb_bar", "lefttoolbar": "tb_side", "righttoolbar": "tb_missing"},
    {"toolbar": "tb_bar"}]})";

class Toolbars : public ::testing::Test {
protected:
    // The last two calls throw away their results on purpose: both reads empty their record, so a
    // test that counts console lines or received messages starts from nothing, whatever loading
    // produced.
    void SetUp() override
    {
        receiver = menustest::newReceiver(true, -1);
        menustest::load(kToolbarsInterface);
        zovtest::consoleLines();
        menustest::takeReceived();
    }
    void TearDown() override { object_free(receiver); }

    // The item stays in the toolbar's own list, so callers must not free it. An unknown toolbar id
    // gives null.
    t_jtoolbaritem *itemAt(const char *toolbar, long index)
    {
        t_jtoolbar *x = jtoolbar_lookup(sym(toolbar));
        return x ? static_cast<t_jtoolbaritem *>(linklist_getindex(x->t_items, index)) : nullptr;
    }
    // Owned by the fixture for one test. It is the object the tests bind to "tb_target" and the
    // one whose "updatecommand" answer they set.
    t_object *receiver = nullptr;
};

// Position 1 shows the difference between the two names an item has: t_name stays
// "tb_withdefault", the name in the list, while "getname" reports "tb_new", the menu's default
// command.
TEST_F(Toolbars, EachListedNameIsBoundToACommandAMenuAControlOrNothing)
{
    struct Case {
        long index;
        // A null in command, menu or control means that binding must be absent; a null
        // reportedName means "getname" must give null.
        const char *name, *command, *menu, *control, *label, *reportedName;
    };
    const Case cases[] = {
        {0, "tb_lock", "tb_lock", nullptr, nullptr, "Lock", "tb_lock"},
        {1, "tb_withdefault", "tb_new", "tb_withdefault", nullptr, "With Default", "tb_new"},
        {2, "tb_nodefault", nullptr, "tb_nodefault", nullptr, "Plain Menu", nullptr},
        {3, "tb_slider", nullptr, nullptr, "tb_slider", "Slider", "tb_slider"},
        {4, "tb_nothing", nullptr, nullptr, nullptr, "", "tb_nothing"},
    };
    t_jtoolbar *bar = jtoolbar_lookup(sym("tb_bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(linklist_getsize(bar->t_items), 5);
    EXPECT_EQ(bar->t_flags, 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t_jtoolbaritem *item = itemAt("tb_bar", c.index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->t_name, sym(c.name));
        // Symbols are unique per text, so comparing pointers compares names. The null branches let
        // one line check both a binding and its absence.
        EXPECT_EQ(item->t_command ? item->t_command->c_name : nullptr, c.command ? sym(c.command) : nullptr);
        EXPECT_EQ(item->t_menu ? item->t_menu->m_name : nullptr, c.menu ? sym(c.menu) : nullptr);
        EXPECT_EQ(item->t_control ? item->t_control->c_id : nullptr, c.control ? sym(c.control) : nullptr);
        EXPECT_EQ(object_attr_getsym(item, sym("dragrole")), sym("object"));
        // The name starts as "unset" so that the null expected for "tb_nodefault" can only come
        // from the call having written it.
        t_symbol *label = nullptr, *name = sym("unset");
        object_method(item, sym("getlabel"), &label);
        object_method(item, sym("getname"), &name);
        EXPECT_EQ(label, sym(c.label));
        EXPECT_EQ(name, c.reportedName ? sym(c.reportedName) : nullptr);
    }
}

TEST_F(Toolbars, ControlEntriesTakeTheirDefaultsAndEntriesWithoutIdOrClassMakeNothing)
{
    // "tb_bare" gives nothing but an id and a class name, so each value checked on it is a
    // default.
    t_jcontrol *bare = jcontrol_lookup(sym("tb_bare"));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->c_updatemessage, sym("update"));
    EXPECT_EQ(bare->c_target, sym("owner"));
    EXPECT_EQ(bare->c_length, 100);
    // Without a "minlength" the minimum equals the default length of 100; the slider below keeps
    // its own pair, 60 and 40.
    EXPECT_EQ(bare->c_minlength, 100);
    EXPECT_EQ(bare->c_initial, 0.0);
    EXPECT_EQ(bare->c_min, 0.0);
    EXPECT_EQ(bare->c_max, 1.0);
    EXPECT_EQ(bare->c_enabler, sym(""));
    EXPECT_EQ(bare->c_label, nullptr);
    EXPECT_EQ(bare->c_flags, 0);

    t_jcontrol *slider = jcontrol_lookup(sym("tb_slider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->c_length, 60);
    EXPECT_EQ(slider->c_minlength, 40);
    EXPECT_EQ(slider->c_min, -1.0);
    EXPECT_EQ(slider->c_max, 2.5);
    EXPECT_EQ(slider->c_initial, 0.5);
    EXPECT_EQ(slider->c_color, sym("tb_blue"));

    /* a length past any layout and a text where a number belongs read as the defaults */
    t_jcontrol *odd = jcontrol_lookup(sym("tb_oddlength"));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->c_length, 100);
    EXPECT_EQ(odd->c_initial, 0.0);

    // A control needs a class name as well as an id. A toolbar with an empty or absent "commands"
    // list is not made at all, so the lookup gives null, not a toolbar without items.
    EXPECT_EQ(jcontrol_lookup(sym("tb_noclass")), nullptr);
    EXPECT_EQ(jtoolbar_lookup(sym("tb_empty")), nullptr);
    EXPECT_EQ(jtoolbar_lookup(sym("tb_none")), nullptr);
}

TEST_F(Toolbars, StateComesFromTheCommandOrTheControlsEnablerAndOnlyAnAnswerSetsEnabled)
{
    // The binding has to last for the whole loop, since "tb_lock" and "tb_enabler" both ask
    // "tb_target" whether they are enabled.
    menustest::Binding target("tb_target", receiver);
    struct Case {
        long index;
        long answer;         /* what the target's "updatecommand" answers */
        long commandState;   /* the command's state before asking */
        long checked, enabled; /* what comes back, from 7 and 7 */
    };
    // An answer is reduced to 0 or 1: in the third row the target answers 5 and enabled comes back
    // as 1, while checked follows the command's own state, 0. The starting value 7 is neither, so
    // a 7 left at the end proves that nothing was written.
    const Case cases[] = {
        {0, -1, 1, 1, 7}, /* no answer: enabled untouched */
        {0, 0, 0, 0, 0},  {0, 5, 0, 0, 1},
        {3, 1, 0, 0, 1},  /* the control's enabler */
        {4, 1, 1, 7, 7},  /* nothing bound: nothing written */
    };
    for (const Case &c : cases) {
        // Gives each row its own number, for example 301 for the slider's row and 401 for the
        // unbound item.
        SCOPED_TRACE(c.index * 100 + c.answer);
        menustest::setEnableAnswer(receiver, c.answer);
        // Both commands get the state because the rows differ in whom they ask: position 0 uses
        // "tb_lock", position 3 the slider's enabler.
        jmenu_command_setstate(sym("tb_lock"), c.commandState);
        jmenu_command_setstate(sym("tb_enabler"), c.commandState);
        long checked = 7, enabled = 7;
        // The result is 0 for the unbound item too, so it does not tell a caller whether anything
        // was written; the two output values do.
        EXPECT_EQ(jtoolbaritem_getstatus(itemAt("tb_bar", c.index), nullptr, &checked, &enabled), 0);
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(enabled, c.enabled);
    }
    // The enabler's name has by now been resolved to the command object itself.
    EXPECT_EQ(jcontrol_lookup(sym("tb_slider"))->c_enablercommand, jcommand_lookup(sym("tb_enabler")));
}

/* An owner with a "locked" attribute: a toggle aimed at the owner reads the owner's value. */
struct LockOwner {
    // Must stay the first member: the allocated object is cast to LockOwner, and its header is
    // what gets passed on as the owner.
    t_object ob;
    t_atom_long locked;
};

TEST_F(Toolbars, AToggleOfTheOwnersAttributeShowsThatOwnersValue)
{
    // The static makes the class register only once per process, even if the test is repeated.
    static t_class *const ownerClass = [] {
        t_class *c = class_new("tb_lockowner", nullptr, nullptr, sizeof(LockOwner), nullptr, 0);
        // The attribute reads the field by its offset, so plain assignments to "locked" below are
        // enough to change what the toggle sees.
        class_addattr(c, attr_offset_new("locked", sym("long"), 0, nullptr, nullptr, offsetof(LockOwner, locked)));
        class_register(sym("nobox"), c);
        return c;
    }();
    menustest::load(R"({"commands": [{"message": "locked", "label": "Locked", "target": "owner", "flags": 3}],
        "toolbars": [{"id": "tb_lockbar", "commands": ["locked"]}]})");
    auto *a = static_cast<LockOwner *>(object_alloc(ownerClass));
    auto *b = static_cast<LockOwner *>(object_alloc(ownerClass));
    a->locked = 1;
    b->locked = 0;
    t_jtoolbaritem *item = itemAt("tb_lockbar", 0);
    // Going back to the first owner matters: the sequence 1, 0, 1 shows that the value is read
    // from the owner passed in on each call and not kept in the item.
    for (auto [owner, expected] : {std::pair{a, 1L}, std::pair{b, 0L}, std::pair{a, 1L}}) {
        // Starts at -1 so that neither expected value, 0 or 1, can be a leftover.
        long checked = -1, enabled = 1;
        jtoolbaritem_getstatus(item, &owner->ob, &checked, &enabled);
        EXPECT_EQ(checked, expected);
    }
    object_free(a);
    object_free(b);
}

TEST_F(Toolbars, AClickRunsTheCommandAndAnItemWithNothingBoundSaysSo)
{
    menustest::Binding target("tb_target", receiver);
    // The fourth argument tells a plain click (0) from a click on the menu part (1).
    jtoolbaritem_processclick(itemAt("tb_bar", 0), nullptr, nullptr, 0, 0, 0);
    /* a press-and-hold menu's plain click runs its default command */
    jtoolbaritem_processclick(itemAt("tb_bar", 1), nullptr, nullptr, 0, 0, 0);
    // Taking the messages also empties the record, so the check for an empty one further down sees
    // only the later menu click.
    auto received = menustest::takeReceived();
    ASSERT_EQ(received.size(), 2u);
    // Tests for a prefix, so anything that follows the message name in the text does not matter.
    EXPECT_EQ(received[0].text.rfind("tb_lock", 0), 0u);
    EXPECT_EQ(received[1].text.rfind("tb_new", 0), 0u);
    /* a menu click on a menu that does not pop up (flag 8) runs nothing */
    jtoolbaritem_processclick(itemAt("tb_bar", 2), nullptr, nullptr, 1, 0, 0);
    EXPECT_TRUE(menustest::takeReceived().empty());
    /* nothing bound, and a menu without a default command clicked off its menu part */
    for (long index : {4L, 2L}) {
        // Emptied in each round, so the single line expected below belongs to this click.
        zovtest::consoleLines();
        jtoolbaritem_processclick(itemAt("tb_bar", index), nullptr, nullptr, 0, 0, 0);
        const auto lines = zovtest::consoleLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, "click, but no command object!");
    }
}

TEST_F(Toolbars, TheWindowLayerFindsEachPositionsToolbarThroughTheGroupOrTheSetName)
{
    const auto &calls = zov::window::toolbarCalls();
    struct Case {
        const char *set;
        int position;
        size_t count;
    };
    // In a group, position 0 shows its "toolbar" and position 2 its "lefttoolbar", whose two items
    // are "-" and "tb_lock". A name that is no group but a toolbar's id serves position 0 only,
    // hence 5 items at 0 and none at 2 for "tb_bar". Unknown names give an empty list.
    const Case cases[] = {
        {"tb_group", 0, 5}, {"tb_group", 1, 0}, {"tb_group", 2, 2}, {"tb_group", 3, 0},
        {"tb_bar", 0, 5},   {"tb_bar", 2, 0},   {"tb_unknown", 0, 0}, {"", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.set) + " " + std::to_string(c.position));
        EXPECT_EQ(calls.items(sym(c.set), c.position).size(), c.count);
    }
    const auto items = calls.items(sym("tb_group"), 0);
    const auto lock = calls.face(items[0]);
    EXPECT_TRUE(lock.command);
    EXPECT_EQ(lock.icon, sym("lock.svg"));
    EXPECT_EQ(lock.downIcon, sym("unlock.svg"));
    EXPECT_EQ(lock.color, sym("tb_red"));
    /* a menu's face is the menu's, its command flags its default command's */
    const auto menu = calls.face(items[1]);
    EXPECT_TRUE(menu.menu);
    EXPECT_EQ(menu.menuFlags, 4);
    // The 128 is the flag value of "tb_new", while the 4 above belongs to the menu
    // "tb_withdefault".
    EXPECT_EQ(menu.commandFlags, 128);
    const auto control = calls.face(items[3]);
    EXPECT_TRUE(control.control);
    EXPECT_EQ(control.length, 60);
    EXPECT_EQ(control.minLength, 40);
    EXPECT_EQ(control.color, sym("tb_blue"));

    EXPECT_EQ(zov::patcher::patcherSeams().toolbarFlags(sym("tb_bar")), 3);
    // An unknown toolbar gives -1, which keeps it apart from a known one whose flags are 0.
    EXPECT_EQ(zov::patcher::patcherSeams().toolbarFlags(sym("tb_unknown")), -1);
}

TEST_F(Toolbars, HostileListsMakeInertItemsAndNoCrash)
{
    // Every third name, starting with the first, is "--" and the rest are "tb_lock". With the two
    // numbers added below, the list has 10002 entries.
    std::string names;
    for (int i = 0; i < 10000; ++i)
        names += std::string(i ? "," : "") + (i % 3 ? "\"tb_lock\"" : "\"--\"");
    menustest::load(R"({"toolbars": [{"id": "tb_huge", "flags": "x", "commands": [)" + names +
                    R"(, 5, 2.5]}, {"id": "tb_huge2", "commands": "tb_lock"}]})");
    t_jtoolbar *huge = jtoolbar_lookup(sym("tb_huge"));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(linklist_getsize(huge->t_items), 10000); /* numbers name nothing and are skipped */
    // A text where the flags number belongs reads as 0.
    EXPECT_EQ(huge->t_flags, 0);
    // A lone string in place of the array counts as a list of one name.
    t_jtoolbar *single = jtoolbar_lookup(sym("tb_huge2"));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(linklist_getsize(single->t_items), 1);
    long checked = 0, enabled = 1;
    // A null item is accepted and gives the same result, 0, as an item with nothing bound.
    EXPECT_EQ(jtoolbaritem_getstatus(nullptr, nullptr, &checked, &enabled), 0);
    jtoolbaritem_processclick(nullptr, nullptr, nullptr, 1, 0, 0);
    EXPECT_EQ(jtoolbar_appendcommand(nullptr, sym("tb_lock")), -1);
}

} // namespace

/*
 * Loads small JSON definitions of commands and menus, changes the menus through the menu calls,
 * and checks that a menu's own items and those of its platform menu stay in step. Tests find menus
 * and commands by symbol, then read the item list, the platform items and the lookups by id.
 * Positions count from 1 while the item list is indexed from 0, hence the "position - 1" in the
 * loops. Menus, commands, console lines and received messages are shared by the whole process, so
 * the fixture clears them before each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "kernel/symbols.h"
#include "menus/generated.h"
#include "menus/jmenu.h"
#include "menus/menumodel.h"
#include "menus/runcommand.h"
#include "menustest.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "testconsole.h"
#include "testatoms.h"

namespace {

using zovtest::sym;

std::string platformText(t_jmenu *menu, long position)
{
    char buffer[256];
    sysmenu_gettext(menu->m_platform, position, buffer);
    return buffer;
}

// Gives direct access to the platform item, for the states that have no getter used here, such as
// separator, header, enabled and submenu.
t_jm *platformItem(t_jmenu *menu, long position) { return zov::menus::itemAt(menu->m_platform, position); }

// Shuts the menu layer down on both sides of a test, so that definitions loaded by one test cannot
// answer the lookups of the next.
class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        jm_shutdown();
        // Comes after the shutdown, so that anything the shutdown prints is dropped as well.
        zovtest::consoleLines();
        menustest::takeReceived();
    }
    void TearDown() override { jm_shutdown(); }
};

TEST_F(Menus, EditCommandsTakeTheToolkitIdsAndSeparatorsKeepTheirPlace)
{
    menustest::load(R"({"commands": [{"message": "cut", "label": "Cut"}, {"message": "copy", "label": "Copy"},
        {"message": "paste", "label": "Paste"}, {"message": "jt_plain", "label": "Plain"}],
        "menus": [{"id": "jt_edit", "label": "Edit", "commands": ["cut", "-", "copy", "paste"]},
                  {"id": "jt_plainmenu", "commands": ["jt_plain", "jt_plain"]}]})");
    t_jmenu *edit = jmenu_lookup(sym("jt_edit"));
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->m_items->size(), 4u);
    EXPECT_EQ(sysmenu_itemcount(edit->m_platform), 4);
    EXPECT_TRUE(platformItem(edit, 2)->separator);
    // The 0 only fills the separator's place: position 2 is skipped in the loop, and "copy" stays
    // at position 3.
    const t_atom_long ids[] = {JMENU_ID_CUT, 0, JMENU_ID_COPY, JMENU_ID_PASTE};
    for (long position = 1; position <= 4; ++position) {
        t_jmenuitem *item = (*edit->m_items)[static_cast<std::size_t>(position - 1)];
        if (position != 2) {
            EXPECT_EQ(item->i_position, position);
            EXPECT_EQ(item->i_id, ids[position - 1]);
            EXPECT_EQ(platformItem(edit, position)->commandid, ids[position - 1]);
            EXPECT_EQ(jcommand_fromid(item->i_id), item->i_command);
        }
    }
    // The definition names no default command, so the menu's first one is taken.
    EXPECT_EQ(edit->m_defaultcommand, sym("cut"));
    t_jmenu *plain = jmenu_lookup(sym("jt_plainmenu"));
    // Ordinary commands take ids from the counter, one per item: the same command listed twice
    // gets two consecutive ids. The command itself keeps the id of its latest item, while a lookup
    // by id still tells the two items apart.
    t_atom_long first = (*plain->m_items)[0]->i_id;
    EXPECT_GE(first, JMENU_ID_FIRST);
    EXPECT_EQ((*plain->m_items)[1]->i_id, first + 1);
    EXPECT_EQ(jcommand_lookup(sym("jt_plain"))->c_id, first + 1);
    EXPECT_EQ(jmenuitem_fromid(first), (*plain->m_items)[0]);
}

/* Item ids are process-wide and this uses up the counter, so it runs in a child process. */
TEST_F(Menus, ItemIdsOfAListFilledAtEachOpeningStayWithinSixteenBitsAndApart)
{
    // In this style the child starts the test program anew and runs only this test, so the counter
    // does not depend on the tests that ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            menustest::load(R"({"commands": [{"message": "jt_kept", "label": "Kept"},
                {"message": "jt_row", "label": "Row"}], "menus": [{"id": "jt_rows", "commands": ["jt_kept"]}]})");
            t_jmenu *menu = jmenu_lookup(sym("jt_rows"));
            t_jcommand *row = jcommand_lookup(sym("jt_row"));
            const t_atom_long kept = menu ? (*menu->m_items)[0]->i_id : 0;
            // A window list of 200 rows made anew at each of 350 openings: 70,000 items in all.
            for (int opening = 0; menu && opening < 350; ++opening) {
                // Removes the items of this command only, so "jt_kept" stays at position 1 with
                // the id it had from the start. Its id must survive while the counter runs on.
                jmenu_clearcommands(menu, row);
                // 350 openings of 200 rows use more ids than the 65,536 that sixteen bits can tell
                // apart, so ids must be used again without touching one still in a menu.
                for (int i = 0; i < 200; ++i)
                    jmenu_addenum2(menu, row->c_name, "window", nullptr);
            }
            bool ok = menu && menu->m_items->size() == 201u && jcommand_fromid(kept) == jcommand_lookup(sym("jt_kept"));
            std::unordered_set<long> cut;
            for (long position = 1; ok && position <= 201; ++position) {
                t_jmenuitem *item = (*menu->m_items)[static_cast<std::size_t>(position - 1)];
                const long id = sysmenu_getid(platformItem(menu, position));
                // Three rules in one: the id read from the platform item equals the item's own, no
                // two of the 201 items share one, and looking the id up leads back to this very
                // item.
                if (id != item->i_id || !cut.insert(id).second || jmenuitem_fromid(item->i_id) != item) {
                    std::fprintf(stderr, "position %ld: id %ld, item id %lld\n", position, id,
                                 static_cast<long long>(item->i_id));
                    // Also ends the loop, so only the first bad position is printed.
                    ok = false;
                }
            }
            // Without the static destructors: the toolkit's and the X connection's belong to the parent.
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Menus, FlagsLabelsAndUnknownNamesShapeThePlatformItems)
{
    // Five entries give three platform items. "jt_nowhere" names nothing and is reported, and the
    // number 7 is passed over without a message, so the header moves up to position 2 and the dash
    // to 3. The flags make the check mark (16) and the header (512), the label "-" makes the
    // separator.
    menustest::load(R"({"commands": [{"message": "jt_checked", "label": "On", "flags": 16},
        {"message": "jt_header", "label": "Section", "flags": 512}, {"message": "jt_dash", "label": "-"}],
        "menus": [{"id": "jt_flags", "label": "Flags", "defaultcommand": "jt_dash",
                   "commands": ["jt_checked", "jt_nowhere", "jt_header", "jt_dash", 7]}]})");
    t_jmenu *menu = jmenu_lookup(sym("jt_flags"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(sysmenu_itemcount(menu->m_platform), 3);
    long checked = 0;
    sysmenu_getcheck(menu->m_platform, 1, &checked);
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(platformItem(menu, 2)->header);
    EXPECT_TRUE(platformItem(menu, 3)->separator);
    // The default named in the definition wins over the first command.
    EXPECT_EQ(menu->m_defaultcommand, sym("jt_dash"));
    EXPECT_EQ(zovtest::consoleLines(),
              (std::vector<zovtest::Line>{{1, "jmenu: jt_nowhere: reference to undefined command or submenu"}}));
}

TEST_F(Menus, RemovingItemsRenumbersMenuAndPlatformMenu)
{
    menustest::load(R"({"commands": [{"message": "jt_a", "label": "A"}, {"message": "jt_b", "label": "B"},
        {"message": "jt_c", "label": "C"}],
        "menus": [{"id": "jt_three", "commands": ["jt_a", "jt_b", "jt_c"]}]})");
    t_jmenu *menu = jmenu_lookup(sym("jt_three"));
    t_jcommand *b = jcommand_lookup(sym("jt_b"));
    // Read before the removal, because the item is gone afterwards and only its id can show that
    // the lookups forgot it.
    t_atom_long removedId = (*menu->m_items)[1]->i_id;
    jmenu_clearcommands(menu, b);
    ASSERT_EQ(menu->m_items->size(), 2u);
    EXPECT_EQ((*menu->m_items)[0]->i_position, 1);
    // C moves from position 3 to 2, in the item as in the platform menu. Were the two to differ,
    // later calls by position would reach the wrong item.
    EXPECT_EQ((*menu->m_items)[1]->i_position, 2);
    EXPECT_EQ(platformText(menu, 1), "A");
    EXPECT_EQ(platformText(menu, 2), "C");
    EXPECT_EQ(sysmenu_itemcount(menu->m_platform), 2);
    EXPECT_EQ(jmenuitem_fromid(removedId), nullptr);
    EXPECT_EQ(jcommand_fromid(removedId), nullptr);
    // A negative index means not found: with its last item gone, the command no longer refers to
    // the menu.
    EXPECT_LT(linklist_objptr2index(b->c_references, menu), 0);
}

TEST_F(Menus, SubmenusCarryTheirPlatformMenuAndASelfReferenceIsNotEntered)
{
    menustest::load(R"({"commands": [{"message": "jt_inner", "label": "Inner"}],
        "menus": [{"id": "jt_sub", "label": "Sub", "commands": ["jt_inner"]},
                  {"id": "jt_outer", "label": "Outer", "commands": ["jt_sub"]},
                  {"id": "jt_loop", "label": "Loop", "commands": ["jt_inner", "jt_loop"]}],
        "menubar": {"menus_runtime": ["jt_outer", "jt_loop", "jt_nomenu", "jt_outer"]}})");
    t_jmenu *outer = jmenu_lookup(sym("jt_outer"));
    t_jmenu *sub = jmenu_lookup(sym("jt_sub"));
    EXPECT_EQ(platformItem(outer, 1)->submenu, sub->m_platform);
    // An item that opens a submenu shows that menu's label.
    EXPECT_EQ(platformText(outer, 1), "Sub");
    std::vector<zovtest::Line> lines = zovtest::consoleLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, 1);
    t_jmenu *loop = jmenu_lookup(sym("jt_loop"));
    // The menu's reference to itself keeps an item, but a disabled one.
    EXPECT_FALSE(platformItem(loop, 2)->enabled);

    ZovMenuModel *model = sysmenu_getbar();
    // The bar leaves out the unknown "jt_nomenu" and keeps the order and the repeated menu, so
    // four entries give three names.
    EXPECT_EQ(model->getMenuBarNames(), juce::StringArray({"Outer", "Loop", "Outer"}));
    for (int index = 0; index < 3; ++index)
        model->getMenuForIndex(index, "");
    // Like the building of the bar's menus above, this has to come to an end although the menu
    // contains itself.
    jmenu_update(loop, nullptr);
    jmenu_clearcommands(loop, jcommand_lookup(sym("jt_inner")));
    // Only the item for the menu itself is left.
    EXPECT_EQ(sysmenu_itemcount(loop->m_platform), 1);
}

TEST_F(Menus, AFreedMenuIsForgottenByItsItemsTheTableAndTheBar)
{
    // The menu to be freed is known in three places: the table of names, an item of another menu,
    // and the bar.
    menustest::load(R"({"menus": [{"id": "jt_gone", "label": "Gone"}, {"id": "jt_holder", "commands": ["jt_gone"]}],
        "menubar": {"menus_runtime": ["jt_gone"]}})");
    t_jmenu *gone = jmenu_lookup(sym("jt_gone"));
    t_jmenu *holder = jmenu_lookup(sym("jt_holder"));
    jmenu_free(gone);
    EXPECT_EQ(jmenu_lookup(sym("jt_gone")), nullptr);
    // The holder's item stays in place but lets go of the menu, on both sides, so that neither
    // points at freed memory.
    EXPECT_EQ((*holder->m_items)[0]->i_submenu, nullptr);
    EXPECT_EQ(platformItem(holder, 1)->submenu, nullptr);
    EXPECT_TRUE(sysmenu_getbar()->getMenuBarNames().isEmpty());
}

TEST_F(Menus, RefreshAsksTargetsPutsLabelsBackAndLeavesNoOpinionAlone)
{
    // Answers 0 when asked whether its command is enabled, unlike the owner below, which answers
    // 1. The binding gives it the name that the definition uses as target.
    t_object *target = menustest::newReceiver(true, 0);
    menustest::Binding bound("jt_target", target);
    menustest::load(R"({"commands": [{"message": "jt_asked", "label": "Asked", "target": "jt_target"},
        {"message": "jt_owned", "label": "Owned", "target": "owner"},
        {"message": "jt_silent", "label": "Silent", "target": "jt_nobody"}],
        "menus": [{"id": "jt_refresh", "commands": ["jt_asked", "jt_owned", "jt_silent"]}]})");
    t_jmenu *menu = jmenu_lookup(sym("jt_refresh"));
    // No object has the name "jt_nobody", so nobody can be asked about this command. Disabling it
    // by hand shows that the refresh leaves it as it was.
    jmenu_command_enable(sym("jt_silent"), 0);
    jmenu_command_settext(sym("jt_asked"), "Replaced");
    EXPECT_EQ(platformText(menu, 1), "Replaced");

    t_object *owner = menustest::newReceiver(true, 1);
    jmenu_update(menu, owner);
    // The refresh puts the defined label back over the text set by name.
    EXPECT_EQ(platformText(menu, 1), "Asked");
    EXPECT_FALSE(platformItem(menu, 1)->enabled);
    EXPECT_TRUE(platformItem(menu, 2)->enabled);
    EXPECT_FALSE(platformItem(menu, 3)->enabled);
    // Each target is asked once, in item order, and the command without a reachable target does
    // not appear.
    EXPECT_EQ(menustest::takeReceived(), (std::vector<menustest::Received>{{target, "updatecommand jt_asked"},
                                                                           {owner, "updatecommand jt_owned"}}));
    // -1 stands for no opinion: the item keeps the disabled state from the refresh before.
    menustest::setEnableAnswer(target, -1);
    jmenu_update(menu, owner);
    EXPECT_FALSE(platformItem(menu, 1)->enabled);
    object_free(owner);
    object_free(target);
}

TEST_F(Menus, StateTextAndEnableByNameAnswerMinusOneForUnknownCommands)
{
    // "jt_state" stands at positions 1 and 3, so a change by name has to reach both items.
    // "jt_loose" is in no menu.
    menustest::load(R"({"commands": [{"message": "jt_state", "label": "State", "invlabel": "Etats"},
        {"message": "jt_loose", "label": "Loose"}],
        "menus": [{"id": "jt_statemenu", "commands": ["jt_state", "-", "jt_state"]}]})");
    t_jmenu *menu = jmenu_lookup(sym("jt_statemenu"));
    EXPECT_EQ(jmenu_command_setstate(sym("jt_state"), 1), 0);
    for (long position : {1L, 3L}) {
        long checked = 0;
        sysmenu_getcheck(menu->m_platform, position, &checked);
        EXPECT_EQ(checked, 1) << position;
    }
    EXPECT_EQ(jmenu_command_invert(sym("jt_state"), 1), 0);
    EXPECT_EQ(platformText(menu, 3), "Etats");
    EXPECT_EQ(jmenu_command_enable(sym("jt_state"), 0), 0);
    EXPECT_FALSE(platformItem(menu, 1)->enabled);
    EXPECT_FALSE(platformItem(menu, 3)->enabled);
    // "jt_state" names no target, yet it is enabled again here: commands without one count among
    // those of "zov".
    EXPECT_EQ(jmenu_command_enableall_fortarget(sym("zov"), 1), 0);
    EXPECT_TRUE(platformItem(menu, 3)->enabled);

    // Without an item to carry the check mark, the state is still kept with the command and can be
    // read back.
    EXPECT_EQ(jmenu_command_setstate(sym("jt_loose"), 1), 0);
    long state = 0;
    EXPECT_EQ(jmenu_command_getstate(sym("jt_loose"), &state), 0);
    EXPECT_EQ(state, 1);
    // The plus sign turns each lambda into a plain function pointer, which gives the list one
    // common type to loop over.
    for (auto call : {+[] { return jmenu_command_setstate(gensym("jt_unknown"), 1); },
                      +[] { return jmenu_command_enable(gensym("jt_unknown"), 1); },
                      +[] { return jmenu_command_settext(gensym("jt_unknown"), "x"); },
                      +[] { return jmenu_command_invert(gensym("jt_unknown"), 1); },
                      +[] { long s; return jmenu_command_getstate(gensym("jt_unknown"), &s); }})
        EXPECT_EQ(call(), -1);
}

TEST_F(Menus, CommandAttributesMoveCheckMarksByNameNumberAndIndex)
{
    menustest::load(R"({"commands": [{"message": "jt_attr", "label": "7",
        "attributes": [{"name": "pick", "type": "number"}, {"name": "at", "type": "index"}]}],
        "menus": [{"id": "jt_attrmenu", "commands": ["jt_attr", "jt_attr"]}]})");
    t_jmenu *menu = jmenu_lookup(sym("jt_attrmenu"));
    t_jcommand *command = jcommand_lookup(sym("jt_attr"));
    auto checkedAt = [menu](long position) {
        long checked = 0;
        sysmenu_getcheck(menu->m_platform, position, &checked);
        return checked;
    };
    t_atom a;
    // The number is compared with the items' text: 7 matches the label "7" on both items, so both
    // are checked. The 8 further down matches neither and clears the first.
    atom_setlong(&a, 7);
    object_attr_setvalueof(command, sym("pick"), 1, &a);
    EXPECT_EQ(checkedAt(1), 1);
    EXPECT_EQ(checkedAt(2), 1);
    atom_setlong(&a, 8);
    object_attr_setvalueof(command, sym("pick"), 1, &a);
    EXPECT_EQ(checkedAt(1), 0);
    // The index counts from 0, so 1 checks the item at position 2 and takes the mark off the
    // others.
    atom_setlong(&a, 1);
    object_attr_setvalueof(command, sym("at"), 1, &a);
    EXPECT_EQ(checkedAt(1), 0);
    EXPECT_EQ(checkedAt(2), 1);
}

} // namespace

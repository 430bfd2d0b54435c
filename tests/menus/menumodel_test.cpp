/*
 * Checks the menu bar model that turns sysmenu menus into JUCE popup menus. Tests fill menus
 * through the sysmenu calls, insert them in the bar, and read back what getMenuForIndex builds
 * anew at each call. One current model is shared by the whole layer, so the fixture drops it
 * before and after each test. Pop-ups don't appear on screen here: a replaceable shower function
 * answers the chosen id.
 */
#include <gtest/gtest.h>

#include <string>

#include "menus/jmenu.h"
#include "menus/menumodel.h"
#include "menustest.h"
#include "testconsole.h"

namespace {

using juce::ModifierKeys;

/* Each test starts with a model of its own. */
class MenuModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        jm_shutdown();
        // Leaves no lines from an earlier test for those that check what was posted.
        zovtest::consoleLines();
    }
    void TearDown() override
    {
        // The shower is shared by the whole program, so a test's own must not outlive it, even
        // when a failed assertion ended the test early.
        zov::menus::setPopupShower(nullptr);
        for (t_jm *m : made)
            sysmenu_dispose(m);
        jm_shutdown();
    }
    t_jm *menu(const char *title)
    {
        made.push_back(sysmenu_new(0, title));
        return made.back();
    }
    // The menus TearDown disposes; tests take theirs from menu() and don't dispose them.
    std::vector<t_jm *> made;
};

TEST_F(MenuModel, KeyEquivalentsAreDefinedFromShortcutRecords)
{
    // The first five fields go into the shortcut record, the next five are expected in the model's
    // key, and the last two in the JUCE key press.
    struct Case {
        t_atom_long id;
        long kind, key, modifiers, fkey;
        int keyCode;
        bool command, shift, alt, control;
        int pressKey;
        int pressModifiers;
    };
    // Kind 1 is a character key: 'Z' is stored as 'z', command is added, and modifier 1 gives
    // shift. Modifiers 4 | 2 give alt and control, though the press expected there names just alt
    // and command. Kind 2 is a function key, where fkey 5 gives F5 with no command added.
    const Case cases[] = {
        {5001, 1, 'Z', 1, 0, 'z', true, true, false, false, 'z', ModifierKeys::shiftModifier | ModifierKeys::commandModifier},
        {5002, 2, 16, 0, 5, 63240, false, false, false, false, juce::KeyPress::F5Key, 0},
        {5003, 1, 's', 4 | 2, 0, 's', true, false, true, true, 's', ModifierKeys::altModifier | ModifierKeys::commandModifier},
    };
    t_jm *m = menu("keys");
    for (const Case &c : cases)
        sysmenu_setshortcut(m, c.id, 1, c.kind, c.key, c.modifiers, c.fkey, 0);
    // Kinds 0 and 3 define no key, so keyFor answers null for both of these ids.
    sysmenu_setshortcut(m, 5004, 1, 0, 'q', 0, 0, 0);
    sysmenu_setshortcut(m, 5005, 1, 3, 'q', 0, 0, 0);
    ZovMenuModel *model = sysmenu_getbar();
    ASSERT_NE(model, nullptr);
    for (const Case &c : cases) {
        const ZovMenuKey *k = model->keyFor(c.id);
        ASSERT_NE(k, nullptr) << c.id;
        EXPECT_EQ(k->keyCode, c.keyCode) << c.id;
        EXPECT_EQ(k->command, c.command) << c.id;
        EXPECT_EQ(k->shift, c.shift) << c.id;
        EXPECT_EQ(k->alt, c.alt) << c.id;
        EXPECT_EQ(k->control, c.control) << c.id;
        EXPECT_EQ(k->press.getKeyCode(), c.pressKey) << c.id;
        EXPECT_EQ(k->press.getModifiers().getRawFlags(), c.pressModifiers) << c.id;
    }
    EXPECT_EQ(model->keyFor(5004), nullptr);
    EXPECT_EQ(model->keyFor(5005), nullptr);

    sysmenu_setshortcut(m, 5001, 1, 1, 'x', 0, 0, 0); /* the first definition stays */
    EXPECT_EQ(model->keyFor(5001)->keyCode, 'z');
}

TEST_F(MenuModel, InsertionAddsBarMenusOnlyAndKeepsTheApplicationMenuApart)
{
    t_jm *file = menu("File");
    sysmenu_appendrawitem(file, "Open");
    sysmenu_cmdid_set(file, 1, 4400);
    t_jm *sub = menu("Sub");
    sysmenu_appendrawitem(sub, "Inner");
    sysmenu_cmdid_set(sub, 1, 4401);
    sysmenu_appendrawitem(file, "More");
    sysmenu_assignsubmenu(file, 2, sub);
    t_jm *apple = menu("<apple>");
    t_jm *hidden = menu("Hidden");

    // Index -1 keeps a menu out of the bar, and the title "<apple>" makes a menu the application
    // menu, so neither shows among the names. File is inserted twice and is listed twice.
    sysmenu_insert(hidden, -1);
    sysmenu_insert(file, 0);
    sysmenu_insert(apple, 0);
    sysmenu_insert(file, 0);
    ZovMenuModel *model = sysmenu_getbar();
    EXPECT_EQ(model->getMenuBarNames(), juce::StringArray({"File", "File"}));
    EXPECT_EQ(model->applicationMenu(), apple);
    juce::Array<juce::CommandID> ids;
    model->getAllCommands(ids);
    // File is in the bar twice, yet 4400 comes once. 4401 is found through the submenu, which was
    // never inserted itself.
    EXPECT_EQ(ids, juce::Array<juce::CommandID>({4400, 4401}));
}

TEST_F(MenuModel, TheHundredAndFirstMenuIsRefusedWithABugLine)
{
    t_jm *m = menu("Many");
    for (int i = 0; i < ZovMenuModel::maxMenus; ++i)
        sysmenu_insert(m, 0);
    // The last insert the limit allows must stay silent, so that the line found later belongs to
    // the one beyond it.
    EXPECT_TRUE(zovtest::consoleLines().empty());
    sysmenu_insert(m, 0);
    EXPECT_EQ(sysmenu_getbar()->getMenuBarNames().size(), ZovMenuModel::maxMenus);
    std::vector<zovtest::Line> lines = zovtest::consoleLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, 3);
}

TEST_F(MenuModel, OpeningAMenuRebuildsItAndNumbersItemsWithoutIdsAnew)
{
    t_jm *m = menu("Edit");
    sysmenu_appendrawitem(m, "no id");
    sysmenu_appendrawitem(m, "with id");
    sysmenu_cmdid_set(m, 2, 4410);
    sysmenu_appendseparator(m);
    sysmenu_appendrawitem(m, "off");
    // Item 4 is both disabled and checked, to show that the two states reach the popup item
    // independently.
    sysmenu_setitem(m, 4, 0);
    sysmenu_checkitem(m, 4, 1);
    sysmenu_insert(m, 0);
    ZovMenuModel *model = sysmenu_getbar();

    // Builds the popup again and lists the ids of all its entries. The iterator stops at
    // separators too, hence four ids below.
    auto ids = [&] {
        std::vector<int> found;
        const juce::PopupMenu built = model->getMenuForIndex(0, "Edit");
        for (juce::PopupMenu::MenuItemIterator it(built); it.next();)
            found.push_back(it.getItem().itemID);
        return found;
    };
    std::vector<int> first = ids();
    std::vector<int> second = ids();
    ASSERT_EQ(first.size(), 4u);
    // An item without an id gets a number from 3000 up, while one set with sysmenu_cmdid_set is
    // kept as it is.
    EXPECT_GE(first[0], 3000);
    EXPECT_EQ(first[1], 4410);
    // New numbers at each opening (the counter turns back before the commands' ids).
    EXPECT_NE(second[0], first[0]);
    EXPECT_NE(second[3], second[0]);
    const juce::PopupMenu built = model->getMenuForIndex(0, "Edit");
    // The iterator starts before the first entry, so four steps reach "off", with the separator as
    // the third.
    juce::PopupMenu::MenuItemIterator it(built);
    for (int i = 0; i < 4; ++i)
        it.next();
    EXPECT_FALSE(it.getItem().isEnabled);
    EXPECT_TRUE(it.getItem().isTicked);
    // The bar has one menu, and an index beyond it answers an empty menu.
    EXPECT_EQ(model->getMenuForIndex(5, "none").getNumItems(), 0);
}

TEST_F(MenuModel, ItemsWithoutIdsNeverTakeTheNumberOfACommand)
{
    t_jm *m = menu("Plain");
    for (int i = 0; i < 10; ++i)
        sysmenu_appendrawitem(m, "no id");
    sysmenu_insert(m, 0);
    ZovMenuModel *model = sysmenu_getbar();
    // Past a thousand numbers the counter would reach the edit commands' ids (4099 on) and the
    // menus' own (4353 on); a choice of such a number runs that command.
    for (int opening = 0; opening < 200; ++opening) {
        const juce::PopupMenu built = model->getMenuForIndex(0, "Plain");
        for (juce::PopupMenu::MenuItemIterator it(built); it.next();) {
            const int id = it.getItem().itemID;
            // 200 openings of 10 items draw 2000 numbers. Counted straight up from 3000 they would
            // end near 5000, so the counter has to turn back within this loop for the upper bound
            // to hold.
            ASSERT_GE(id, 3000) << "opening " << opening;
            ASSERT_LT(id, JMENU_ID_CUT) << "opening " << opening;
        }
    }
}

TEST_F(MenuModel, ItemsWithKeyEquivalentsShowTheirStateThroughTheCommandManager)
{
    t_jm *m = menu("Keys");
    sysmenu_appendrawitem(m, "Save");
    sysmenu_cmdid_set(m, 1, 4420);
    sysmenu_setshortcut(m, 4420, 1, 1, 's', 0, 0, 0);
    sysmenu_checkitem(m, 1, 1);
    sysmenu_setitem(m, 1, 0);
    sysmenu_insert(m, 0);
    sysmenu_setbar(sysmenu_getbar());
    const juce::PopupMenu built = sysmenu_getbar()->getMenuForIndex(0, "Keys");
    juce::PopupMenu::MenuItemIterator it(built);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getItem().itemID, 4420);
    // The key equivalent ties the item to a command manager, through which JUCE finds its
    // shortcut. The disabled and checked states must still be those set on the menu.
    EXPECT_NE(it.getItem().commandManager, nullptr);
    EXPECT_FALSE(it.getItem().isEnabled);
    EXPECT_TRUE(it.getItem().isTicked);
    EXPECT_EQ(it.getItem().text, "Save");
}

TEST_F(MenuModel, PopUpsAnswerTheChosenIdOrIndexAndZeroForNothing)
{
    t_jm *m = menu("Pop");
    sysmenu_appendrawitem(m, "first");
    sysmenu_cmdid_set(m, 1, 4431);
    // The separator takes position 2, which makes "third" position 3 and the holder of the submenu
    // position 4.
    sysmenu_appendseparator(m);
    sysmenu_appendrawitem(m, "third");
    sysmenu_cmdid_set(m, 3, 4433);
    t_jm *sub = menu("Sub");
    sysmenu_appendrawitem(sub, "inner a");
    sysmenu_cmdid_set(sub, 1, 4434);
    sysmenu_appendrawitem(sub, "inner b");
    sysmenu_cmdid_set(sub, 2, 4435);
    sysmenu_appendrawitem(m, "sub");
    sysmenu_assignsubmenu(m, 4, sub);

    // Static, so that the shower can read it without capturing anything.
    static int chosen = 0;
    zov::menus::setPopupShower([](const juce::PopupMenu &) { return chosen; });
    struct Case {
        int chosen;
        long id;
        long index;
    };
    // The index counts from 0 within the menu that holds the item, separators included: 4433 is at
    // position 3 of Pop and gives 2, 4435 is the second item of Sub and gives 1. Index 0 stands
    // both for the first item and for no choice; the id tells the two apart.
    for (Case c : {Case{0, 0, 0}, Case{4433, 4433, 2}, Case{4435, 4435, 1}, Case{4431, 4431, 0}}) {
        chosen = c.chosen;
        EXPECT_EQ(sysmenu_cmdid_popup(m, 0, 0, 0), c.id) << c.chosen;
        EXPECT_EQ(sysmenu_popup(m, 0, 0, 0), c.index) << c.chosen;
    }
}

TEST_F(MenuModel, DestroyingTheMainMenuDetachesIt)
{
    t_jm *m = menu("Main");
    sysmenu_insert(m, 0);
    ZovMenuModel *model = sysmenu_getbar();
    sysmenu_setbar(model);
    EXPECT_EQ(zov::menus::mainMenu(), model);
    sysmenu_clearbar();
    EXPECT_EQ(zov::menus::mainMenu(), nullptr);
    EXPECT_EQ(zov::menus::existingModel(), nullptr);
    // The layer has no model by now, and a second teardown with the old pointer must pass without
    // effect.
    sysmenu_destroybar(model);
    t_jm *later = menu("Later");
    // Making a menu is enough to bring a model back; nothing asked for the bar in between.
    EXPECT_NE(zov::menus::existingModel(), nullptr);
    EXPECT_NE(later, nullptr);
}

} // namespace

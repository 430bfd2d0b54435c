/* The Watchpoints window with the data view's interactive cells installed: its "number" and
   "action" columns are menu cells, and an action chosen from the cell's menu is one undoable
   change of the cord's watchpoint. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "toolkitboxestest.h"
#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "graphics/jpopupmenu.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchline.h"
#include "patcher/watchpoint.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "toolkit/dataview/sectionedtable.h"
#include "toolkit/dataviewcells/cells.h"
#include "view/watchpointwindow.h"

namespace {

/* The items the menu showed, and the id the suite answers (an item's index + 1; 0 cancels). */
std::vector<std::string> g_tapMenuItems;
int g_tapMenuAnswer = 0;

// Runs in place of showing the menu. The list is emptied first, so it holds only the latest menu's
// items, with "-" for a separator, and the preset answer is returned at once.
int answerTapMenu(juce::PopupMenu &menu, const juce::PopupMenu::Options &)
{
    g_tapMenuItems.clear();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        g_tapMenuItems.push_back(it.getItem().isSeparator ? "-" : it.getItem().text.toStdString());
    return g_tapMenuAnswer;
}

class WatchpointCells : public zovtest::ToolkitBoxTest {
protected:
    // This hides the base class's function of the same name, so the base has to be called by hand.
    // The view layer and toolkit are started before editing.
    static void SetUpTestSuite()
    {
        ToolkitBoxTest::SetUpTestSuite();
        zov::editing::start();
    }
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        zov::graphics::setMenuShower(&answerTapMenu);
        g_tapMenuItems.clear();
        g_tapMenuAnswer = 0;
    }
    // The view the fixture made is freed before the window's patcher that it looks at. When the
    // window made a view of its own, tapView is null and only the patcher is freed here.
    void TearDown() override
    {
        zov::graphics::setMenuShower(nullptr);
        if (tapView)
            object_free(tapView);
        if (t_object *p = zov::view::tapWindowPatcher())
            object_free(p);
        ToolkitBoxTest::TearDown();
    }
    /* Opens the window and gives its patcher a windowless view when showing made none. */
    void showWindow()
    {
        tapcontroller_show();
        t_object *p = zov::view::tapWindowPatcher();
        ASSERT_NE(p, nullptr);
        // One view is enough: when showing the window made one, cellOf() finds it through the
        // patcher and tapView stays null.
        if (jpatcher_get_firstview(reinterpret_cast<t_jpatcher *>(p)))
            return;
        t_atom a[2];
        atom_setobj(a, p);
        atom_setsym(a + 1, gensym(""));
        tapView = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
        ASSERT_NE(tapView, nullptr);
    }
    /* The cell component of the window's first row in the named column, laid out as shown. */
    juce::Component *cellOf(const char *column)
    {
        // Null comes back when the window, its view, the owner component or the column is missing.
        // The dynamic_cast in the test then gives null too, and its assertion reports it.
        t_object *dv = zov::view::tapWindowDataView();
        auto *patcher = reinterpret_cast<t_jpatcher *>(zov::view::tapWindowPatcher());
        t_object *view = tapView ? tapView : patcher ? jpatcher_get_firstview(patcher) : nullptr;
        auto *owner = dv && view ? static_cast<zov::toolkit::DataViewComponent *>(jdataview_componentforview(dv, view))
                                 : nullptr;
        t_object *named = dv ? jdataview_getnamedcolumn(dv, gensym(column)) : nullptr;
        if (!owner || !named)
            return nullptr;
        // The table is given room and its rows are updated before a cell is asked for, as a JUCE
        // list makes components only for the rows it has space to show.
        owner->setSize(900, 300);
        zov::toolkit::HierarchicalTableListBox *table = owner->getTable();
        table->updateContent();
        // Asks for section 0, row 0, with the column given by its id and not by its position, then
        // gets the cell component out of what the table returns.
        return zov::toolkit::DataViewComponent::cellComponentOf(
            table->getSectionCellComponent(jdataview_getnthsection(dv, 0), static_cast<int>(jcolumn_getid(named)), 0));
    }
    t_object *tapView = nullptr;
};

TEST_F(WatchpointCells, NumberAndActionAreMenusAndAnActionChosenIsOneUndoStep)
{
    t_jbox *source = makeAt(zovtest::kPlainBox, 10, 10);
    t_jbox *target = makeAt(zovtest::kPlainBox, 10, 100);
    t_object *cord = connect(source, 0, target, 0);
    // The second atom holds the flags: 1 is "watch", the value the undo has to bring back at the
    // end.
    t_atom info[2] = {zovtest::longAtom(3), zovtest::longAtom(1)};
    object_attr_setvalueof(cord, gensym("wiretap_info"), 2, info);
    t_object *controller = jpatcher_get_controller(patcher);
    ASSERT_NE(controller, nullptr);
    // Taken after the watchpoint is set, so that preparing the cord does not count as a change
    // made by the menus.
    const t_atom_long serial = jpatchercontroller_topserialnumber(controller);
    // An assertion that fails inside a helper only leaves the helper; this wrapper ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(showWindow());

    using Menu = zov::toolkit::MenuCustomComponent;
    auto *number = dynamic_cast<Menu *>(cellOf("number"));
    ASSERT_NE(number, nullptr) << "the number column is a menu cell";
    // SetUp() left the answer at 0, so the menu is built and recorded but nothing is chosen. The
    // serial number compared at the end would also show a change made here.
    number->popupMenu(); // cancelled
    EXPECT_EQ(g_tapMenuItems.front(), "Remove Watchpoint");

    auto *action = dynamic_cast<Menu *>(cellOf("action"));
    ASSERT_NE(action, nullptr) << "the action column is a menu cell";
    // Ids count from 1, so 3 is the item at index 2, "break", and the flags checked below become
    // 2.
    g_tapMenuAnswer = 3; // "break"
    action->popupMenu();
    EXPECT_EQ(g_tapMenuItems, (std::vector<std::string>{"none", "watch", "break", "break/watch"}));
    auto *line = reinterpret_cast<t_jpatchline *>(cord);
    ASSERT_NE(line->wiretap, nullptr);
    EXPECT_EQ(wiretap_get_flags(line->wiretap), 2);
    // The window's own row has to show the new action too, not only the cord's watchpoint.
    EXPECT_EQ(zov::view::tapCellText(zov::view::tapWindowRows().at(0), "action"), "break");
    EXPECT_NE(jpatchercontroller_topserialnumber(controller), serial);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller), "Modify Watchpoint");
    // A single undo must return both the flags and the serial number to their earlier values. Had
    // the choice been recorded as two steps, one would still be on top and the serial number would
    // differ.
    ASSERT_EQ(jpatchercontroller_undo(controller), 0);
    EXPECT_EQ(wiretap_get_flags(line->wiretap), 1) << "one undo brings back \"watch\"";
    EXPECT_EQ(jpatchercontroller_topserialnumber(controller), serial) << "and nothing else was recorded";
}

} // namespace

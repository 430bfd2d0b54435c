/*
 * Checks how a loaded jmenu becomes a JUCE popup menu. An interface text builds the model, one
 * item is disabled by hand, and the popup's items are compared with the model for kind, text, id,
 * check and colour. The header colour is looked for in the popup's look and feel and not in the
 * items. The test destroys the popups it makes.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "menus/menumodel.h"
#include "menus/popupfrommenu.h"
#include "menustest.h"
#include "testatoms.h"

namespace {

using zovtest::sym;

class PopupFromMenu : public ::testing::Test {
protected:
    void SetUp() override { jm_shutdown(); }
    void TearDown() override { jm_shutdown(); }
};

TEST_F(PopupFromMenu, SeparatorsHeadersAndDisabledItemsKeepTheirKindsInTheTextColour)
{
    // Flag 512 makes a command a section header, and "-" adds a separator, so three commands give
    // four items.
    menustest::load(R"({"commands": [{"message": "jt_on", "label": "On", "flags": 16},
        {"message": "jt_section", "label": "Section", "flags": 512}, {"message": "jt_off", "label": "Off"}],
        "menus": [{"id": "jt_model", "commands": ["jt_section", "jt_on", "-", "jt_off"]}]})");
    t_jmenu *model = jmenu_lookup(sym("jt_model"));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->m_items->size(), 4u);
    t_jmenuitem *off = (*model->m_items)[3];
    jmenuitem_enable(off, 0);
    long checked = 0;
    jmenuitem_getcheck((*model->m_items)[1], &checked);
    EXPECT_EQ(checked, 1) << "the command is checked (flag 16)";

    const t_jrgba text{0.2, 0.4, 0.6, 1}, header{1, 0, 0, 1};
    t_jpopupmenu *popup = jpopupmenu_makefromjmenu(model, text, header);
    std::vector<juce::PopupMenu::Item> items;
    // Copied out so that the checks below can reach the items by index.
    for (juce::PopupMenu::MenuItemIterator it(popup->menu); it.next();)
        items.push_back(it.getItem());
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[0].isSectionHeader);
    EXPECT_EQ(items[0].text, "Section");
    EXPECT_EQ(items[1].text, "On");
    EXPECT_EQ(items[1].itemID, (*model->m_items)[1]->i_id);
    EXPECT_EQ(items[1].isTicked, checked != 0);
    EXPECT_TRUE(items[1].isEnabled);
    EXPECT_EQ(items[1].colour, juce_color_from_jrgba(&text));
    EXPECT_TRUE(items[2].isSeparator);
    EXPECT_EQ(items[3].text, "Off");
    EXPECT_FALSE(items[3].isEnabled) << "a disabled model item shows greyed";
    EXPECT_EQ(items[3].colour, juce_color_from_jrgba(&text));
    ASSERT_NE(popup->lookAndFeel, nullptr);
    // Colour parts run from 0 to 1 in t_jrgba and from 0 to 255 in JUCE, so header 1, 0, 0 becomes
    // 255, 0, 0.
    EXPECT_EQ(popup->lookAndFeel->findColour(juce::PopupMenu::headerTextColourId), juce::Colour(255, 0, 0));
    jpopupmenu_destroy(popup);

    // Null arguments must be ignored. A null model still gives a popup, an empty one, which has to
    // be destroyed like the other.
    jpopupmenu_addjmenuitem(nullptr, nullptr);
    t_jpopupmenu *empty = jpopupmenu_makefromjmenu(nullptr, text, header);
    juce::PopupMenu::MenuItemIterator none(empty->menu);
    EXPECT_FALSE(none.next());
    jpopupmenu_destroy(empty);
}

} // namespace

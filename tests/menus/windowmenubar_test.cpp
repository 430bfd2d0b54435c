/* The bars of the windows follow the shared model: a menu added to it or freed reaches the bar
   of every window (the listeners of each window's forwarder, where its bar listens) once the
   message loop has run. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "menus/menumodel.h"
#include "menus/windowmenubar.h"
#include "menustest.h"
#include "waiting.h"
#include "window/toplevelwindow.h"

namespace {

using zov::window::ZovTopLevelWindow;

/* Listens where a window's bar listens, noting the titles it would show. */
struct BarTitles : juce::MenuBarModel::Listener {
    juce::StringArray shown;
    void menuBarItemsChanged(juce::MenuBarModel *model) override { shown = model->getMenuBarNames(); }
    void menuCommandInvoked(juce::MenuBarModel *, const juce::ApplicationCommandTarget::InvocationInfo &) override {}
};

t_jmenu *newMenu(const char *name, const char *label)
{
    return jmenu_new(gensym(name), gensym(label), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                     nullptr);
}

TEST(WindowMenuBars, AMenuAddedOrFreedReachesTheBarOfEveryWindow)
{
    jm_shutdown();
    t_jmenu *file = newMenu("wmb_file", "File");
    sysmenu_insert(file->m_platform, 0);
    sysmenu_setbar(sysmenu_getbar());
    ZovTopLevelWindow first(nullptr, nullptr), second(nullptr, nullptr);
    BarTitles firstBar, secondBar;
    ZovWindowMenuBar *forwarders[] = {zov::menus::menuBarOf(first), zov::menus::menuBarOf(second)};
    ASSERT_TRUE(forwarders[0] && forwarders[1]);
    ASSERT_NE(forwarders[0], forwarders[1]);
    forwarders[0]->addListener(&firstBar);
    forwarders[1]->addListener(&secondBar);
    auto everyBarShows = [&](const juce::StringArray &titles) {
        return zovtest::eventually([&] {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            return firstBar.shown == titles && secondBar.shown == titles;
        });
    };

    t_jmenu *extra = newMenu("wmb_extra", "Extra");
    sysmenu_insert(extra->m_platform, 0);
    EXPECT_TRUE(everyBarShows({"File", "Extra"})) << firstBar.shown.joinIntoString(",") << " / "
                                                  << secondBar.shown.joinIntoString(",");
    jmenu_free(extra);
    EXPECT_TRUE(everyBarShows({"File"})) << firstBar.shown.joinIntoString(",") << " / "
                                         << secondBar.shown.joinIntoString(",");

    forwarders[0]->removeListener(&firstBar);
    forwarders[1]->removeListener(&secondBar);
    jmenu_free(file);
}

/* The toolkit's bar tells the model it shows (each window's forwarder) of highlighted items and
   closed menus; the forwarder passes them to the shared model. */
TEST(WindowMenuBars, HighlightsAndClosingReachTheSharedModel)
{
    struct Shared : ZovMenuModel {
        void menuItemHighlighted(int id, int index) override { heard.push_back({id, index}); }
        void menuClosed() override { heard.push_back({-1, -1}); }
        std::vector<std::pair<int, int>> heard;
    } shared;
    jm_shutdown();
    t_jmenu *file = newMenu("wmb_file", "File");
    sysmenu_insert(file->m_platform, 0);
    sysmenu_setbar(sysmenu_getbar());
    ZovTopLevelWindow window(nullptr, nullptr);
    ZovWindowMenuBar *forwarder = zov::menus::menuBarOf(window);
    ASSERT_NE(forwarder, nullptr);
    ZovMenuModel *before = forwarder->shared();
    forwarder->show(&shared);
    juce::MenuBarModel &asTheBarSeesIt = *forwarder;
    asTheBarSeesIt.menuItemHighlighted(12, 1);
    asTheBarSeesIt.menuClosed();
    EXPECT_EQ(shared.heard, (std::vector<std::pair<int, int>>{{12, 1}, {-1, -1}}));
    forwarder->show(before);
    jmenu_free(file);
}

} // namespace

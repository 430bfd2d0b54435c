/* Popup menus on the process's own Xvfb, driven through XTest: listeners told of the
   highlighted item, listeners that delete each other or end the menu from the call, the size a
   menu reports beside the size it is shown at, a click outside a menu that activates nothing,
   and a menu bar's model told of highlighted items and of its menu closing. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xinput.h"
#include "xserver.h"

using namespace zovtest;

namespace {

// Opens real JUCE popup menus and a menu bar, moves the X pointer over them and compares what the
// program is told with expected lines of text. The fixture first gets the focus for the process; a
// test then shows its menu without blocking and pumps messages until the menu's window is the
// modal component. Heard turns each listener call into one line of a log shared between listeners,
// which also records their order, and then runs a hook through which a test can delete listeners
// or end the menu from inside the call.
struct Heard : juce::PopupMenu::Listener {
    Heard(std::vector<std::string> &l, std::string n) : log(l), name(std::move(n)) {}
    void mouseOverMenuItem(const juce::String &text, int id, bool active, bool ticked, bool separator,
                           juce::Component *item) override
    {
        // Flags appear as words only when set, so a disabled, unticked item reads "three 3 shown".
        // The word shown means that the call came with an item component.
        log.push_back(name + ": " + text.toStdString() + " " + std::to_string(id) + (active ? " active" : "") +
                      (ticked ? " ticked" : "") + (separator ? " separator" : "") + (item ? " shown" : ""));
        // This comes last because the hook may delete the very listener it belongs to: no member
        // may be touched after it.
        if (onCall)
            onCall();
    }
    std::vector<std::string> &log;
    std::string name;
    std::function<void()> onCall;
};

juce::Component *openMenu()
{
    juce::Component *window = nullptr;
    // If the wait runs out, the last value seen is returned, which may be null, so callers check
    // it before use.
    pumpUntil([&] {
        window = juce::Component::getCurrentlyModalComponent();
        return window != nullptr && window->isShowing();
    });
    return window;
}

/* The centre of the menu window's n-th item on the screen (its items are tooltip clients). */
juce::Point<int> itemCentre(juce::Component *window, int n)
{
    std::vector<juce::Component *> items;
    for (auto *child : window->getChildren())
        if (dynamic_cast<juce::TooltipClient *>(child) != nullptr)
            items.push_back(child);
    // EXPECT_LT records a failure but doesn't stop the function, so the index is tested again
    // before it is used; one past the end gives the point (0, 0).
    EXPECT_LT(n, static_cast<int>(items.size()));
    return n < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(n)]->getScreenBounds().getCentre()
                                              : juce::Point<int>();
}

void hover(juce::Point<int> p)
{
    xinput::moveTo(p.x, p.y);
    xinput::sync();
    // A fixed number of turns instead of a wait for a call, because a move within one item rightly
    // brings none.
    for (int turn = 0; turn < 3; ++turn)
        pumpIdle();
}

void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    // The modal window has to be gone before the next menu opens, or openMenu could return the old
    // one. With no menu open the condition already holds, so calling this twice does no harm.
    pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    pumpIdle();
}

class PopupMenus : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startOwnXServer()); }
    /* A menu of a process without the focus closes itself: a click on a window of the
       test's own gives it the focus first. */
    void SetUp() override
    {
        focusWindow = std::make_unique<juce::Component>();
        focusWindow->setBounds(0, 0, 60, 60);
        focusWindow->addToDesktop(0);
        focusWindow->setVisible(true);
        ASSERT_TRUE(pumpUntil([&] { return focusWindow->isShowing(); }));
        // The point (20, 20) lies inside the 60 by 60 window at the screen's origin.
        xinput::moveTo(20, 20);
        xinput::button(1, true);
        xinput::button(1, false);
        ASSERT_TRUE(pumpUntil([] { return juce::Process::isForegroundProcess(); }));
        pumpIdle();
    }
    void TearDown() override
    {
        // Menus close first, while the window that got the process its focus still exists.
        closeMenus();
        focusWindow.reset();
    }
    std::unique_ptr<juce::Component> focusWindow;
};

} // namespace

TEST_F(PopupMenus, ListenersHearEachNewlyHighlightedItem)
{
    std::vector<std::string> log;
    Heard first(log, "first"), second(log, "second");
    juce::PopupMenu menu;
    menu.addItem(1, "one");
    menu.addItem(2, "two", true, true);
    menu.addItem(3, "three", false);
    menu.addListener(&first);
    menu.addListener(&second);
    // A second add of the same listener and a null one must both change nothing: the log has one
    // line from first per item, still ahead of second.
    menu.addListener(&first);
    menu.addListener(nullptr);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({300, 200, 1, 1}));
    juce::Component *window = openMenu();
    ASSERT_NE(window, nullptr);
    hover(itemCentre(window, 0));
    // Still within the first item, so no new line may appear in the log.
    hover(itemCentre(window, 0) + juce::Point<int>(3, 1));
    hover(itemCentre(window, 1));
    // The third item is disabled, yet highlighting it is reported too, without the word active.
    hover(itemCentre(window, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"first: one 1 active shown", "second: one 1 active shown",
                                             "first: two 2 active ticked shown", "second: two 2 active ticked shown",
                                             "first: three 3 shown", "second: three 3 shown"}));

    /* Removed, a listener hears nothing of the windows shown later. */
    closeMenus();
    log.clear();
    menu.removeListener(&first);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({300, 200, 1, 1}));
    window = openMenu();
    ASSERT_NE(window, nullptr);
    hover(itemCentre(window, 1));
    EXPECT_EQ(log, std::vector<std::string>{"second: two 2 active ticked shown"});
}

TEST_F(PopupMenus, ListenersDeletingEachOtherOrEndingTheMenuFromTheCallAreSurvived)
{
    std::vector<std::string> log;
    auto first = std::make_unique<Heard>(log, "first");
    auto second = std::make_unique<Heard>(log, "second");
    auto third = std::make_unique<Heard>(log, "third");
    // Listeners are called in the order they were added, so second is gone before its turn and
    // must leave no line. Nothing calls removeListener for it: the menu has to cope with the
    // deletion by itself.
    first->onCall = [&] { second.reset(); };
    // The last listener deletes itself and then ends the menu while the menu is still inside the
    // call to it.
    third->onCall = [&] {
        third.reset();
        juce::PopupMenu::dismissAllActiveMenus();
    };
    juce::PopupMenu menu;
    menu.addItem(1, "one");
    menu.addItem(2, "two");
    for (Heard *h : {first.get(), second.get(), third.get()})
        menu.addListener(h);
    // JUCE passes 0 when a menu closes with nothing chosen, so -1 stands for a callback that
    // hasn't run yet.
    int result = -1;
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({300, 200, 1, 1}),
                       [&](int chosen) { result = chosen; });
    juce::Component *window = openMenu();
    ASSERT_NE(window, nullptr);
    hover(itemCentre(window, 0));
    EXPECT_TRUE(pumpUntil([&] { return result == 0; })) << "the menu a listener ended stayed open";
    EXPECT_EQ(log, (std::vector<std::string>{"first: one 1 active shown", "third: one 1 active shown"}));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third, nullptr);
}

TEST_F(PopupMenus, TheSizeAMenuReportsIsTheSizeItIsShownAt)
{
    struct Case {
        const char *what;
        std::function<void(juce::PopupMenu &)> fill;
    } cases[] = {
        {"three plain items", [](juce::PopupMenu &m) { m.addItem(1, "one"); m.addItem(2, "two"); m.addItem(3, "three"); }},
        {"a long item and a separator",
         [](juce::PopupMenu &m) {
             m.addItem(1, "an item whose name is a good deal longer");
             m.addSeparator();
             m.addItem(2, "short");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        juce::PopupMenu menu;
        c.fill(menu);
        int width = -1, height = -1;
        // Asked before the menu is shown, so the size has to be worked out without a window. The
        // -1 values show whether both references were written.
        menu.getSize(width, height);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        menu.showMenuAsync(juce::PopupMenu::Options());
        juce::Component *window = openMenu();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getWidth(), width);
        EXPECT_EQ(window->getHeight(), height);
        // Without this the next round's openMenu could find this window and compare it with the
        // wrong size.
        closeMenus();
    }
    int width = -1, height = -1;
    // An empty menu must still write both values, as 0 by 0.
    juce::PopupMenu().getSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

namespace {

struct ButtonWindow : juce::Component {
    ButtonWindow()
    {
        button.onClick = [this] { ++clicks; };
        button.setBounds(0, 0, 120, 40);
        addAndMakeVisible(button);
        // Placed well away from the menu, which opens at (200, 200), so a click on the button
        // falls outside the menu.
        setBounds(600, 400, 120, 40);
        addToDesktop(0);
        setVisible(true);
    }
    juce::TextButton button{"press"};
    int clicks = 0;
};

} // namespace

TEST_F(PopupMenus, AClickOutsideAMenuClosesItAndActivatesNothing)
{
    ButtonWindow other;
    ASSERT_TRUE(pumpUntil([&] { return other.isShowing(); }));
    int result = -1;
    juce::PopupMenu menu;
    menu.addItem(1, "one");
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({200, 200, 1, 1}),
                       [&](int chosen) { result = chosen; });
    ASSERT_NE(openMenu(), nullptr);
    const juce::Point<int> onButton = other.button.getScreenBounds().getCentre();
    xinput::moveTo(onButton.x, onButton.y);
    xinput::button(1, true);
    xinput::button(1, false);
    EXPECT_TRUE(pumpUntil([&] { return result == 0; })) << "the menu stayed open";
    // The extra turn gives a click that was wrongly passed on time to arrive before the count is
    // compared with 0.
    pumpIdle();
    EXPECT_EQ(other.clicks, 0) << "the click that closed the menu pressed the button";
    EXPECT_FALSE(other.button.isDown());

    /* With no menu open the same click presses it. */
    xinput::button(1, true);
    xinput::button(1, false);
    // The pointer hasn't moved since the first click, so this shows that the spot does press the
    // button and that the 0 above was the open menu's doing.
    EXPECT_TRUE(pumpUntil([&] { return other.clicks == 1; }));
}

namespace {

struct BarModel : juce::MenuBarModel {
    juce::StringArray getMenuBarNames() override { return {"First", "Second"}; }
    juce::PopupMenu getMenuForIndex(int index, const juce::String &) override
    {
        juce::PopupMenu m;
        // The ids tell the menus apart: index 0 gives 11 and 12, index 1 gives 21 and 22.
        m.addItem(10 * (index + 1) + 1, "a");
        m.addItem(10 * (index + 1) + 2, "b");
        return m;
    }
    void menuItemSelected(int, int) override {}
    void menuItemHighlighted(int id, int index) override
    {
        log.push_back("highlighted " + std::to_string(id) + " in " + std::to_string(index));
    }
    void menuClosed() override { log.push_back("closed"); }
    std::vector<std::string> log;
};

} // namespace

TEST_F(PopupMenus, AMenuBarTellsItsModelOfHighlightedItemsAndOfClosing)
{
    // Declared before the bar and so destroyed after it, because the bar keeps a pointer to its
    // model.
    BarModel model;
    juce::MenuBarComponent bar(&model);
    bar.setBounds(100, 100, 300, 24);
    bar.addToDesktop(0);
    bar.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return bar.isShowing(); }));
    pumpIdle();
    // 10 pixels in from the bar's left edge and halfway down its 24 pixels, which is on the name
    // First.
    xinput::moveTo(110, 112);
    xinput::button(1, true);
    xinput::button(1, false);
    juce::Component *window = openMenu();
    ASSERT_NE(window, nullptr);
    // The second item comes first, so the expected 12 and then 11 follow the pointer and not the
    // order of the items.
    hover(itemCentre(window, 1));
    hover(itemCentre(window, 0));
    closeMenus();
    // The wait's result is left unchecked: if closed never comes, the comparison below fails and
    // prints the log.
    pumpUntil([&] { return !model.log.empty() && model.log.back() == "closed"; });
    EXPECT_EQ(model.log, (std::vector<std::string>{"highlighted 12 in 0", "highlighted 11 in 0", "closed"}));
}

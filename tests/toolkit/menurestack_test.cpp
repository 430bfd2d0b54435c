/* A pop-up menu open in a window with a title bar, on the process's own Xvfb: a window manager
   that raises the window on the click that opened the menu sends it a configure notice, which
   must not close the menu; a move of the window (its title bar dragged) still does. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "xinput.h"
#include "xserver.h"

using namespace zovtest;

namespace {

struct TitledWindow : juce::DocumentWindow {
    TitledWindow(const juce::String &name, int x) : juce::DocumentWindow(name, juce::Colours::grey, allButtons, false)
    {
        setUsingNativeTitleBar(true);
        setBounds(x, 80, 300, 200);
        addToDesktop();
        setVisible(true);
    }
    void closeButtonPressed() override {}
    void broughtToFront() override { ++raised; }
    unsigned long nativeId() const
    {
        return getPeer() ? reinterpret_cast<unsigned long>(getPeer()->getNativeHandle()) : 0;
    }
    int raised = 0;
};

} // namespace

TEST(MenuRestack, AMenuStaysOpenWhenItsWindowIsRaisedAndClosesWhenItMoves)
{
    ASSERT_TRUE(startOwnXServer());
    auto window = std::make_unique<TitledWindow>("menu's window", 40);
    auto other = std::make_unique<TitledWindow>("over it", 120);
    ASSERT_TRUE(pumpUntil([&] { return window->nativeId() != 0 && other->nativeId() != 0; }));
    /* The menu's own window has the keyboard, as after the click on its bar: a menu of a
       process without it closes itself. */
    window->toFront(true);
    ASSERT_TRUE(pumpUntil([&] { return window->isActiveWindow(); }));
    other->toBehind(window.get());
    xinput::raise(other->nativeId());
    pumpIdle();

    int result = -1;
    juce::PopupMenu menu;
    menu.addItem(1, "one");
    menu.addItem(2, "two");
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(window.get()), [&](int chosen) { result = chosen; });
    ASSERT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));

    const juce::Rectangle<int> bounds = window->getScreenBounds();
    const int raisedBefore = window->raised;
    xinput::raise(window->nativeId());
    ASSERT_TRUE(pumpUntil([&] { return window->raised > raisedBefore; })) << "the restack was never noticed";
    /* What the notice set off (a close is posted) has run, and so have the menu's own checks. */
    for (int turn = 0; turn < 5; ++turn) {
        juce::Thread::sleep(60);
        pumpIdle();
    }
    EXPECT_EQ(result, -1) << "the menu closed when its window was raised above another";
    EXPECT_EQ(window->getScreenBounds(), bounds);

    xinput::moveWindow(window->nativeId(), bounds.getX() + 40, bounds.getY() + 30);
    EXPECT_TRUE(pumpUntil([&] { return result == 0; })) << "the menu stayed open while its window moved";

    juce::PopupMenu::dismissAllActiveMenus();
    pumpIdle();
    other.reset();
    window.reset();
    pumpIdle();
}

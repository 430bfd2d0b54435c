/*
 * Injects real pointer input through xsession, then runs the message loop with
 * WindowTest::pumpUntil until the toolkit's own state shows the effect. Menu items are found by
 * walking the desktop's components and asking their accessibility handlers, which supply the text
 * and tick; the component gives the screen area that a click is aimed at. openBarMenu comes first
 * and chooseShownItem or dismissShownMenus after it, since those two work on whatever menu shows
 * at that moment.
 */
#include "xinput.h"

#include <chrono>

#include "windowtest.h"
#include "xsession.h"

namespace zovtest {

namespace xs = xsession;

bool gestureArrives(const std::function<void()> &gesture, const std::function<bool()> &arrived)
{
    for (int attempt = 0; attempt < 3 && !arrived(); ++attempt) {
        gesture();
        const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // This wait also ends at the five-second mark, so its result does not tell whether
        // anything arrived; the loop condition and the last wait ask again.
        WindowTest::pumpUntil([&] { return arrived() || std::chrono::steady_clock::now() > later; });
    }
    return WindowTest::pumpUntil(arrived);
}

bool FocusTaker::round(juce::Component *window)
{
    juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
    const bool held = window->getPeer() && window->getPeer()->isFocused() && focused &&
                      (focused == window || window->isParentOf(focused));
    // The rounds must be consecutive: four good ones and a bad one start again from 0.
    stable = held ? stable + 1 : 0;
    if (stable >= 5)
        return true;
    window->toFront(true);
    const juce::Point<int> centre = window->getScreenBounds().getCentre();
    // The offset goes 1, 0, 1, 0, so the pointer really moves in each round instead of being sent
    // where it already is.
    xs::moveTo(centre.x + (++nudge % 2), centre.y);
    return false;
}

bool focusOn(juce::Component *window)
{
    FocusTaker focus;
    return WindowTest::pumpUntil([&] {
        const bool held = focus.round(window);
        WindowTest::pump(10);
        return held;
    });
}

namespace {

bool hasRole(juce::Component &c, juce::AccessibilityRole role)
{
    juce::AccessibilityHandler *handler = c.getAccessibilityHandler();
    return handler && handler->getRole() == role;
}

/* The centre of a screen rectangle, the pointer moved there and the move handled. */
void pointAt(juce::Rectangle<int> area)
{
    xs::moveTo(area.getCentreX(), area.getCentreY());
    WindowTest::pump(20);
}

} // namespace

std::vector<ShownItem> shownMenuItems()
{
    std::vector<ShownItem> items;
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        juce::Component *menu = desktop.getComponent(i);
        if (!menu->isShowing() || !hasRole(*menu, juce::AccessibilityRole::popupMenu))
            continue;
        for (juce::Component *child : menu->getChildren()) {
            juce::AccessibilityHandler *handler = child->getAccessibilityHandler();
            if (!handler || handler->getTitle().isEmpty())
                continue;
            items.push_back({handler->getTitle(), handler->getCurrentState().isChecked(), child->getScreenBounds()});
        }
    }
    return items;
}

std::vector<ShownItem> openBarMenu(juce::Component &bar, const juce::String &title)
{
    juce::Component *titleItem = nullptr;
    for (juce::Component *child : bar.getChildren())
        if (juce::AccessibilityHandler *handler = child->getAccessibilityHandler())
            if (handler->getTitle() == title)
                titleItem = child;
    if (!titleItem)
        return {};
    // A window manager may still be moving the window: the pointer aims where it settled.
    juce::Rectangle<int> area;
    int stable = 0;
    WindowTest::pumpUntil([&] {
        const juce::Rectangle<int> now = titleItem->getScreenBounds();
        // Counts equal readings in a row, about 10 ms apart; a window still moving sets it back to
        // 0, and the last reading is the one clicked.
        stable = now == area ? stable + 1 : 0;
        area = now;
        WindowTest::pump(10);
        return stable >= 5;
    });
    pointAt(area);
    // A press that reached the window must open the menu.
    struct Presses : juce::MouseListener {
        int count = 0;
        void mouseDown(const juce::MouseEvent &) override { ++count; }
    } presses;
    juce::Component *window = bar.getTopLevelComponent();
    window->addMouseListener(&presses, true);
    const bool pressed = gestureArrives([] { xs::click(); }, [&] { return presses.count > 0; });
    // The listener is a local object, so the window must let go of it before this function
    // returns.
    window->removeMouseListener(&presses);
    std::vector<ShownItem> items;
    // The wait keeps its last reading in items, so the list returned is the one that ended the
    // wait.
    if (pressed)
        WindowTest::pumpUntil([&] { return !(items = shownMenuItems()).empty(); });
    return items;
}

bool chooseShownItem(const juce::String &text)
{
    for (const ShownItem &item : shownMenuItems()) {
        if (item.text != text)
            continue;
        pointAt(item.area);
        // The menu takes no button release in its first quarter second (the release of the
        // click that opened it): the click comes after that.
        WindowTest::pump(300);
        xs::click();
        // Only the first item with this text is clicked. The wait needs every shown menu gone, so
        // a choice that leaves one open gives false.
        return WindowTest::pumpUntil([] { return shownMenuItems().empty(); });
    }
    return false;
}

void dismissShownMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    WindowTest::pumpUntil([] { return shownMenuItems().empty(); });
}

} // namespace zovtest

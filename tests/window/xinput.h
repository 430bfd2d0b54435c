/* Real input on the window suites' X server, aimed through what the toolkit shows: the focus
   taken to a window, a menu bar's titles and the items of the pop-up menu open now (read
   through the toolkit's accessibility handlers, which name each item and its check mark), and
   clicks on them. */
#ifndef ZOV_TESTS_WINDOW_XINPUT_H
#define ZOV_TESTS_WINDOW_XINPUT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zovtest {

/* Takes the X focus to a window, and the toolkit's with it. The server's FocusIn may reach the
   toolkit late (an event read off the connection waits for the next one): pointer moves over
   the window bring it, and the focus is taken again until it has stayed for a few rounds. */
struct FocusTaker {
    int stable = 0, nudge = 0;

    /* One round: true once the focus has stayed on the window. */
    bool round(juce::Component *window);
};

/* The focus on the window, the message loop run until it holds; false on the hang guard. */
bool focusOn(juce::Component *window);

/* Makes an input gesture and waits until what it starts has arrived; false on the hang guard.
   Under openbox the window manager's click-to-focus grab now and then swallows a press (never
   on the bare server): while nothing has arrived a few seconds after a gesture, it is made
   again, three times in all. Those seconds only decide when to make it again; whether it
   arrived is waited for under the hang guard. */
bool gestureArrives(const std::function<void()> &gesture, const std::function<bool()> &arrived);

/* One item of a pop-up menu as the toolkit shows it. */
struct ShownItem {
    juce::String text;
    bool ticked = false;
    juce::Rectangle<int> area; /* on the screen */
};

/* The items of every pop-up menu shown now (separators left out); empty when none shows. */
std::vector<ShownItem> shownMenuItems();

/* Clicks the bar's title through the X server: the items of the menu it opened, empty when
   none opened (the bar shows no such title, or the hang guard passed). */
std::vector<ShownItem> openBarMenu(juce::Component &bar, const juce::String &title);

/* Clicks the shown item of that text through the X server; true once the menu has gone. */
bool chooseShownItem(const juce::String &text);

/* Closes the pop-up menus shown, without choosing. */
void dismissShownMenus();

} // namespace zovtest

#endif

/* What a person does with the mouse and the keyboard, through XTest only: typing, key
   combinations, clicks, double clicks and drags, the menu bar of a window walked title by title
   and item by item, the save dialog, the console's rows read through the clipboard. */
#ifndef ZOV_TESTS_JOURNEYS_PERSON_H
#define ZOV_TESTS_JOURNEYS_PERSON_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "journeys/screen.h"

namespace zovtest::journeys {

class Program;

/* Ends the program as a person quitting would, answering Return (Save) to any alert it shows
   on the way: the exit status, as Program::quit(). */
int quitAnsweringAlerts(Program &zov);

/* Types the text as key presses (xdotool through XTest, shifted characters included). */
void type(const std::string &text);

/* "ctrl+shift+s", "Return", "Escape": pressed in order, released in reverse. */
void press(const std::string &combination);

/* A single click, a second after any earlier one so that the two never make a double-click. */
void clickAt(int x, int y);
void doubleClickAt(int x, int y);
/* Clicks made as one gesture (a triple click is 3), with no wait between them. */
void multiClickAt(int x, int y, int count);

/* Presses at one point, moves in steps to the other, releases there. */
void drag(int fromX, int fromY, int toX, int toY);

/* Presses and moves, leaving the button down: the middle of a drag (release with
   releaseButton()). With clicksBefore, that many clicks at the starting point come first, in
   one gesture with the press (a double click dragged is 1). */
void pressAndMove(int fromX, int fromY, int toX, int toY, int clicksBefore = 0);
void releaseButton();
/* In the middle of a drag, rests the pointer at the point a moment, a pixel to and fro, so
   that the drop target there answers the drag's position messages before the release. */
void restAt(int x, int y);

/* Gives the window the keyboard: a click at the point inside it (on the bare server the focus
   follows the pointer until the program takes it; a window manager focuses on click). Waits
   until keys would reach that window, as a key pressed sooner may go to the window that had
   the keyboard; false when they never would. */
bool focusWindowAt(WindowId window, int x, int y);
/* Clicks the item of an open popup menu at that point, the pointer over it first: a menu
   takes no button release in its first quarter second after opening, and it polls the button,
   so a press and release between two of its looks would go unseen. */
void clickMenuItemAt(int x, int y);

/* Waits until keys pressed now would reach the window; false on the hang guard. */
bool keyboardReaches(WindowId window);

/* Presses a key combination in a window the program has just shown (an alert, a dialog): the
   pointer is moved over it and the key waits until the window has the keyboard, as a person
   waits for it to come up; false, with nothing pressed, when it never gets the keyboard. */
bool pressIn(WindowId window, const std::string &combination);

/* Makes a gesture once and waits, under the hang guard, until what it starts has arrived. A
   gesture is never made again: one that is lost is a fault of the program or of what the
   journey waited on before it, to be found, not covered. */
bool gestureArrives(const std::function<void()> &gesture, const std::function<bool()> &arrived);

/* The gesture made once (it hears 0) unless what it starts has arrived already, then waited for
   as gestureArrives(). `times` is left from when a lost gesture was made again and no longer
   counts: the gesture is made once whatever it says. */
bool gestureTried(const std::function<void(int)> &gesture, const std::function<bool()> &arrived, int times);

/* The rows of the console window ("Zov Console", shown) as a person reads them: every row
   selected with Ctrl+A and copied with Ctrl+C, the clipboard read back. Empty when nothing
   came. */
std::string copyConsoleRows();

/* Closes the console window the program shows at start (Ctrl+W in it): on a bare server it
   stays over whatever opens beside the document window. False when it would not go. */
bool closeConsole();

/* The windows shown once their set has stayed the same a moment: what a command opened has
   shown by then. */
std::vector<WindowId> settledWindows();

/* What the screen holds now, for a failed journey's log (printed at every journey's first
   failure): every shown window of the program with its title and place, the one keys would
   reach marked, and where the pointer is. */
std::string describeScreen();

/* The menu bar at the top of a window, as found on the screen: each title's place, found by
   opening the first menu with a click and walking the bar with the arrow keys. */
class MenuBar {
public:
    /* Finds the titles of the window's bar; false when no menu opened. */
    bool find(WindowId window);

    size_t titleCount() const { return titles_.size(); }

    /* Opens the menu of that title with a click and answers where its items are: one
       rectangle per item that can be chosen (found by walking the menu with the Down key and
       seeing which row lights), top to bottom, from the menu's top left. The menu is left
       open. */
    std::vector<Rect> openAndListItems(size_t title);
    /* Opens the menu of that title and closes it again: whether it looks as when its items
       were listed (a command that toggles a state or enables others changes its menu). */
    bool looksAsListed(size_t title);

    /* Opens the menu with a click and clicks its item at that place (from the menu's top
       left): empty once the menu has gone, else what went wrong. */
    std::string choose(size_t title, const Rect &item);

    /* Opens the menu, opens the submenu of its item at that place with a click, and clicks
       the submenu's first entry, found as far from the submenu's top as the given first item
       of the menu is from the menu's: empty once every menu has gone, else what went wrong. */
    std::string chooseFirstInSubmenu(size_t title, const Rect &item, const Rect &firstItem);

    /* Closes an open menu without choosing. */
    void dismiss();

private:
    /* Opens the first menu and walks the titles with Right, from the bar's look with no menu
       open; the menu is left open. */
    void walkTitles(Shot closed);
    bool openMenu(size_t title);
    bool clickItem(const Rect &place);
    /* The rows of the shot's menu that differ from the menu with nothing lit. */
    std::optional<Rect> litBand(const Shot &shot, const Shot &unlit) const;

    WindowId window_ = 0;
    Rect area_;
    Rect bar_;
    std::vector<Rect> titles_;
    Rect menu_;         /* the open menu's area */
    std::vector<Shot> listed_; /* each title's menu as it opened when its items were listed */
    WindowId menuWindow_ = 0;
};

} // namespace zovtest::journeys

#endif

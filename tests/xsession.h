/* An X session of the test process's own: an Xvfb started with -displayfd, optionally with a
   window manager (openbox) that has taken the screen, the X command-line tools run against it
   (xprop, wmctrl, xdotool), real input through the XTest extension, and the screen's pixels
   read back.

   Call start() (or startFromEnvironment()) before the toolkit initialises: it points DISPLAY at
   the new server, and the toolkit opens whatever DISPLAY names on first use. A test program
   registered with zov_add_test(... X_SESSIONS) runs every case twice under CTest, prefixed
   "bare." and "openbox.", with ZOV_X_SESSION naming the session; a case that needs a window
   manager skips itself in the bare run (hasWindowManager()).

   Xlib and libXtst are loaded at run time, so a program using this links nothing more, and
   Xlib's macros (KeyPress, Window...) stay out of the toolkit's way. The servers go with the
   process however it ends. Nothing here pumps the toolkit's message loop: a test waits for the
   toolkit with its own loop. */
#ifndef ZOV_TESTS_XSESSION_H
#define ZOV_TESTS_XSESSION_H

#include <string>
#include <vector>

namespace zovtest::xsession {

using WindowId = unsigned long;

/* Starts Xvfb (and, when asked, openbox, waiting until it manages the screen) and sets DISPLAY;
   false when either did not start. Once per process: later calls answer how the first went. */
bool start(bool windowManager);

/* Uses the server DISPLAY already names, starting nothing: for a program whose toolkit already
   runs there (it would not follow a new DISPLAY). False when it does not answer or lacks XTest. */
bool attach();

/* start() with the window manager when ZOV_X_SESSION is "openbox". */
bool startFromEnvironment();

/* Whether ZOV_X_SESSION asks for a window manager. */
bool windowManagerWanted();

bool started();
bool hasWindowManager();

/* ":N" of the server, empty before start(). */
std::string display();

/* A bare server knows the window manager's atoms only once a client names them, and the
   toolkit asks for them without creating them (it would set properties named by atom 0): names
   them on a connection kept open until stop(), as the server forgets its atoms when its last
   client goes. Works on whatever server DISPLAY names, started here or not. */
bool internWindowManagerAtoms();

/* Stops the window manager and the server (also done at exit). */
void stop();

/* Runs a program against the session's display: its exit status (-1 when it could not run) and
   what it wrote to its standard output. */
struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};
ToolResult run(const std::vector<std::string> &argv);

/* "xprop -id W -notype PROPERTY": the value after " = " (or after ":" for lists), trimmed;
   empty when the property is absent or the window is gone. */
std::string xprop(WindowId window, const std::string &property);

/* "wmctrl ARGS...": true on exit status 0. */
bool wmctrl(const std::vector<std::string> &args);

/* The window ids that `wmctrl -l` lists (the window manager's client list). */
std::vector<WindowId> managedWindows();

/* "0x1a00007" as wmctrl and xprop write window ids. */
std::string hexId(WindowId window);

/* The top-level client window the window manager has focused: the root's _NET_ACTIVE_WINDOW,
   0 without one. */
WindowId activeWindow();

/* Real input on a display connection of the harness's own. Each call waits until the server
   has handled it. */
bool inputAvailable();
void moveTo(int x, int y);
void button(int number, bool down);
void click(int number = 1);
/* Presses (true) and releases (false) of one button sent in one batch with one flush: the
   server handles them back to back, so the times between them, which make a double-click, do
   not stretch when the test is slowed between calls. */
void buttons(int number, const std::vector<bool> &downs);
/* A key by its keysym name ("a", "Escape", "Super_L"). */
void key(const std::string &keysym, bool down);
/* Presses the keys of "ctrl+shift+s" in order and releases them in reverse: modifiers by the
   names ctrl, shift, alt, super, the last part a keysym name. */
void stroke(const std::string &combination);
/* Turns the server's key auto-repeat on (with its delay and interval) or off. */
bool setAutoRepeat(bool on, unsigned delayMs, unsigned intervalMs);
/* The screen's pixels in a rectangle as the server holds them, 0xRRGGBB row by row; empty when
   they cannot be read. The rectangle must lie on the screen. */
std::vector<unsigned> screenPixels(int x, int y, int width, int height);
/* A shown window's area on the screen, inside any frame the window manager put round it;
   false when the window is not shown. */
bool windowArea(WindowId window, int &x, int &y, int &width, int &height);
/* The pointer's position on the root window. */
bool pointer(int &x, int &y);
/* What another client holds grabbed ("the keyboard", "the pointer", both), or empty: input
   goes to the grabbing client whatever window is under it or has the focus. */
std::string grabbedElsewhere();
/* Whether no other client holds the pointer grabbed or frozen. A window manager that focuses
   windows on a click holds each press until it has acted on it while keys go on, so keys sent
   then overtake the click; once the pointer is free, the clicks sent before it have reached
   the window under them. */
bool pointerFree();

/* The window that a key pressed now would go to: the input focus, or with the focus following
   the pointer (a server without a window manager), the top-level window under the pointer;
   0 when keys go nowhere. */
WindowId keyboardWindow();

/* Waits until the server has handled everything the input connection sent. */
void sync();

} // namespace zovtest::xsession

#endif

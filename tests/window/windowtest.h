/* What the window suites share: the box suites' test world with the toolkit, the view layer
   and the window layer started, a scripted owner, and views of the test's patcher in windows. */
#ifndef ZOV_TESTS_WINDOW_WINDOWTEST_H
#define ZOV_TESTS_WINDOW_WINDOWTEST_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <functional>
#include <string>

#include "boxtest.h"

namespace zovtest {

class WindowTest : public BoxTest {
public:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    static void shutDown();
    /* Runs the message loop briefly. */
    static void pump(int ms = 5);
    /* The window object showing the patcher's first view, or null. */
    static t_object *windowOf(t_jpatcher *p);
    /* One editing step of the patcher: the box moves to x (one undoable command). */
    static void moveBox(t_jpatcher *p, t_jbox *box, double x);
    /* Runs the message loop until the condition holds; false on the hang guard. */
    static bool pumpUntil(const std::function<bool()> &holds);
    /* Runs the message loop until the window stands where the server shows it: a window
       manager frames and places a window after it shows, and the toolkit hears of the place
       later still, so that screen places read before then point elsewhere. True once the two
       have agreed for a few looks in a row; false on the hang guard. */
    static bool placed(juce::Component *window);
    /* Moves the box of the test's patcher to x by one editing step (one undoable command). */
    void move(t_jbox *box, double x) { moveBox(patcher, box, x); }
};

/* The save-as panel answers this file (folder and name) until the panels are set again. */
void answerSaveAs(const std::filesystem::path &file);

/* A new folder /tmp/zov-NAME-XXXXXX of this process alone: cases run side by side as
   processes of their own, and a file one writes into a shared folder another is reading comes
   out cut. Empty when it could not be made. */
std::filesystem::path ownFolder(const char *name);

/* A folder of ownFolder's made this suite's XDG_CONFIG_HOME, so that preferences and saved
   files of suites run side by side never meet; empty when it could not be made. */
std::filesystem::path useOwnConfigHome(const char *name);

/* A file's whole text, empty when it cannot be read. */
std::string fileText(const std::filesystem::path &file);

} // namespace zovtest

#endif

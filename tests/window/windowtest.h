/* What the window suites share: the box suites' test world with the toolkit, the view layer
   and the window layer started, a scripted owner, and views of the test's patcher in windows. */
#ifndef ZOV_TESTS_WINDOW_WINDOWTEST_H
#define ZOV_TESTS_WINDOW_WINDOWTEST_H

#include <juce_gui_basics/juce_gui_basics.h>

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
    /* The window object of the patcher's first view, or null. */
    static t_object *windowOf(t_jpatcher *p);
};

} // namespace zovtest

#endif

/* The audio host suites that open editor windows: they need the X server DISPLAY names
   (Xvfb under the test scripts) and turn the editor windows on for their cases only, the
   rest of the program running as it does without a display. */
#ifndef ZOV_TESTS_AUDIOHOST_EDITORWINDOWTEST_H
#define ZOV_TESTS_AUDIOHOST_EDITORWINDOWTEST_H

#include <functional>

#include "audiohost/editormessages.h"
#include "audiohosttest.h"

namespace zovtest {

class EditorWindowTest : public AudioHostTest {
public:
    static void SetUpTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    static void pump(int ms);
    /* Runs the toolkit's message loop until the condition holds (false at the hang guard). */
    static bool pumpUntil(const std::function<bool()> &holds);
};

} // namespace zovtest

#endif

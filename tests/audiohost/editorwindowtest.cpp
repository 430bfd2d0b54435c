/*
 * Switches editor windows on after the base set-up and off after the base tear-down, so the base
 * tear-down still runs with them available, and waits for conditions by alternating 10 ms
 * message-loop slices with checks.
 */
#include "editorwindowtest.h"

#include "waiting.h"
#include "xsession.h"

namespace zovtest {

void EditorWindowTest::SetUpTestSuite() { xsession::internWindowManagerAtoms(); }

void EditorWindowTest::SetUp()
{
    AudioHostTest::SetUp();
    zov::audiohost::setEditorWindowsAvailable(true);
}

void EditorWindowTest::TearDown()
{
    AudioHostTest::TearDown();
    zov::audiohost::setEditorWindowsAvailable(false);
}

void EditorWindowTest::pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

bool EditorWindowTest::pumpUntil(const std::function<bool()> &holds)
{
    return eventually([&] {
        pump(10);
        return holds();
    });
}

} // namespace zovtest

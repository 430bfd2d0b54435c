#include "editorwindowtest.h"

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
    for (int i = 0; i < 3000; ++i) {
        if (holds())
            return true;
        pump(10);
    }
    return holds();
}

} // namespace zovtest

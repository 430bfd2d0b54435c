#include "editorwindowtest.h"

#include <X11/Xlib.h>

namespace zovtest {

namespace {

/* A server without a window manager has never heard of the manager's atoms; the toolkit asks
   for them without creating them and would set window properties named by atom 0. The
   connection stays open so that the server keeps them. */
Display *g_atoms = nullptr;

} // namespace

void EditorWindowTest::SetUpTestSuite()
{
    if (g_atoms)
        return;
    g_atoms = XOpenDisplay(nullptr);
    if (!g_atoms)
        return;
    for (const char *name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                             "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                             "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS",
                             "_NET_FRAME_EXTENTS"})
        XInternAtom(g_atoms, name, False);
    XSync(g_atoms, False);
}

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

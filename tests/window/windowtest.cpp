#include "windowtest.h"

#include <X11/Xlib.h>

#include <memory>

#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/viewstartup.h"
#include "window/windowstartup.h"
#include "xsession.h"

namespace zovtest {

namespace {

struct TestApplication : juce::JUCEApplication {
    const juce::String getApplicationName() override { return "window_tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String &) override {}
    void shutdown() override {}
};

std::unique_ptr<TestApplication> g_application;
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> g_gui;
Display *g_atoms = nullptr;

/* A bare server knows the window manager's atoms only once someone names them. */
void internWindowManagerAtoms()
{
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

struct ToolkitEnvironment : ::testing::Environment {
    void TearDown() override { WindowTest::shutDown(); }
};
[[maybe_unused]] ::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

} // namespace

void WindowTest::SetUpTestSuite()
{
    zov::window::installLayer(false); // before the loader registers "jwind"
    BoxTest::SetUpTestSuite();
    if (g_gui)
        return;
    // A server of the suite's own (bare or managed, as the run asks), before the toolkit opens one.
    xsession::startFromEnvironment();
    internWindowManagerAtoms();
    g_application = std::make_unique<TestApplication>();
    g_gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    zov::graphics::installSeams();
    zov::view::start();
    zov::window::start(false);
}

void WindowTest::SetUp() { BoxTest::SetUp(); }

void WindowTest::TearDown()
{
    pump();
    BoxTest::TearDown();
}

void WindowTest::pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

t_object *WindowTest::windowOf(t_jpatcher *p)
{
    t_object *view = jpatcher_get_firstview(p);
    t_object *w = nullptr;
    if (view)
        object_method(view, gensym("getwind"), &w);
    return w;
}

void WindowTest::shutDown()
{
    g_gui.reset();
    g_application.reset();
    if (g_atoms)
        XCloseDisplay(g_atoms);
    g_atoms = nullptr;
}

} // namespace zovtest

/*
 * Starts the toolkit, view and window layers once per process and keeps them for the suites that
 * follow, until GoogleTest's global teardown calls shutDown. Tests run on the message thread, so
 * window events are handled only while a test pumps the loop, and the waiting helpers repeat short
 * pumps until a condition holds. The save panel's answer is shared through g_saveAs.
 */
#include "windowtest.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "editing/controller.h"
#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "testfonts.h"
#include "view/viewstartup.h"
#include "waiting.h"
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
std::filesystem::path g_saveAs; /* what the save-as panel answers */

// Splits g_saveAs into the two outputs: for a/b.zovpat, name gets "b.zovpat" and the folder "a/"
// is resolved into path. Returns 1 when the folder does not resolve.
long chosenFile(char *name, short *path, uint32_t *, const uint32_t *, long, short, const char *, const char *, long)
{
    char unused[MAX_PATH_CHARS];
    std::snprintf(name, MAX_FILENAME_CHARS, "%s", g_saveAs.filename().c_str());
    return path_frompathname((g_saveAs.parent_path().string() + "/").c_str(), path, unused) == 0 ? 0 : 1;
}

struct ToolkitEnvironment : ::testing::Environment {
    void TearDown() override { WindowTest::shutDown(); }
};
// Registered by static initialisation, before main runs; GoogleTest owns and deletes the object.
[[maybe_unused]] ::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

} // namespace

void WindowTest::SetUpTestSuite()
{
    zov::window::installLayer(false); // before the loader registers "jwind"
    BoxTest::SetUpTestSuite();
    // The base setup above runs for each suite; a non-null g_gui means an earlier suite has
    // already done the rest.
    if (g_gui)
        return;
    // A server of the suite's own (bare or managed, as the run asks), before the toolkit opens one.
    xsession::startFromEnvironment();
    xsession::internWindowManagerAtoms();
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

bool WindowTest::pumpUntil(const std::function<bool()> &holds)
{
    // Messages run before each look, so even a condition that already holds is tested only after a
    // pump.
    return eventually([&] {
        pump(5);
        return holds();
    });
}

bool WindowTest::placed(juce::Component *window)
{
    int agreed = 0;
    return pumpUntil([&] {
        juce::ComponentPeer *peer = window ? window->getPeer() : nullptr;
        int x = 0, y = 0, width = 0, height = 0;
        const bool same =
            peer &&
            xsession::windowArea(reinterpret_cast<xsession::WindowId>(peer->getNativeHandle()), x, y, width, height) &&
            juce::Rectangle<int>(x, y, width, height) == window->getScreenBounds();
        // One disagreement starts the count again: same, same, different, same, same, same counts
        // 1, 2, 0, 1, 2, 3. A null window or one without a peer never agrees.
        agreed = same ? agreed + 1 : 0;
        return agreed >= 3;
    });
}

t_object *WindowTest::windowOf(t_jpatcher *p)
{
    t_object *view = jpatcher_get_firstview(p);
    t_object *w = nullptr;
    if (view)
        object_method(view, gensym("getwind"), &w);
    return w;
}

void WindowTest::moveBox(t_jpatcher *p, t_jbox *box, double x)
{
    t_object *c = jpatcher_get_controller(p);
    jpatchercontroller_begintransaction(c, "Move");
    t_atom a;
    atom_setobj(&a, box);
    // Only x is the caller's: a box at (30, 200) moved to x 300 ends at (300, 10), sized 40 by 20.
    t_rect r{x, 10, 40, 20};
    jpatchercontroller_setboxrect(c, 0, &a, gensym("patching_rect"), &r);
    jpatchercontroller_endtransaction(c);
}

void answerSaveAs(const std::filesystem::path &file)
{
    // chosenFile reads this when the panel is asked, so a later call changes the answer.
    g_saveAs = file;
    zov::files::DialogPanels panels;
    panels.saveFile = &chosenFile;
    zov::files::setDialogPanels(panels);
}

std::string fileText(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WindowTest::shutDown()
{
    // The reverse of the order in SetUpTestSuite: the toolkit goes while the application object
    // still exists.
    g_gui.reset();
    g_application.reset();
}

std::filesystem::path ownFolder(const char *name)
{
    std::string pattern = std::string("/tmp/zov-") + name + "-XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so pattern must be writable and
    // afterwards holds the real path.
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

std::filesystem::path useOwnConfigHome(const char *name)
{
    std::filesystem::path folder = ownFolder(name);
    // Replaces a value already set, for the whole process, so call this before anything reads the
    // variable; on failure the old value stays.
    if (!folder.empty())
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    return folder;
}

} // namespace zovtest

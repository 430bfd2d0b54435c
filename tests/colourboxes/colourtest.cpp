/*
 * Gives the colour suites a throwaway home folder, a running toolkit and small helpers for files,
 * clicks and messages. A global environment, registered before main runs, creates the folder and
 * points HOME and the XDG variables at it before the toolkit starts, so later path lookups land
 * there. ColourTest then starts the layers once per suite and resets the swatches before each
 * test. The folder helpers report a failed lookup as a test failure but still return a value.
 */
#include "colourtest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "editing/editingstartup.h"
#include "swatchesexercise.h"
#include "window/windowstartup.h"
#include "toolkit/colourboxes/swatches.h"

namespace zovtest {

namespace {

std::string &world()
{
    static std::string root;
    return root;
}

class ColourEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // mkdtemp writes the final name into this array and returns a pointer to it, so it must be
        // writable, and the name is copied into world() before the array goes out of scope.
        char pattern[] = "/tmp/zovcolour.XXXXXX";
        const char *made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        world() = made;
        setenv("HOME", made, 1);
        setenv("XDG_CONFIG_HOME", (world() + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (world() + "/.local/share").c_str(), 1);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        gui.reset();
        std::filesystem::remove_all(world());
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto *const registered = ::testing::AddGlobalTestEnvironment(new ColourEnvironment);

} // namespace

short preferencesFolderId()
{
    short path = 0;
    EXPECT_EQ(preferences_path(nullptr, 1, &path), 0);
    return path;
}

std::string preferencesFolder()
{
    char name[MAX_PATH_CHARS] = "";
    EXPECT_EQ(path_toabsolutesystempath(preferencesFolderId(), "", name), 0);
    return name;
}

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void clickComponent(juce::Component &c)
{
    const juce::Point<float> at(c.getWidth() / 2.0f, c.getHeight() / 2.0f);
    const juce::Time now = juce::Time::getCurrentTime();
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 1.0f, 0, 0,
                             0, 0, &c, &c, now, at, now, 1, false);
    c.mouseDown(e);
    c.mouseUp(e);
}

void pumpMessages()
{
    // Several short turns let a message posted while another is being handled be delivered too.
    for (int i = 0; i < 8; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

void ColourTest::SetUpTestSuite()
{
    // As the window suites start it, whichever suite comes first: the window layer must be
    // installed before the patcher layer registers its stand-in windows.
    zov::window::installLayer(false);
    startColourLayers();
    zov::editing::start();
}

void ColourTest::SetUp() { zov::toolkitboxes::resetSwatches(); }

} // namespace zovtest
